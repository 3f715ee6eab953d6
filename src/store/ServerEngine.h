#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "Engine.h"
#include "FailureKind.h"

struct pg_conn;
struct pg_cancel;
struct pg_result;

namespace store {

// One object of the server ledger that lantong-initdb --server creates.
struct ServerObject {
    enum class Kind { Sequence, Table, Index, Function, Trigger };
    Kind kind;
    QString name;  // as a GRANT names it (a trigger: "table.trigger")
    QString createSql;
};

// The ledger on a PostgreSQL server, through libpq. Statements are the
// store's with "?" marks; parameters travel as text, results come back in
// binary, so a double reads back bit for bit. Other tills' commits are heard
// through LISTEN/NOTIFY (triggers that lantong-initdb --server creates send
// them), so telling whether anything changed costs one empty round trip.
class ServerEngine final : public Engine {
public:
    ~ServerEngine() override;
    Dialect dialect() const override { return Dialect::Server; }
    void open(const QString& connectionString) override;
    void close() override;
    bool isOpen() const override { return m_pg != nullptr || m_lost; }
    bool lost() const override { return m_lost; }
    std::unique_ptr<Query> prepare(const QString& sql) override;
    int exec(const QString& sql) override;
    QString beginSql() const override { return QStringLiteral("BEGIN"); }
    bool beginWithNext() override;
    void commitWithNext() override;
    bool committedWithLast() override;
    Connection::Mark mark() override;
    bool opensSame(const QString& connectionString) const override;
    RowStore readRows(Connection& connection, const Statement& statement, Query& whole,
                      const std::vector<ColumnDef>& columns, RowStore spare) override;
    void noteWrite() override { ++m_ownWrites; }
    bool busy() const override;
    bool awaitingAnswer() const override { return m_awaiting; }
    std::int64_t heard() override {
        countNotifications();
        return m_heard;
    }
    std::unique_ptr<BulkWriter> bulkWriter(const TableDef& table,
                                           const QList<ColumnDef>& columns) override;

    pg_conn* handle() const { return m_pg; }
    // Counts the sessions: a statement belongs to the one it was prepared in.
    int session() const { return m_session; }
    // Throws the error of a failed call: a lost server closes the engine
    // first, so that the next action connects again.
    // `sqlstate` is the server's code for the error, empty when none came.
    [[noreturn]] void fail(const QString& engineText, const QByteArray& sqlstate = {});
    [[noreturn]] void failWith(pg_result* result);
    void countNotifications();
    // Runs a prepared statement, results in binary; a BEGIN still to be sent
    // goes with it in one round trip. A statement that ends the transaction
    // (`ends`) is not sent at all while the BEGIN still waits.
    // What a statement is, as far as a lost answer matters.
    enum class Verb { Read, Write, Commit, Rollback };
    pg_result* execPrepared(const QByteArray& name, const std::vector<const char*>& values,
                            Verb verb);

    // "服务器“host”上的数据库“db”" for a connection URI.
    static QString describe(const QString& uri);
    // Every object of the server ledger, in the order of creation: the one
    // list that the ledger's creation and a till login's rights are made from.
    static const QList<ServerObject>& objects();
    // The statements that make an empty server database the program's ledger.
    static QStringList schemaSql();

private:
    pg_conn* m_pg = nullptr;
    QString m_uri;
    int m_backend = 0;
    std::int64_t m_heard = 0;  // other sessions' commits heard of
    std::int64_t m_ownWrites = 0;
    // Prepared statements made; never reused, so that a statement of a lost
    // session names none of the next one.
    int m_named = 0;
    // Sends a BEGIN still waiting, in a round trip of its own.
    void sendPendingBegin();
    // BEGIN and the transaction's id, in one round trip.
    void beginNow();
    // The transaction's id from a result of txid_current(); 0 for none.
    void takeTransactionId(pg_result* result);
    // A commit went out and its answer never came: the engine is closed as
    // lost, the outcome learnt from a new session, and thrown (stored,
    // not stored or unknown) with `engineText` below its first line.
    [[noreturn]] void failAtCommit(const QString& engineText);
    // The outcome of the transaction `xid` of the lost session, asked of
    // a new one: CommitStored, CommitNotStored or CommitUnknown.
    FailureKind learnOutcome(std::int64_t xid, int oldBackend);
    // The login of the connection string, for messages.
    QString login() const;
    // Until the answer to what was sent can be read without waiting; a slow
    // one on the windows' thread is waited for through slowAnswerWait().
    void awaitAnswer();
    // The results of what was sent, as PQexec gives them.
    pg_result* lastResult();
    // Sends by `send` (libpq's PQsend… call) and waits for the results as
    // awaitAnswer() does; a stop the user asked meanwhile is thrown.
    pg_result* execWaiting(const std::function<int()>& send);
    // Throws the stop the user asked for during the statement that ended as
    // `done` (cleared then): its failure, said as a stop, or its success
    // inside a transaction, which goes no further then.
    void refuseWhenStopAsked(pg_result* done);
    bool m_awaiting = false;
    bool m_stopAsked = false;

    bool m_lost = false;
    int m_session = 0;
    // A transaction begun that the server has not heard of yet.
    bool m_beginPending = false;
    // The commit to send with the next statement, and one sent so.
    bool m_commitPending = false;
    bool m_committed = false;
    // The running transaction's id (txid_current()), known before its
    // commit is sent; 0 when none.
    std::int64_t m_xid = 0;
    // An autocommit write is on its way: a lost answer leaves it unknown.
    bool m_autocommitWrite = false;
};

// "服务器……" for a connection string naming a server.
QString serverDescription(const QString& uri);

}  // namespace store
