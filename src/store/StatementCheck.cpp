#include "StatementCheck.h"

#include <sqlcipher/sqlite3.h>

#include "Connection.h"
#include "Dataset.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

void checkStatement(Connection& connection, const Statement& statement) {
    if (statement.isEmpty()) throw Error(QStringLiteral("No SQL statement"));
    connection.open();
    sqlite3* db = connection.handle();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare16_v2(db, statement.sql().utf16(), -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) throw Error(QString::fromUtf8(sqlite3_errmsg(db)));
}

void connectChecked(Connection& connection, Dataset& dataset) {
    connection.close();
    dataset.close();
    connection.setConnectionString(Connection::currentConnectionString());
    connection.open();
    checkStatement(connection, dataset.statement());
}

}  // namespace store
