#pragma once

#include <QByteArray>
#include <QString>

#include "FailureKind.h"

namespace store {

// The kind of a server's error by its SQLSTATE (five characters; empty when
// the server never answered, which is a lost connection).
FailureKind classifyServerState(const QByteArray& sqlstate);

// The user's first line for a server's failure of `kind` on the ledger
// `ledger` ("服务器“h”上的数据库“d”"), logged in as `login`. Empty for Other.
QString serverFailureLine(FailureKind kind, const QString& ledger, const QString& login);

}  // namespace store
