#pragma once

#include <QString>
#include <stdexcept>

#include "FailureKind.h"

namespace store {

// Every failure of the data store: engine errors, conversion errors, a missing
// file. Handlers catch it at their edge and show its text. A failure on a
// file also tells its kind and the errno behind it, for those who word it
// for their own case.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int systemError = 0)
        : Error(message, FailureKind::Other, systemError) {}
    Error(const QString& message, FailureKind kind, int systemError = 0)
        : std::runtime_error(message.toStdString()),
          m_message(message),
          m_kind(kind),
          m_systemError(systemError) {}
    const QString& message() const { return m_message; }
    FailureKind kind() const { return m_kind; }
    // The errno of a failed file operation, 0 when none is known.
    int systemError() const { return m_systemError; }

private:
    QString m_message;
    FailureKind m_kind;
    int m_systemError = 0;
};

}  // namespace store
