#pragma once

#include <QString>
#include <stdexcept>

namespace store {

// Every failure of the data store: engine errors, conversion errors, a missing
// file. Handlers catch it at their edge and show its text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int systemError = 0)
        : std::runtime_error(message.toStdString()),
          m_message(message),
          m_systemError(systemError) {}
    const QString& message() const { return m_message; }
    // The errno of a failed file operation, 0 when none is known.
    int systemError() const { return m_systemError; }

private:
    QString m_message;
    int m_systemError = 0;
};

}  // namespace store
