/*
 * Compiles a dataset's statement on a connection so that a missing table or column shows before
 * any row is read. connectChecked first reopens the connection on the current connection string,
 * then runs that check.
 */
#include "StatementCheck.h"

#include "Connection.h"
#include "Dataset.h"
#include "Engine.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

void checkStatement(Connection& connection, const Statement& statement) {
    if (statement.isEmpty()) throw Error(QStringLiteral("No SQL statement"));
    Engine& engine = connection.engine();
    // The prepared query is thrown away; only the error that prepare may throw matters.
    engine.prepare(statement.sql(engine.dialect()));
}

void connectChecked(Connection& connection, Dataset& dataset) {
    connection.close();
    dataset.close();
    // Both are closed before the connection is re-pointed, and the string is read at this moment,
    // so a later change of directory takes effect on the next call.
    connection.setConnectionString(Connection::currentConnectionString());
    connection.open();
    checkStatement(connection, dataset.statement());
}

}  // namespace store
