#include "ServerLedger.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "Connection.h"
#include "DataFile.h"
#include "Dataset.h"
#include "Engine.h"
#include "RowWriter.h"
#include "Schema.h"
#include "ServerEngine.h"
#include "ServerFailure.h"
#include "Statement.h"
#include "StoreError.h"

namespace store::ServerLedger {
namespace {

Connection& openOn(Connection& c, const QString& connectionString) {
    c.setConnectionString(Connection::connectionStringFor(connectionString));
    c.open();
    return c;
}

// Every row of every table of `from` into the same table of `to`, inside a
// transaction of `to` the caller holds; the IDs are kept.
void copyTables(Connection& from, Connection& to) {
    for (const TableDef& table : schema()) {
        Dataset rows(from, Statement::table(table.name));
        rows.open();
        QStringList names;
        std::vector<int> at;
        for (const ColumnDef& c : table.columns) {
            names << c.name;
            at.push_back(rows.columnIndex(c.name));
        }
        RowWriter writer(to, table.name, names);
        const int count = rows.rowCount();
        for (int r = 0; r < count; ++r) {
            for (int i = 0; i < table.columns.size(); ++i) {
                const ColumnDef& c = table.columns[i];
                const int k = at[std::size_t(i)];
                if (c.type == ColumnType::AutoNumber) {
                    writer.setKey(i, rows.bookmarkAt(r));
                } else if (k < 0 || rows.isNullAt(r, k)) {
                    writer.setNull(i);
                } else if (c.type == ColumnType::Text) {
                    writer.setText(i, rows.textAt(r, k));
                } else {
                    writer.setNumber(i, *rows.numberAt(r, k));
                }
            }
            writer.insert();
        }
        writer.finish();
    }
}

// The server's numbering goes on after the largest ID.
void continueNumbering(Connection& server) {
    for (const TableDef& table : schema()) {
        if (!table.hasKey()) continue;
        const QString t = Statement::quoted(table.name);
        server.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'ID'), "
                                   "(SELECT coalesce(max(\"ID\"), 0) + 1 FROM %1), false)")
                        .arg(t));
    }
}

// Every till reads each table anew: the rows were replaced as a whole.
void markReplaced(Connection& server) {
    auto q =
        server.engine().prepare(QStringLiteral("INSERT INTO %1 VALUES (?, NULL, nextval('%2'))")
                                    .arg(Statement::deletedTable(), Statement::changeSequence()));
    for (const TableDef& table : schema()) {
        q->reset();
        q->bindText(1, table.name);
        q->step();
    }
}

// Replacing the rows of the whole ledger is the owner's work: a till login
// is refused before anything is read or written.
void requireOwner(Connection& server, const QString& uri) {
    auto q = server.engine().prepare(
        QStringLiteral("SELECT current_user, pg_has_role(current_user, c.relowner, 'MEMBER') "
                       "FROM pg_class c WHERE c.oid = to_regclass(?)"));
    q->bindText(1, Statement::quoted(Tables::Goods));
    if (q->step() && q->number(1) == 0)
        throw Error(
            serverFailureLine(FailureKind::NotPermitted, Connection::describe(uri), q->text(0)) +
                QStringLiteral("\nmust be owner of the ledger's tables"),
            FailureKind::NotPermitted);
}

void refuseOnServer(const QString& what, const QString& connectionString) {
    if (!Connection::namesServer(connectionString))
        throw Error(QStringLiteral("%1需要一个数据库服务器（postgresql://……）").arg(what));
}

}  // namespace

void create(Connection& connection) {
    connection.open();
    if (!connection.onServer())
        throw Error(QStringLiteral("“%1”不是数据库服务器").arg(connection.connectionString()));
    Connection::Transaction transaction(connection);
    for (const QString& sql : ServerEngine::schemaSql()) connection.exec(sql);
    transaction.commit();
}

void pruneDeletedKeys(Connection& server, qint64 upTo) {
    Connection::Transaction transaction(server);
    auto drop =
        server.engine().prepare(QStringLiteral("DELETE FROM %1 WHERE %2 <= ?")
                                    .arg(Statement::deletedTable(), Statement::changeColumn()));
    drop->bindKey(1, upTo);
    drop->step();
    // A till current to less than this reads its tables anew.
    auto mark = server.engine().prepare(
        QStringLiteral("INSERT INTO %1 VALUES ('*', NULL, ?)").arg(Statement::deletedTable()));
    mark->bindKey(1, upTo);
    mark->step();
    transaction.commit();
}

bool pruneOldDeletedKeys(Connection& server, qint64 kept) {
    // One round trip; the server's function does it with the owner's rights.
    auto q = server.engine().prepare(QStringLiteral("SELECT lantong_prune(?)"));
    q->bindKey(1, kept);
    return q->step() && q->number(0) != 0;
}

QStringList tillGrants(Connection& connection, const QString& role) {
    auto q = connection.engine().prepare(QStringLiteral("SELECT current_database()"));
    if (!q->step()) throw Error(QStringLiteral("no current database"));
    const QString database = Statement::quoted(q->text(0));
    const QString till = Statement::quoted(role);
    QStringList out{
        QStringLiteral("REVOKE CREATE, TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(database),
        QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"),
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(database, till),
        QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(till)};
    for (const ServerObject& o : ServerEngine::objects()) {
        switch (o.kind) {
            case ServerObject::Kind::Table:
                // The record of deleted keys is written by the owner's
                // trigger function: a till only reads it.
                out << QStringLiteral("GRANT %1 ON TABLE %2 TO %3")
                           .arg(tableDef(o.name) ? QStringLiteral("SELECT, INSERT, UPDATE, DELETE")
                                                 : QStringLiteral("SELECT"),
                                Statement::quoted(o.name), till);
                // The numbering of its key, which the server names
                // "<table>_<column>_seq": USAGE (nextval) and no more, since
                // a setval() outlives any rollback and would break every
                // till's next insert. Setting it on is the owner's restore.
                if (const TableDef* def = tableDef(o.name))
                    out << QStringLiteral("GRANT USAGE ON SEQUENCE %1 TO %2")
                               .arg(Statement::quoted(
                                        o.name + u'_' +
                                        (def->hasKey() ? Columns::Id : QStringLiteral("rowid")) +
                                        QStringLiteral("_seq")),
                                    till);
                break;
            case ServerObject::Kind::Sequence:
                // nextval() for the change numbers, its last value for a
                // start's pruning; never setval().
                out << QStringLiteral("GRANT USAGE, SELECT ON SEQUENCE %1 TO %2")
                           .arg(Statement::quoted(o.name), till);
                break;
            case ServerObject::Kind::Function:
                out << QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(o.name, till);
                break;
            case ServerObject::Kind::Index:
            case ServerObject::Kind::Trigger:
                break;  // used with the rights of whoever writes the table
        }
    }
    return out;
}

QList<Tally> tallies(Connection& c) {
    QList<Tally> out;
    const bool server = c.onServer();
    for (const TableDef& table : schema()) {
        Tally t;
        t.table = table.name;
        QStringList parts{QStringLiteral("count(*)")};
        QStringList numbers;
        for (const ColumnDef& col : table.columns) {
            if (col.type != ColumnType::Float) continue;
            numbers << col.name;
            // Added up in the same order on both sides, so equal rows give
            // the same bits.
            parts << (server
                          ? QStringLiteral("sum(%1 ORDER BY %2)")
                                .arg(Statement::quoted(col.name), Statement::serverKey(table.name))
                          : QStringLiteral("sum(%1)").arg(Statement::quoted(col.name)));
        }
        const QString from = server ? Statement::quoted(table.name)
                                    : QStringLiteral("(SELECT * FROM %1 ORDER BY rowid)")
                                          .arg(Statement::quoted(table.name));
        auto q = c.engine().prepare(
            QStringLiteral("SELECT %1 FROM %2").arg(parts.join(QStringLiteral(", ")), from));
        if (!q->step()) throw Error(QStringLiteral("no tally of %1").arg(table.name));
        t.rows = q->key(0);
        for (int i = 0; i < numbers.size(); ++i)
            t.sums << qMakePair(numbers[i], q->isNull(i + 1) ? 0.0 : q->number(i + 1));
        out << t;
    }
    return out;
}

void backup(const QString& uri, const QString& target) {
    refuseOnServer(QStringLiteral("备份服务器上的账本"), uri);
    Connection server;
    openOn(server, uri);
    const QString absolute = QFileInfo(target).absoluteFilePath();
    const QString temporary = absolute + QStringLiteral(".part%1").arg(::getpid());
    QFile::remove(temporary);
    struct Leftover {
        QString path;
        bool keep = false;
        ~Leftover() {
            if (!keep) QFile::remove(path);
        }
    } leftover{temporary};
    Connection::createFile(temporary);
    {
        Connection file;
        openOn(file, temporary);
        for (const TableDef& t : schema()) file.exec(createTableSql(t));
        // One moment of the server: every table read in one snapshot.
        server.exec(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        try {
            Connection::Transaction transaction(file);
            copyTables(server, file);
            transaction.commit();
        } catch (...) {
            try {
                server.exec(QStringLiteral("ROLLBACK"));
            } catch (const Error&) {
            }
            throw;
        }
        server.exec(QStringLiteral("COMMIT"));
    }
    DataFile::verify(temporary);
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(absolute).constData()) != 0)
        throw Error(QStringLiteral("无法写入备份文件“%1”").arg(QDir::toNativeSeparators(absolute)));
    leftover.keep = true;
}

namespace {

// The server's planner learns what the tables now hold. Without it, the
// change-number index looks no better than reading a million rows, and a
// till catching up on ten new sales would read them all. A login that does
// not own the tables is only warned; autovacuum gets to it later.
void gatherStatistics(Connection& server) {
    QStringList all;
    for (const TableDef& t : schema()) all << Statement::quoted(t.name);
    all << Statement::deletedTable();
    server.exec(QStringLiteral("ANALYZE ") + all.join(u','));
}

}  // namespace

void restore(const QString& file, const QString& uri) {
    refuseOnServer(QStringLiteral("恢复到服务器"), uri);
    DataFile::verify(file);
    Connection source, server;
    openOn(source, file);
    openOn(server, uri);
    requireOwner(server, uri);
    Connection::Transaction transaction(server);
    // One record for the whole table instead of a deleted key per row.
    server.exec(QStringLiteral("SET LOCAL lantong.bulk = 'on'"));
    for (const TableDef& t : schema())
        server.exec(QStringLiteral("DELETE FROM ") + Statement::quoted(t.name));
    copyTables(source, server);
    continueNumbering(server);
    markReplaced(server);
    transaction.commit();
    gatherStatistics(server);
}

ImportResult import(const QString& file, const QString& uri) {
    refuseOnServer(QStringLiteral("导入"), uri);
    DataFile::verify(file);
    Connection source, server;
    openOn(source, file);
    openOn(server, uri);
    requireOwner(server, uri);
    ImportResult result;
    result.file = tallies(source);
    Connection::Transaction transaction(server);
    QStringList all;
    for (const TableDef& t : schema()) all << Statement::quoted(t.name);
    // No till writes meanwhile.
    server.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(all.join(u',')));
    for (const Tally& t : tallies(server))
        if (t.rows != 0)
            throw Error(QStringLiteral("%1不是空的账本（数据表“%2”有 %3 条记录），"
                                       "只能导入到空的账本中。")
                            .arg(Connection::describe(uri), t.table)
                            .arg(t.rows));
    copyTables(source, server);
    continueNumbering(server);
    markReplaced(server);
    result.server = tallies(server);
    if (result.server != result.file)
        throw Error(QStringLiteral("导入后服务器上的记录数或合计与数据文件不一致，已撤销导入。"));
    transaction.commit();
    gatherStatistics(server);
    return result;
}

}  // namespace store::ServerLedger
