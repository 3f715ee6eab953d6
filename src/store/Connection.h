#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Canceller.h"
#include "ChangeMark.h"

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class Engine;
class Query;

// One window's connection to the shop's ledger: data.mdb, an SQLCipher file
// keyed with the database password, or a PostgreSQL server named by a
// "postgresql://" URI. The file is named by a connection string, as the
// windows build it; a relative "Data Source" is looked up in the working
// directory of the moment the connection opens.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static QString databasePassword();
    // The connection string every reload builds: the server that
    // lantong.conf in `workingDirectory` names, or else data.mdb there.
    static QString runtimeConnectionString(const QString& workingDirectory);
    // runtimeConnectionString() of the process's working directory now, or
    // the server given for this run.
    static QString currentConnectionString();
    // A connection string naming any database file; a server URI stays itself.
    static QString connectionStringFor(const QString& filePath);
    // For this run, the server at `uri` instead of what the working
    // directory names (an empty uri ends that).
    static void setServerForRun(const QString& uri);
    // Whether a connection string (or a --db/--server argument) names a server.
    static bool namesServer(const QString& connectionString);
    // The server that lantong.conf in `directory` names, or an empty text.
    static QString configuredServer(const QString& directory);
    // How a message names the ledger: the file's path, or "服务器 host 上的数据库 db".
    static QString describe(const QString& connectionString);
    // "Data Source" and "Database Password" of a connection string.
    static QString dataSource(const QString& connectionString);
    static QString password(const QString& connectionString);

    void setConnectionString(const QString& connectionString);
    const QString& connectionString() const { return m_connectionString; }

    // Opens the file (never creates it), keys it and checks the key. Throws
    // store::Error: a first line for the user saying what happened to which
    // file and what to do, then the engine's message naming the file.
    void open();
    void close();
    bool isOpen() const;
    // The file engine's handle; null on a server or when closed.
    sqlite3* handle() const;
    // A second, read-only handle on the same file, opened at the first call
    // and closed with the connection: a large result is read in two parts at
    // once, one through each handle. Null when closed or when it cannot open.
    sqlite3* secondReader();
    // The data file's absolute path; empty on a server.
    QString filePath() const;
    bool onServer() const;
    // The connection's cancel object: it stops the statement running on the
    // connection from another thread (it fails as interrupted; on a server,
    // a cancel request), and lives as long as whoever holds it, whatever
    // becomes of the connection's engine meanwhile.
    std::shared_ptr<Canceller> canceller() const { return m_canceller; }

    // Hands the connection to a worker thread for the length of a work. A
    // libpq connection and an SQLite handle belong to one thread at a time:
    // meanwhile the lending thread leaves it alone (heard() and mark() say
    // nothing, an action that would use it is refused), and no stop request
    // outlives the work.
    class Lent {
    public:
        explicit Lent(Connection& connection);
        ~Lent();
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;

    private:
        Connection& m_connection;
    };
    // Another thread, or a wait for the server on this one, has the
    // connection now: this thread must not use it.
    bool usedElsewhere() const;
    // The engine opened the file for reading only (a read-only file, a
    // backup on a CD): every write would fail. Never on a server.
    bool isReadOnly() const;

    // Where the connection stands: which opening of the file, the engine's
    // count of commits by other connections, and its own changed rows. Two
    // equal marks mean no row of the file changed in between.
    struct Mark {
        std::uint64_t opening = 0;
        std::int64_t dataVersion = -1;
        std::int64_t ownChanges = -1;
        bool operator==(const Mark&) const = default;
    };
    // The mark now; an empty mark when closed.
    Mark mark() const;
    // Other connections' commits announced to this one so far, as in its
    // mark, but without a round trip to the server; -1 on a data file.
    std::int64_t heard() const;
    // Where a reader of a table stands, to tell later whether rows were only
    // added since: which opening of the ledger, the highest key the reader
    // has read and, on the data file, the table's count of changed or
    // deleted rows, on a server the change number it is current to.
    struct TableStand {
        std::uint64_t opening = 0;
        std::uint64_t rewrites = 0;
        qint64 highestKey = 0;
        ChangeMark changes;
        // Rows read above the settled change number (key, change number):
        // they come back at the next read, and are no change then.
        std::vector<std::pair<qint64, qint64>> unsettled;
        bool operator==(const TableStand&) const = default;
    };
    // The stand of `table` now: taken before the rows it stands for are read.
    TableStand standOf(const QString& table);
    // True when, since `stand`, rows of `table` may have been added but none
    // up to its highest key was deleted or changed: reading the added ones
    // (addedSince()) is then all that is new. False when one may have been,
    // or the ledger was opened again. The data file has one running copy
    // of the program, whose connections count every change and deletion
    // per table (a write from outside it shows when it took the highest row
    // away); a server's rows and deleted keys carry change numbers.
    bool onlyAddedSince(const QString& table, const TableStand& stand);
    // The rows of `table` added since `stand`: each one's key and the text of
    // `column` (nullopt for a null), and `stand` moved past them. Nothing
    // (and `stand` as it was) when onlyAddedSince() would say false, and on
    // a server also when a row read since was changed: its former text is
    // gone. Read the table whole from a new stand then.
    struct AddedText {
        qint64 key = 0;
        std::optional<QString> text;
    };
    std::optional<std::vector<AddedText>> addedSince(const QString& table, const QString& column,
                                                     TableStand& stand);

    // True when the connection is open on the very file `connectionString`
    // names now (the same file on disk, not only the same name), so that
    // closing and opening it again would give the same data.
    bool opensSameFile(const QString& connectionString) const;

    // A statement of this connection prepared at its first use and kept: a
    // sale or an edit runs the same few again and again. The holder gets it
    // without bindings; it is reset when the holder goes, so that it holds
    // no lock on the file. A holder reached again while it holds the
    // statement (a signal handler running the same SQL) gets one of its own.
    // Throws store::Error with the engine's message.
    class Cached {
    public:
        Cached(Connection& connection, const QString& sql);
        ~Cached();
        Cached(const Cached&) = delete;
        Cached& operator=(const Cached&) = delete;
        Query& query() const { return *m_query; }
        // The file engine's statement (null on a server).
        sqlite3_stmt* stmt() const;

    private:
        Connection& m_connection;
        QString m_sql;
        std::uint64_t m_opening;
        std::unique_ptr<Query> m_query;
    };

    // Runs statements without results; the rows the last one changed.
    int exec(const QString& sql);

    // All or nothing: writes made through datasets of this connection
    // between begin and commit are undone in the file and in the snapshots
    // when the transaction rolls back (or is destroyed uncommitted).
    class Transaction {
    public:
        explicit Transaction(Connection& c);
        ~Transaction();
        // The next statement is the transaction's last: the engine may send
        // the commit with it, and a failed commit fails that statement.
        void commitWithNext();
        void commit();

    private:
        Connection& m_c;
        bool m_done = false;
    };
    bool inTransaction() const { return m_undo != nullptr; }
    // Called by datasets when they change a snapshot inside a transaction.
    void addUndo(std::function<void()> undo);
    // Called by datasets after each write, for mark().
    void noteWrite();

    // The engine of the open connection (opens it first): for the store only.
    Engine& engine();

    // The connections of the process that are open now: the restore closes
    // them all before it replaces the file.
    static std::vector<Connection*> openConnections();

    // Creates a new, empty database file keyed with the password.
    static void createFile(const QString& path);

private:
    // The server's side of onlyAddedSince() and addedSince(): the rows
    // changed since `stand` with the text of `column` (none without one),
    // or nothing when one of them, or a deleted row, is one the stand read.
    std::optional<std::vector<AddedText>> serverChangesSince(const QString& table,
                                                             TableStand& stand,
                                                             const QString& column);
    QString m_connectionString;
    std::unique_ptr<Engine> m_engine;
    std::unordered_map<QString, std::unique_ptr<Query>> m_cached;
    std::uint64_t m_opening = 0;  // counts the openings
    bool m_unchosen = true;       // still the default connection string
    std::vector<std::function<void()>>* m_undo = nullptr;
    std::shared_ptr<Canceller> m_canceller = std::make_shared<Canceller>();
    std::atomic<bool> m_lent = false;
    std::thread::id m_lender;
};

}  // namespace store
