/*
 * Holds a read-only repeatable-read transaction for the lifetime of a ServerRead and records the
 * server's snapshot at its start. The destructor rolls the transaction back unless commit ran
 * first. topChange reads a table's largest change number through a cached statement.
 */
#include "ServerRead.h"

#include <memory>

#include "Connection.h"
#include "Engine.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {

ServerRead::ServerRead(Engine& engine) : engine(engine) {
    engine.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    open = true;
    const std::unique_ptr<Query> q = engine.prepare(Statement::snapshotSql());
    if (!q->step()) throw Error(QStringLiteral("no snapshot of the server"));
    // Columns 0 to 2 are the oldest running transaction, the next one and the running count, in
    // the order snapshotSql selects them.
    for (int i = 0; i < 3; ++i) snapshot[std::size_t(i)] = q->key(i);
}

ServerRead::~ServerRead() {
    if (!open) return;
    try {
        // A destructor must not throw, so a failing ROLLBACK is swallowed.
        engine.exec(QStringLiteral("ROLLBACK"));
    } catch (const Error&) {
    }
}

void ServerRead::commit() {
    // open is cleared before COMMIT, so the destructor sends no ROLLBACK even when COMMIT throws.
    open = false;
    engine.exec(QStringLiteral("COMMIT"));
}

qint64 topChange(Connection& connection, const QString& table) {
    const Connection::Cached p(connection, Statement::topChangeSql(table));
    p.query().bindText(1, table);
    // Gives 0 when no row comes back.
    return p.query().step() ? p.query().key(0) : 0;
}

}  // namespace store
