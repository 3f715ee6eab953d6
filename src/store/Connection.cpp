/*
 * Connects the store to either an encrypted SQLite file or a PostgreSQL server, chosen by whether
 * the connection string is a postgres URI, and sends statements, transactions and change checks to
 * the matching engine. Each open is counted in m_opening. Cached statements and table stands from
 * an earlier opening are then dropped or refused. open() is called on demand by engine(), exec(),
 * Cached and Transaction. It reconnects after a lost server unless a transaction is running. A
 * Transaction keeps an undo list on the connection, and after a rollback its entries run last
 * first. Every Connection registers itself in a process-wide list guarded by a mutex.
 */
#include "Connection.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "Canceller.h"
#include "Engine.h"
#include "FileEngine.h"
#include "ServerEngine.h"
#include "ServerRead.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {
namespace {

const char* const kPassword = "315846092733";

// A value in double quotes may hold ";" (a folder name can); a quote inside
// is doubled.
QString quotedValue(const QString& value) {
    // A value stays unquoted unless it holds ';' or starts with a quote; e.g. my;dir becomes
    // "my;dir", and a " inside becomes "".
    if (!value.contains(u';') && !value.startsWith(u'"') && !value.startsWith(u'\'')) return value;
    QString out = value;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

// Walks the string one key=value part at a time. A quoted value runs to its closing quote, with a
// doubled quote kept once. An unquoted value runs to the next ';' and is trimmed. The first key
// equal to `name`, ignoring case, wins, and an absent key gives an empty string. E.g. A=1; Data
// Source="x;y" with "data source" gives x;y.
QString settingOf(const QString& s, const QString& name) {
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const int semi = int(s.indexOf(u';', i));
        const int eq = int(s.indexOf(u'=', i));
        // With no '=' left, no further settings can follow.
        if (eq < 0) break;
        if (semi >= 0 && semi < eq) {  // a part without a value
            i = semi + 1;
            continue;
        }
        const QString key = s.mid(i, eq - i).trimmed();
        int j = eq + 1;
        while (j < n && s[j] == u' ') ++j;
        QString value;
        if (j < n && (s[j] == u'"' || s[j] == u'\'')) {
            const QChar quote = s[j++];
            while (j < n) {
                if (s[j] == quote) {
                    // A doubled quote is one literal quote; a single one ends the value.
                    if (j + 1 < n && s[j + 1] == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j++];
            }
            // Anything after the closing quote, up to the next ';', is skipped.
            const int end = int(s.indexOf(u';', j));
            j = end < 0 ? n : end;
        } else {
            const int end = int(s.indexOf(u';', j));
            j = end < 0 ? n : end;
            value = s.mid(eq + 1, j - eq - 1).trimmed();
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        i = j + 1;
    }
    return {};
}

// The transaction statements run at every sale and edit: kept prepared.
void stepOrThrow(Connection& c, const QString& sql) {
    // Cached hands the prepared statement back to the connection when it goes, so the next BEGIN
    // or COMMIT of this opening reuses it.
    const Connection::Cached st(c, sql);
    st.query().step();
}

// The server URI chosen for this run, which currentConnectionString() prefers over the working
// folder; empty until setServerForRun().
QString& serverForRun() {
    static QString uri;
    return uri;
}

// Every connection of the process, for openConnections().
QMutex& registryMutex() {
    static QMutex mutex;
    return mutex;
}
std::vector<Connection*>& registry() {
    static std::vector<Connection*> all;
    return all;
}

}  // namespace

// The copy holds the connections that were open at the moment the lock was held.
std::vector<Connection*> Connection::openConnections() {
    QMutexLocker lock(&registryMutex());
    std::vector<Connection*> open;
    for (Connection* c : registry())
        if (c->isOpen()) open.push_back(c);
    return open;
}

namespace {

const char* const kUsedElsewhere =
    "这个窗口正在等待数据库完成上一项操作，请等它完成（或取消）后再试。";

}  // namespace

// Once cancel() was asked, and until clear(), every new statement throws here instead of running.
void Engine::refuseWhenCancelled() const {
    if (m_canceller && m_canceller->requested())
        throw Error(QStringLiteral("操作已取消，没有写入任何内容。"));
}

Connection::Connection()
    : m_connectionString(
          QStringLiteral(
              "Provider=SQLCipher;User ID=Admin;Data Source=data.mdb;Mode=Share Deny None;"
              "Persist Security Info=False;Database Password=%1")
              .arg(QLatin1String(kPassword))) {
    // Registered so that openConnections() can find it; the destructor closes it and removes it
    // under the same mutex.
    QMutexLocker lock(&registryMutex());
    registry().push_back(this);
}

Connection::~Connection() {
    close();
    QMutexLocker lock(&registryMutex());
    std::erase(registry(), this);
}

QString Connection::databasePassword() {
    return QString::fromLatin1(kPassword);
}

// A server URI from the folder's lantong.conf wins; otherwise the folder's data.mdb is used. The
// trailing '/' is dropped except at the root, where no separator is added: "/shop/" gives
// "/shop/data.mdb", and "/" gives "/data.mdb".
QString Connection::runtimeConnectionString(const QString& workingDirectory) {
    QString dir = QDir::cleanPath(workingDirectory);
    if (dir.endsWith(u'/') && dir.size() > 1) dir.chop(1);
    const QString server = configuredServer(dir);
    if (!server.isEmpty()) return server;
    const QString sep = dir.endsWith(u'/') ? QString() : QStringLiteral("/");
    return connectionStringFor(dir + sep + QStringLiteral("data.mdb"));
}

QString Connection::connectionStringFor(const QString& filePath) {
    // A server URI passes through unchanged. A path gets the password and a Data Source quoted by
    // quotedValue, so that settingOf() reads the path back whole.
    if (namesServer(filePath)) return filePath;
    return QStringLiteral("Provider=SQLCipher;Database Password=\"") + databasePassword() +
           QStringLiteral("\";Data Source=") + quotedValue(filePath) +
           QStringLiteral(";Persist Security Info=True");
}

QString Connection::currentConnectionString() {
    // A server chosen for the run comes before the working folder's own settings.
    if (!serverForRun().isEmpty()) return serverForRun();
    return runtimeConnectionString(QDir::currentPath());
}

void Connection::setServerForRun(const QString& uri) {
    serverForRun() = uri;
}

bool Connection::namesServer(const QString& s) {
    return s.startsWith(QLatin1String("postgresql://")) ||
           s.startsWith(QLatin1String("postgres://"));
}

QString Connection::configuredServer(const QString& directory) {
    const QString path = directory + QStringLiteral("/lantong.conf");
    // Only a regular file is read. The trimmed server/uri value, empty when absent, means the data
    // file is used.
    if (!QFileInfo(path).isFile()) return {};
    const QSettings conf(path, QSettings::IniFormat);
    return conf.value(QStringLiteral("server/uri")).toString().trimmed();
}

QString Connection::describe(const QString& s) {
    // For messages: a file's absolute native path, or the server's own description.
    if (!namesServer(s))
        return QDir::toNativeSeparators(QFileInfo(dataSource(s)).absoluteFilePath());
    return serverDescription(s);
}

QString Connection::dataSource(const QString& s) {
    if (namesServer(s)) return s;
    return settingOf(s, QStringLiteral("Data Source"));
}
QString Connection::password(const QString& s) {
    return settingOf(s, QStringLiteral("Database Password"));
}

void Connection::setConnectionString(const QString& s) {
    m_connectionString = s;
    // Marks the connection as pointed somewhere, so open() no longer looks for lantong.conf.
    m_unchosen = false;
}

// While a Lent lives, the lending thread sees the connection as used elsewhere, so its own calls
// throw rather than run alongside the lent work. The canceller is cleared at both ends, so a
// request belongs to this one piece of work.
Connection::Lent::Lent(Connection& connection) : m_connection(connection) {
    m_connection.m_lender = std::this_thread::get_id();
    m_connection.m_canceller->clear();
    m_connection.m_lent = true;
}

Connection::Lent::~Lent() {
    m_connection.m_lent = false;
    m_connection.m_canceller->clear();
}

bool Connection::usedElsewhere() const {
    // Busy when lent and asked from the lending thread, or while the engine waits for a server's
    // answer.
    if (m_lent && std::this_thread::get_id() == m_lender) return true;
    return m_engine && m_engine->awaitingAnswer();
}

void Connection::open() {
    if (usedElsewhere()) throw Error(QString::fromUtf8(kUsedElsewhere));
    if (isOpen()) {
        // An open engine that has not lost its session is used as it is.
        if (!m_engine->lost()) return;
        // Never on into a new session half way through a transaction: the
        // server rolled back what came before.
        if (m_undo)
            throw Error(QStringLiteral("与%1的连接中断了，这次操作没有完成。")
                            .arg(describe(m_connectionString)));
        // The server went away during an earlier action: this one connects again.
        m_cached.clear();
        // The cache was emptied first because its statements belong to the dead session; the
        // engine object is kept and reopened below.
        m_engine->close();
    }
    // Like the relative data.mdb of a connection nobody pointed anywhere,
    // the working folder's lantong.conf is read when it first opens.
    if (m_unchosen) {
        const QString server = configuredServer(QDir::currentPath());
        if (!server.isEmpty()) setConnectionString(server);
    }
    const bool server = namesServer(m_connectionString);
    // A new engine is made only when there is none, or when the string switched between file and
    // server. The old statement cache goes with it, and the shared canceller is handed on.
    if (!m_engine || (m_engine->dialect() == Dialect::Server) != server) {
        m_cached.clear();
        m_engine = server ? makeServerEngine() : makeFileEngine();
        m_engine->useCanceller(m_canceller);
    }
    m_engine->open(m_connectionString);
    // Counted only after a successful open, so Cached statements and TableStands taken before it
    // can tell they are stale.
    ++m_opening;
}

bool Connection::isOpen() const {
    return m_engine && m_engine->isOpen();
}

Engine& Connection::engine() {
    // Opens on demand, so it throws whenever open() would.
    open();
    return *m_engine;
}

bool Connection::onServer() const {
    return namesServer(m_connectionString);
}

namespace {
FileEngine* fileEngine(const std::unique_ptr<Engine>& e) {
    // Non-null only for a file engine; on a server, handle(), secondReader() and filePath() give
    // null or empty.
    return e && e->dialect() == Dialect::File ? static_cast<FileEngine*>(e.get()) : nullptr;
}
}  // namespace

sqlite3* Connection::handle() const {
    FileEngine* f = fileEngine(m_engine);
    return f ? f->handle() : nullptr;
}

sqlite3* Connection::secondReader() {
    FileEngine* f = fileEngine(m_engine);
    return f ? f->secondReader() : nullptr;
}

QString Connection::filePath() const {
    FileEngine* f = fileEngine(m_engine);
    return f ? f->filePath() : QString();
}

bool Connection::isReadOnly() const {
    return isOpen() && m_engine->isReadOnly();
}

std::int64_t Connection::heard() const {
    // -1 when unknown: lent to this thread's work, waiting for an answer, or closed.
    if (usedElsewhere()) return -1;
    return m_engine && m_engine->isOpen() ? m_engine->heard() : -1;
}

Connection::Mark Connection::mark() const {
    // An empty Mark in the same cases; otherwise the engine's mark, tagged with the current
    // opening.
    if (usedElsewhere() || !isOpen()) return {};
    Mark m = m_engine->mark();
    m.opening = m_opening;
    return m;
}

Connection::TableStand Connection::standOf(const QString& table) {
    // Records the table's rewrite count, its highest key and, on a server, the settled change
    // number. On a server the key and the change number come from one snapshot.
    TableStand stand;
    stand.rewrites = FileEngine::rewritesOf(table);
    stand.opening = m_opening;
    if (!isOpen()) return stand;
    const Dialect dialect = m_engine->dialect();
    // Inside a transaction of the caller's the server's snapshot is not ours
    // to take: the stand then knows no change number, and the next look
    // reads the table whole.
    if (dialect == Dialect::Server && m_engine->busy()) return stand;
    std::optional<ServerRead> read;
    if (dialect == Dialect::Server) read.emplace(*m_engine);
    {
        const Cached highest(*this, Statement::highestKeySql(table, dialect));
        // An empty table gives 0, so any later row counts as added.
        stand.highestKey =
            highest.query().step() && !highest.query().isNull(0) ? highest.query().key(0) : 0;
    }
    if (read) {
        read->top = topChange(*this, table);
        read->commit();
        // The top change and the snapshot come from the same read, so settle() can tell whether
        // lower numbers may still commit.
        stand.changes.settle(read->top, read->snapshot);
    }
    stand.opening = m_opening;
    return stand;
}

bool Connection::onlyAddedSince(const QString& table, const TableStand& stand) {
    // False whenever the connection reopened since the stand. On a file it is true while nothing
    // rewrote the table and the highest key did not fall: stand key 120 and now 125 gives true. On
    // a server the change log decides, on a copy with no column, so the stand does not move.
    if (!isOpen() || stand.opening != m_opening) return false;
    if (m_engine->dialect() == Dialect::Server) {
        TableStand copy = stand;
        return serverChangesSince(table, copy, QString()).has_value();
    }
    if (stand.rewrites != FileEngine::rewritesOf(table)) return false;
    const TableStand now = standOf(table);
    return now.rewrites == stand.rewrites && now.highestKey >= stand.highestKey;
}

std::optional<std::vector<Connection::AddedText>> Connection::addedSince(const QString& table,
                                                                         const QString& column,
                                                                         TableStand& stand) {
    // nullopt means the caller reads the table whole. Otherwise the rows above the stand's highest
    // key are returned, and the stand's key is raised to the largest of them, so the next call
    // sees only newer rows.
    if (!isOpen() || stand.opening != m_opening) return std::nullopt;
    if (m_engine->dialect() == Dialect::Server) return serverChangesSince(table, stand, column);
    if (!onlyAddedSince(table, stand)) return std::nullopt;
    const Statement added = Statement::columnsAbove(table, {column}, stand.highestKey);
    const Cached q(*this, added.sql(Dialect::File));
    const QStringList parameters = added.parameters(Dialect::File);
    // Parameters are bound from 1, in the order the statement lists them.
    for (int i = 0; i < parameters.size(); ++i) q.query().bindText(i + 1, parameters[i]);
    std::vector<AddedText> out;
    while (q.query().step()) {
        AddedText row;
        row.key = q.query().key(0);
        if (!q.query().isNull(1)) row.text = q.query().text(1);
        stand.highestKey = std::max(stand.highestKey, row.key);
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<std::vector<Connection::AddedText>> Connection::serverChangesSince(
    const QString& table, TableStand& stand, const QString& column) {
    // Without a known change number, or inside a transaction of the caller's, only a whole read is
    // sure.
    if (!stand.changes.known() || m_engine->busy()) return std::nullopt;
    ServerRead read(*m_engine);
    qint64 top = stand.changes.settled;
    {
        // A deleted row the stand had read, or a whole table replaced or its
        // record of deletes pruned past the stand (no key).
        const Cached d(*this, Statement::deletedKeysSql());
        d.query().bindText(1, table);
        d.query().bindKey(2, stand.changes.settled);
        while (d.query().step()) {
            // A deletion with no key, or one at or below the stand's highest key, means rows the
            // stand had read are gone.
            if (d.query().isNull(0) || d.query().key(0) <= stand.highestKey) return std::nullopt;
            top = std::max(top, d.query().key(1));
        }
    }
    std::vector<AddedText> out;
    std::vector<std::pair<qint64, qint64>> seen;
    qint64 highest = stand.highestKey;
    {
        // A row at or below the stand's highest key was changed after it was
        // read, unless it is one read last time, unchanged since. (A row
        // committed late with a key below one read before it is taken for
        // changed too.)
        const Cached c(*this, Statement::changedColumnSql(table, column));
        c.query().bindKey(1, stand.changes.settled);
        while (c.query().step()) {
            AddedText row;
            row.key = c.query().key(0);
            const qint64 change = c.query().key(2);
            if (row.key <= stand.highestKey &&
                std::find(stand.unsettled.cbegin(), stand.unsettled.cend(),
                          std::pair(row.key, change)) == stand.unsettled.cend())
                return std::nullopt;
            if (!c.query().isNull(1)) row.text = c.query().text(1);
            // The largest change and key, and every (key, change) pair, are kept for the stand
            // update below.
            top = std::max(top, change);
            highest = std::max(highest, row.key);
            seen.emplace_back(row.key, change);
            out.push_back(std::move(row));
        }
    }
    // Ends the read; its snapshot feeds settle().
    read.commit();
    // Only a read of the rows moves the stand: a look that only tells
    // leaves them to be read.
    if (!column.isEmpty()) {
        stand.changes.settle(top, read.snapshot);
        stand.highestKey = highest;
        // Pairs at or below the new settled number are done with. The rest stay unsettled, so the
        // next look knows them as unchanged. E.g. with settled now 40, (7, 38) is dropped and (9,
        // 42) kept.
        std::erase_if(seen, [&](const auto& row) { return row.second <= stand.changes.settled; });
        stand.unsettled = std::move(seen);
    }
    return out;
}

bool Connection::opensSameFile(const QString& connectionString) const {
    // False inside a transaction, across file and server, or with a different file password;
    // otherwise the engine compares the targets.
    if (!isOpen() || m_undo) return false;
    if (namesServer(connectionString) != onServer()) return false;
    if (!onServer() && password(connectionString) != password(m_connectionString)) return false;
    return m_engine->opensSame(connectionString);
}

Connection::Cached::Cached(Connection& connection, const QString& sql)
    : m_connection(connection), m_sql(sql) {
    // Opens first, then takes this SQL's prepared statement out of the cache or prepares a new
    // one. The opening is noted so the destructor can check it.
    connection.open();
    m_opening = connection.m_opening;
    // Taken out while held, so that nobody else steps it meanwhile.
    auto it = connection.m_cached.find(sql);
    if (it != connection.m_cached.end()) {
        m_query = std::move(it->second);
        connection.m_cached.erase(it);
    } else {
        m_query = connection.m_engine->prepare(sql);
    }
}

Connection::Cached::~Cached() {
    // A statement of an earlier opening, or a second one of the same SQL,
    // is not kept.
    if (m_connection.isOpen() && m_connection.m_opening == m_opening &&
        !m_connection.m_cached.contains(m_sql)) {
        // A statement that fails to reset is dropped rather than cached.
        try {
            m_query->reset();
        } catch (...) {
            return;
        }
        m_connection.m_cached.emplace(m_sql, std::move(m_query));
    }
}

sqlite3_stmt* Connection::Cached::stmt() const {
    // A raw SQLite statement exists only for a file connection.
    return m_connection.onServer() ? nullptr : FileEngine::statementOf(*m_query);
}

void Connection::close() {
    // The prepared statements go before the engine closes.
    m_cached.clear();
    if (m_engine) m_engine->close();
}

int Connection::exec(const QString& sql) {
    open();
    return m_engine->exec(sql);
}

void Connection::addUndo(std::function<void()> undo) {
    // Kept only inside a Transaction; outside one the undo action is dropped.
    if (m_undo) m_undo->push_back(std::move(undo));
}

void Connection::noteWrite() {
    if (m_engine) m_engine->noteWrite();
}

Connection::Transaction::Transaction(Connection& c) : m_c(c) {
    // Nesting throws. An engine may fold BEGIN into its next statement; otherwise BEGIN runs now.
    // The undo list then marks the transaction as running for open() and addUndo().
    if (c.m_undo) throw Error(QStringLiteral("A transaction is already running"));
    c.open();
    if (!c.m_engine->beginWithNext()) stepOrThrow(c, c.m_engine->beginSql());
    c.m_undo = new std::vector<std::function<void()>>;
}

void Connection::Transaction::commitWithNext() {
    if (m_c.m_engine) m_c.m_engine->commitWithNext();
}

void Connection::Transaction::commit() {
    // COMMIT runs unless the engine already committed with the last statement. The undo list is
    // discarded because the changes stay.
    if (!m_c.m_engine || !m_c.m_engine->committedWithLast())
        stepOrThrow(m_c, QStringLiteral("COMMIT"));
    delete m_c.m_undo;
    m_c.m_undo = nullptr;
    m_done = true;
}

Connection::Transaction::~Transaction() {
    if (m_done) return;
    auto* undo = m_c.m_undo;
    // The list is detached first, so undo actions that use the connection see no running
    // transaction.
    m_c.m_undo = nullptr;
    if (m_c.isOpen()) {
        try {
            m_c.m_engine->exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // A lost server has rolled back already.
        }
    }
    if (undo) {
        // Last added runs first, so each action restores the state the later ones left.
        for (auto it = undo->rbegin(); it != undo->rend(); ++it) (*it)();
        delete undo;
    }
}

void Connection::createFile(const QString& path) {
    if (QFileInfo::exists(path)) throw Error(QStringLiteral("'%1' already exists").arg(path));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // The message is read before the handle that sqlite3_open_v2 may still return is closed.
        QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw Error(QStringLiteral("Could not create '%1': %2").arg(path, msg));
    }
    const auto run = [db](const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            sqlite3_free(err);
            throw Error(msg);
        }
    };
    try {
        const QByteArray key = "PRAGMA key = '" + QByteArray(kPassword) + "'";
        run(key.constData());
        run("PRAGMA cipher_page_size = 4096");
        // Texts are read back as UTF-16 into the snapshots: store them so.
        run("PRAGMA encoding = 'UTF-16le'");
        run("PRAGMA user_version = 1");
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close(db);
}

}  // namespace store
