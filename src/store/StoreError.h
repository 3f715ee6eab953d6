#pragma once

#include <QString>
#include <stdexcept>

#include "FailureKind.h"

namespace store {

// Every failure of the data store: engine errors, conversion errors, a missing
// file. Handlers catch it at their edge and show its text. A failure on a
// file also tells its kind, for those who word it for their own case.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, FailureKind kind = FailureKind::Other)
        : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind) {}
    const QString& message() const { return m_message; }
    FailureKind kind() const { return m_kind; }

private:
    QString m_message;
    FailureKind m_kind;
};

}  // namespace store
