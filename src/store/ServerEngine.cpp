#include "ServerEngine.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QHash>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "Schema.h"
#include "ServerLogin.h"
#include "Statement.h"
#include "StoreError.h"

namespace store {
namespace {

const char* const kChannel = "lantong_change";

// Type numbers of the server's built-in types the program reads.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701;

// The store's "?" marks as the server's "$1", "$2", ...; marks inside quotes
// are text.
QByteArray numbered(const QString& sql, int& count) {
    QString out;
    out.reserve(sql.size() + 8);
    QChar quote;
    count = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++count);
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

double readDouble(const char* p, Oid type, int length) {
    switch (type) {
        case kFloat8: {
            const quint64 bits = qFromBigEndian<quint64>(p);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case kFloat4: {
            const quint32 bits = qFromBigEndian<quint32>(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        case kInt8:
            return double(qint64(qFromBigEndian<quint64>(p)));
        case kInt4:
            return double(qint32(qFromBigEndian<quint32>(p)));
        case kInt2:
            return double(qint16(qFromBigEndian<quint16>(p)));
        case kBool:
            return length > 0 && *p ? 1 : 0;
        default:
            return QString::fromUtf8(p, length).toDouble();
    }
}

qint64 readInteger(const char* p, Oid type, int length) {
    switch (type) {
        case kInt8:
            return qint64(qFromBigEndian<quint64>(p));
        case kInt4:
            return qint32(qFromBigEndian<quint32>(p));
        case kInt2:
            return qint16(qFromBigEndian<quint16>(p));
        default:
            return qint64(readDouble(p, type, length));
    }
}

// Rows of a result, one PGresult at a time: a whole result, or the
// single rows of a streamed one.
class ResultCursor {
public:
    explicit ResultCursor(ServerEngine& engine) : m_engine(engine) {}
    ~ResultCursor() { clear(); }
    void clear() {
        if (m_result) PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
        m_rows = 0;
    }
    // Takes `result` as the current one, or throws its error.
    void take(PGresult* result) {
        clear();
        m_result = result;
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE &&
            status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
            const QString text = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            clear();
            m_engine.fail(text);
        }
        m_rows = PQntuples(result);
        if (PQnfields(result) > 0) {
            m_types.resize(std::size_t(PQnfields(result)));
            for (int c = 0; c < PQnfields(result); ++c)
                m_types[std::size_t(c)] = PQftype(result, c);
        }
    }
    PGresult* result() const { return m_result; }
    bool nextInResult() { return ++m_row < m_rows; }

    bool isNull(int c) const { return PQgetisnull(m_result, m_row, c); }
    double number(int c) const {
        if (isNull(c)) return std::numeric_limits<double>::quiet_NaN();
        return readDouble(PQgetvalue(m_result, m_row, c), m_types[std::size_t(c)],
                          PQgetlength(m_result, m_row, c));
    }
    qint64 integer(int c) const {
        if (isNull(c)) return 0;
        return readInteger(PQgetvalue(m_result, m_row, c), m_types[std::size_t(c)],
                           PQgetlength(m_result, m_row, c));
    }
    const char* text(int c, std::size_t& size) const {
        if (isNull(c)) return nullptr;
        size = std::size_t(PQgetlength(m_result, m_row, c));
        return PQgetvalue(m_result, m_row, c);
    }

private:
    ServerEngine& m_engine;
    PGresult* m_result = nullptr;
    int m_row = -1, m_rows = 0;
    std::vector<Oid> m_types;
};

class ServerQuery final : public Query {
public:
    ServerQuery(ServerEngine& engine, QByteArray name, int parameters, bool ends)
        : m_engine(engine),
          m_session(engine.session()),
          m_name(std::move(name)),
          m_ends(ends),
          m_values(std::size_t(parameters)),
          m_null(std::size_t(parameters), true),
          m_cursor(engine) {}

    void bindText(int i, const QString& v) override { set(i, v.toUtf8()); }
    void bindNumber(int i, double v) override {
        // Seventeen digits give the same double back.
        set(i, QByteArray::number(v, 'g', 17));
    }
    void bindKey(int i, qint64 v) override { set(i, QByteArray::number(v)); }
    void bindNull(int i) override {
        if (i >= 1 && i <= int(m_null.size())) m_null[std::size_t(i - 1)] = true;
    }
    bool step() override {
        if (!m_ran) {
            m_ran = true;
            if (!m_engine.isOpen()) throw Error(QStringLiteral("数据库服务器的连接已关闭"));
            std::vector<const char*> values = parameterPointers();
            PGresult* result = m_engine.execPrepared(m_name, values, m_ends);
            if (!result) {
                // The end of a transaction the server never heard of.
                m_cursor.clear();
                m_changes = m_inserted = 0;
                return false;
            }
            m_cursor.take(result);
            const char* tuples = PQcmdTuples(m_cursor.result());
            m_changes = tuples && *tuples ? std::atoll(tuples) : 0;
            m_inserted = 0;
            // An insert hands back its new key (RETURNING): no row of a
            // result, though the rest of what it handed back stays readable.
            if (std::strncmp(PQcmdStatus(m_cursor.result()), "INSERT", 6) == 0 &&
                PQntuples(m_cursor.result()) > 0) {
                m_cursor.nextInResult();
                m_inserted = m_cursor.integer(0);
                return false;
            }
        }
        return m_cursor.nextInResult();
    }
    void reset() override {
        m_ran = false;
        m_cursor.clear();
        std::fill(m_null.begin(), m_null.end(), true);
    }
    int columnCount() override {
        describe();
        return PQnfields(m_description);
    }
    QString columnName(int c) override {
        describe();
        return QString::fromUtf8(PQfname(m_description, c));
    }
    bool isNull(int c) override { return m_cursor.isNull(c); }
    double number(int c) override { return m_cursor.number(c); }
    qint64 key(int c) override { return m_cursor.integer(c); }
    QString text(int c) override {
        std::size_t size = 0;
        const char* t = m_cursor.text(c, size);
        return t ? QString::fromUtf8(t, qsizetype(size)) : QString();
    }
    qint64 changes() override { return m_changes; }
    qint64 insertedKey() override { return m_inserted; }

    ~ServerQuery() override {
        if (m_description) PQclear(m_description);
        // The server keeps a prepared statement for the session: give it
        // back, unless the session it belongs to is gone.
        PGconn* pg = m_engine.handle();
        if (pg && m_session == m_engine.session() && PQtransactionStatus(pg) != PQTRANS_ACTIVE)
            PQclear(PQexec(pg, ("DEALLOCATE " + m_name).constData()));
    }
    const QByteArray& name() const { return m_name; }
    std::vector<const char*> parameterPointers() const {
        std::vector<const char*> values(m_values.size());
        for (std::size_t k = 0; k < m_values.size(); ++k)
            values[k] = m_null[k] ? nullptr : m_values[k].constData();
        return values;
    }

private:
    void set(int i, QByteArray v) {
        if (i < 1 || i > int(m_values.size())) return;
        m_values[std::size_t(i - 1)] = std::move(v);
        m_null[std::size_t(i - 1)] = false;
    }
    void describe() {
        if (m_description) return;
        PGresult* r = PQdescribePrepared(m_engine.handle(), m_name.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            const QString text = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
            m_engine.fail(text);
        }
        m_description = r;
    }

    ServerEngine& m_engine;
    int m_session;
    QByteArray m_name;
    bool m_ends;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    ResultCursor m_cursor;
    PGresult* m_description = nullptr;
    bool m_ran = false;
    qint64 m_changes = 0, m_inserted = 0;
};

// Parses a connection URI into libpq's settings; empty values are left out.
QString setting(const QString& uri, const char* name) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.toUtf8().constData(), &error);
    if (error) PQfreemem(error);
    QString value;
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, name) == 0 && o->val) value = QString::fromUtf8(o->val);
    PQconninfoFree(options);
    return value;
}

}  // namespace

QString ServerEngine::describe(const QString& uri) {
    QString host = setting(uri, "host");
    if (host.isEmpty()) host = setting(uri, "hostaddr");
    if (host.isEmpty()) host = QStringLiteral("localhost");
    QString database = setting(uri, "dbname");
    if (database.isEmpty()) database = setting(uri, "user");
    return QStringLiteral("服务器“%1”上的数据库“%2”").arg(host, database);
}

QString serverDescription(const QString& uri) {
    return ServerEngine::describe(uri);
}

ServerEngine::~ServerEngine() {
    close();
}

namespace {

// Passwords the user typed, by connection string, for the rest of the run:
// every window's connection and every reconnect would ask again otherwise.
// Never written anywhere.
QHash<QString, QByteArray>& typedPasswords() {
    static QHash<QString, QByteArray> passwords;
    return passwords;
}

PGconn* connectWith(const QByteArray& uri, const QByteArray* password) {
    const char* keywords[] = {"dbname", "client_encoding", "application_name", "password", nullptr};
    const char* values[] = {uri.constData(), "UTF8", "lantong",
                            password ? password->constData() : nullptr, nullptr};
    if (!password) keywords[3] = nullptr;
    return PQconnectdbParams(keywords, values, 1);
}

// What the user must check when the server's certificate was not accepted
// (libpq's words say which check failed); an empty text for other failures.
QString certificateRefusal(const QString& uri, const QString& engineText) {
    const QString server = ServerEngine::describe(uri);
    QString host = setting(uri, "host");
    if (host.isEmpty()) host = setting(uri, "hostaddr");
    const QString root = setting(uri, "sslrootcert");
    if (engineText.contains(QLatin1String("does not match host name")))
        return QStringLiteral(
                   "%1的证书上写的服务器名称与连接地址中的“%2”不符，程序拒绝了这个连接"
                   "（它可能不是本店的服务器）。请检查 lantong.conf 中的服务器名称是否"
                   "就是服务器证书上的名称。")
            .arg(server, host);
    if (engineText.contains(QLatin1String("root certificate file")))
        return QStringLiteral(
                   "找不到或读不了连接%1要用的根证书文件“%2”。请检查 lantong.conf 中的 "
                   "sslrootcert 是否指向本店服务器证书的根证书。")
            .arg(server, root);
    if (engineText.contains(QLatin1String("certificate verify failed")))
        return QStringLiteral(
                   "%1的证书不是由根证书“%2”签发的，程序拒绝了这个连接（它可能不是本店的"
                   "服务器）。请检查服务器的证书，以及 lantong.conf 中的 sslrootcert "
                   "是否指向本店服务器证书的根证书。")
            .arg(server, root);
    if (engineText.contains(QLatin1String("SSL")) ||
        engineText.contains(QLatin1String("certificate")))
        return QStringLiteral(
                   "无法与%1建立加密连接。请检查服务器的证书和 TLS 设置，以及 lantong.conf "
                   "中的 sslmode 和 sslrootcert。")
            .arg(server);
    return {};
}

}  // namespace

void ServerEngine::open(const QString& connectionString) {
    if (m_pg) return;
    m_lost = false;
    m_uri = connectionString;
    const QString inUri = passwordInConnectionString(connectionString);
    if (!inUri.isEmpty()) throw Error(inUri);
    const QByteArray uri = connectionString.toUtf8();
    const auto typed = typedPasswords().constFind(connectionString);
    const bool wasTyped = typed != typedPasswords().constEnd();
    PGconn* pg = connectWith(uri, wasTyped ? &*typed : nullptr);
    if (PQstatus(pg) != CONNECTION_OK &&
        (PQconnectionNeedsPassword(pg) || (wasTyped && PQconnectionUsedPassword(pg)))) {
        // The password file has none for this login (or the one typed
        // earlier in the run is no longer right): the user is asked, and the
        // password goes to the server as a connection setting, never through
        // the command line or the environment.
        const QString login = QString::fromUtf8(PQuser(pg));
        PQfinish(pg);
        typedPasswords().remove(connectionString);
        const PasswordPrompt& ask = passwordPrompt();
        const std::optional<QString> password =
            ask ? ask(describe(connectionString), login) : std::nullopt;
        if (!password)
            throw Error(QStringLiteral("没有登录“%1”的密码，无法连接%2。请输入密码，或把它写进"
                                       "密码文件 ~/.pgpass（或环境变量 PGPASSFILE 指定的文件，"
                                       "权限 0600）。")
                            .arg(login, describe(connectionString)));
        const QByteArray given = password->toUtf8();
        pg = connectWith(uri, &given);
        if (PQstatus(pg) != CONNECTION_OK && PQconnectionUsedPassword(pg)) {
            const QString text = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
            PQfinish(pg);
            throw Error(QStringLiteral("登录“%1”的密码不对，无法连接%2。请再试一次。")
                            .arg(login, describe(connectionString)) +
                        u'\n' + text);
        }
        if (PQstatus(pg) == CONNECTION_OK) typedPasswords().insert(connectionString, given);
    }
    if (PQstatus(pg) != CONNECTION_OK) {
        const QString text = QString::fromUtf8(PQerrorMessage(pg)).trimmed();
        PQfinish(pg);
        const QString refused = certificateRefusal(connectionString, text);
        if (!refused.isEmpty()) throw Error(refused + u'\n' + text);
        throw Error(QStringLiteral("无法连接%1。请检查网络是否通畅、数据库服务器是否在运行，"
                                   "以及密码文件（~/.pgpass）中是否有这个登录的密码。")
                        .arg(describe(connectionString)) +
                    u'\n' + text);
    }
    m_pg = pg;
    m_cancel = PQgetCancel(pg);
    ++m_session;
    m_backend = PQbackendPID(pg);
    exec(QStringLiteral("LISTEN ") + QLatin1String(kChannel));
}

void ServerEngine::close() {
    if (m_cancel) PQfreeCancel(m_cancel);
    m_cancel = nullptr;
    if (m_pg) PQfinish(m_pg);
    m_pg = nullptr;
    m_lost = false;
    m_beginPending = m_commitPending = m_committed = false;
}

void ServerEngine::fail(const QString& engineText) {
    if (m_pg && PQstatus(m_pg) == CONNECTION_BAD) {
        close();
        m_lost = true;
        throw Error(QStringLiteral("与%1的连接中断了，这次操作没有完成，也没有写入半条记录。"
                                   "请检查网络和数据库服务器，然后再试一次。")
                        .arg(describe(m_uri)) +
                    u'\n' + engineText);
    }
    throw Error(engineText.isEmpty() && m_pg ? QString::fromUtf8(PQerrorMessage(m_pg)).trimmed()
                                             : engineText);
}

std::unique_ptr<Query> ServerEngine::prepare(const QString& sql) {
    if (!m_pg) throw Error(QStringLiteral("数据库服务器的连接已关闭"));
    int count = 0;
    const QByteArray text = numbered(sql, count);
    const QByteArray name = "lt" + QByteArray::number(++m_named);
    PGresult* r = PQprepare(m_pg, name.constData(), text.constData(), count, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    if (!ok) fail(error);
    const QByteArray verb = text.trimmed().toUpper();
    return std::make_unique<ServerQuery>(*this, name, count,
                                         verb == "COMMIT" || verb == "ROLLBACK");
}

bool ServerEngine::beginWithNext() {
    if (!m_pg) return false;
    m_beginPending = true;
    m_commitPending = m_committed = false;
    return true;
}

namespace {

// Out of pipeline mode, whatever of the pipeline was left unread dropped.
void leavePipeline(PGconn* pg) {
    while (PQpipelineStatus(pg) != PQ_PIPELINE_OFF && PQexitPipelineMode(pg) != 1) {
        PGresult* r = PQgetResult(pg);
        if (!r && PQstatus(pg) == CONNECTION_BAD) return;
        PQclear(r);
    }
}

}  // namespace

void ServerEngine::commitWithNext() {
    m_commitPending = m_pg != nullptr;
}

bool ServerEngine::committedWithLast() {
    m_commitPending = false;
    return std::exchange(m_committed, false);
}

PGresult* ServerEngine::execPrepared(const QByteArray& name, const std::vector<const char*>& values,
                                     bool ends) {
    const int n = int(values.size());
    const bool begin = std::exchange(m_beginPending, false);
    const bool commit = std::exchange(m_commitPending, false) && !ends;
    if (begin && ends) return nullptr;
    if (!begin && !commit)
        return PQexecPrepared(m_pg, name.constData(), n, values.data(), nullptr, nullptr, 1);
    // BEGIN, the statement and COMMIT, as many as are due, in one pipeline:
    // one round trip, and each runs as if the one before had been answered.
    // After an error the server skips the rest, so a failed statement is
    // never committed.
    bool sent = PQenterPipelineMode(m_pg) == 1;
    if (sent && begin)
        sent = PQsendQueryParams(m_pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    if (sent)
        sent =
            PQsendQueryPrepared(m_pg, name.constData(), n, values.data(), nullptr, nullptr, 1) == 1;
    if (sent && commit)
        sent = PQsendQueryParams(m_pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    if (!sent || PQpipelineSync(m_pg) != 1) {
        const QString text = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        leavePipeline(m_pg);
        fail(text);
    }
    // BEGIN's, the statement's and COMMIT's results, of those sent.
    PGresult* results[3] = {nullptr, nullptr, nullptr};
    bool complete = true;
    for (int k = begin ? 0 : 1; k < (commit ? 3 : 2); ++k) {
        results[k] = PQgetResult(m_pg);
        if (!results[k]) {
            complete = false;
            break;
        }
        while (PGresult* rest = PQgetResult(m_pg)) PQclear(rest);
    }
    leavePipeline(m_pg);
    const auto failed = [](PGresult* r) { return r && PQresultStatus(r) != PGRES_COMMAND_OK; };
    PGresult* error = failed(results[0]) ? results[0] : failed(results[2]) ? results[2] : nullptr;
    if (!complete || error) {
        // The statement's own error is the one to tell; a commit that failed
        // after it went through fails it all the same.
        const ExecStatusType s = results[1] ? PQresultStatus(results[1]) : PGRES_FATAL_ERROR;
        if (results[1] && s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK &&
            s != PGRES_PIPELINE_ABORTED)
            error = results[1];
        const QString text =
            QString::fromUtf8(error ? PQresultErrorMessage(error) : PQerrorMessage(m_pg)).trimmed();
        for (PGresult* r : results) PQclear(r);
        fail(text);
    }
    PQclear(results[0]);
    PQclear(results[2]);
    const ExecStatusType s = PQresultStatus(results[1]);
    m_committed = commit && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
    return results[1];
}

void ServerEngine::sendPendingBegin() {
    if (!m_beginPending) return;
    m_beginPending = false;
    exec(QStringLiteral("BEGIN"));
}

int ServerEngine::exec(const QString& sql) {
    if (!m_pg) throw Error(QStringLiteral("数据库服务器的连接已关闭"));
    QByteArray text = sql.toUtf8();
    if (text.trimmed().toUpper() == "ROLLBACK") m_commitPending = m_committed = false;
    if (m_beginPending) {
        m_beginPending = false;
        const QByteArray verb = text.trimmed().toUpper();
        if (verb == "COMMIT" || verb == "ROLLBACK") return 0;
        // Statements without parameters go in one simple query with BEGIN.
        text.prepend("BEGIN; ");
    }
    PGresult* r = PQexec(m_pg, text.constData());
    const ExecStatusType status = PQresultStatus(r);
    const bool ok =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    const char* tuples = ok ? PQcmdTuples(r) : nullptr;
    const int changed = tuples && *tuples ? std::atoi(tuples) : 0;
    PQclear(r);
    if (!ok) fail(error);
    return changed;
}

void ServerEngine::interrupt() {
    char error[256];
    if (m_cancel) PQcancel(m_cancel, error, int(sizeof error));
}

void ServerEngine::countNotifications() {
    if (!m_pg) return;
    PQconsumeInput(m_pg);
    while (PGnotify* n = PQnotifies(m_pg)) {
        // Our own commits are counted as they are written.
        if (n->be_pid != m_backend) ++m_heard;
        PQfreemem(n);
    }
}

Connection::Mark ServerEngine::mark() {
    Connection::Mark m;
    if (!m_pg) return m;
    // One empty round trip: whatever another till committed before it has
    // been announced to this session by the time the answer comes.
    if (PQtransactionStatus(m_pg) == PQTRANS_IDLE && !m_beginPending) {
        PGresult* r = PQexec(m_pg, "");
        PQclear(r);
        if (PQstatus(m_pg) == CONNECTION_BAD) {
            close();
            m_lost = true;
            return m;
        }
    }
    countNotifications();
    m.dataVersion = m_heard;
    m.ownChanges = m_ownWrites;
    return m;
}

bool ServerEngine::busy() const {
    return m_pg && (m_beginPending || PQtransactionStatus(m_pg) != PQTRANS_IDLE);
}

bool ServerEngine::opensSame(const QString& connectionString) const {
    return m_pg && PQstatus(m_pg) == CONNECTION_OK && connectionString == m_uri;
}

// Streams the rows one at a time (libpq's single-row mode), in binary, so
// that no whole result is ever held twice.
RowStore ServerEngine::readRows(Connection&, const Statement& statement, Query& whole,
                                const std::vector<ColumnDef>& columns, RowStore spare) {
    auto& q = static_cast<ServerQuery&>(whole);
    sendPendingBegin();
    const std::vector<const char*> values = q.parameterPointers();
    if (!PQsendQueryPrepared(m_pg, q.name().constData(), int(values.size()), values.data(), nullptr,
                             nullptr, 1))
        fail(QString::fromUtf8(PQerrorMessage(m_pg)).trimmed());
    PQsetSingleRowMode(m_pg);

    struct Source final : RowSource {
        ServerEngine& engine;
        ResultCursor cursor;
        bool finished = false;
        explicit Source(ServerEngine& e) : engine(e), cursor(e) {}
        ~Source() override {
            // Drains what is left after an error, so that the session is usable.
            if (!finished && engine.handle())
                while (PGresult* r = PQgetResult(engine.handle())) PQclear(r);
        }
        bool next() override {
            while (!cursor.nextInResult()) {
                PGresult* r = PQgetResult(engine.handle());
                if (!r) {
                    finished = true;
                    cursor.clear();
                    return false;
                }
                try {
                    cursor.take(r);
                } catch (...) {
                    while (PGresult* rest = PQgetResult(engine.handle())) PQclear(rest);
                    finished = true;
                    throw;
                }
            }
            return true;
        }
        qint64 integer(int c) override { return cursor.integer(c); }
        double number(int c) override { return cursor.number(c); }
        const char* text(int c, std::size_t& size) override { return cursor.text(c, size); }
    } source(*this);
    try {
        return RowStore::read(source, columns, statement.keyed(), std::move(spare));
    } catch (const std::bad_alloc&) {
        throw Error(
            QStringLiteral("内存不足，无法读入全部记录，本次操作未完成。请关闭其他程序后再试。\n"
                           "out of memory"));
    }
}

const QList<ServerObject>& ServerEngine::objects() {
    static const QList<ServerObject> list = [] {
        using Kind = ServerObject::Kind;
        const QString number = Statement::changeColumn();
        QList<ServerObject> out;
        // One sequence numbers every change of every table; no row of its
        // own is written by each change, so tills do not wait for each other.
        out.append(
            {Kind::Sequence, Statement::changeSequence(),
             QStringLiteral("CREATE SEQUENCE %1 AS bigint").arg(Statement::changeSequence())});
        for (const TableDef& t : schema()) {
            QStringList cols;
            if (!t.hasKey())
                cols << QStringLiteral(
                    "\"rowid\" bigint generated by default as identity primary key");
            for (const ColumnDef& c : t.columns) {
                const QString name = Statement::quoted(c.name);
                switch (c.type) {
                    case ColumnType::AutoNumber:
                        cols << name + QStringLiteral(
                                           " integer generated by default as identity primary key");
                        break;
                    case ColumnType::Text:
                        cols << QStringLiteral("%1 varchar(%2)").arg(name).arg(c.size);
                        break;
                    case ColumnType::Float:
                        cols << name + QStringLiteral(" double precision");
                        break;
                }
            }
            // The change number: set by a trigger, never shown.
            cols << number + QStringLiteral(" bigint NOT NULL DEFAULT 0");
            out.append({Kind::Table, t.name,
                        QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(Statement::quoted(t.name), cols.join(QStringLiteral(", ")))});
            out.append({Kind::Index, t.name + QStringLiteral("_changes"),
                        QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                            .arg(Statement::quoted(t.name + QStringLiteral("_changes")),
                                 Statement::quoted(t.name), number)});
        }
        // A scanned code finds its goods record without reading the table.
        out.append({Kind::Index, Tables::Goods + QStringLiteral("_code"),
                    Statement::goodsCodeIndexSql()});
        // The keys of deleted rows with the change number of their delete;
        // a row without a key says that every row of the table (or of all
        // tables, "*") up to that number is to be read again: a restore, or
        // the record pruned.
        out.append({Kind::Table, Statement::deletedTable(),
                    QStringLiteral("CREATE TABLE %1 (\"table\" text NOT NULL, \"key\" bigint, "
                                   "%2 bigint NOT NULL)")
                        .arg(Statement::deletedTable(), number)});
        out.append({Kind::Index, Statement::deletedTable() + QStringLiteral("_changes"),
                    QStringLiteral("CREATE INDEX %1_changes ON %1 (\"table\", %2)")
                        .arg(Statement::deletedTable(), number)});
        // The transaction takes its id before its number: a till that sees a
        // number committed knows every smaller one belongs to a transaction
        // committed, aborted or listed as running in its snapshot.
        out.append({Kind::Function, QStringLiteral("lantong_number()"),
                    QStringLiteral(
                        "CREATE FUNCTION lantong_number() RETURNS trigger LANGUAGE plpgsql AS $$ "
                        "BEGIN PERFORM pg_current_xact_id(); NEW.%1 := nextval('%2'); "
                        "RETURN NEW; END $$")
                        .arg(number, Statement::changeSequence())});
        // A restore sets lantong.bulk and records one row for the whole table.
        out.append(
            {Kind::Function, QStringLiteral("lantong_forget()"),
             QStringLiteral(
                 "CREATE FUNCTION lantong_forget() RETURNS trigger LANGUAGE plpgsql AS $$ "
                 "BEGIN IF coalesce(current_setting('lantong.bulk', true), '') <> 'on' THEN "
                 "INSERT INTO %1 VALUES (TG_TABLE_NAME, (to_jsonb(OLD) ->> TG_ARGV[0])::bigint, "
                 "nextval('%2')); END IF; RETURN NULL; END $$")
                 .arg(Statement::deletedTable(), Statement::changeSequence())});
        // Every committed change is announced to the other tills, once per
        // statement and table.
        out.append({Kind::Function, QStringLiteral("lantong_announce()"),
                    QStringLiteral(
                        "CREATE FUNCTION lantong_announce() RETURNS trigger LANGUAGE plpgsql AS $$ "
                        "BEGIN PERFORM pg_notify('%1', TG_TABLE_NAME); RETURN NULL; END $$")
                        .arg(QLatin1String(kChannel))});
        for (const TableDef& t : schema()) {
            const QString table = Statement::quoted(t.name);
            const QString key = t.hasKey() ? Columns::Id : QStringLiteral("rowid");
            out.append({Kind::Trigger, t.name + QStringLiteral(".lantong_number"),
                        QStringLiteral("CREATE TRIGGER lantong_number BEFORE INSERT OR UPDATE ON "
                                       "%1 FOR EACH ROW EXECUTE FUNCTION lantong_number()")
                            .arg(table)});
            out.append({Kind::Trigger, t.name + QStringLiteral(".lantong_forget"),
                        QStringLiteral("CREATE TRIGGER lantong_forget AFTER DELETE ON %1 FOR EACH "
                                       "ROW EXECUTE FUNCTION lantong_forget('%2')")
                            .arg(table, key)});
            out.append({Kind::Trigger, t.name + QStringLiteral(".lantong_announce"),
                        QStringLiteral("CREATE TRIGGER lantong_announce AFTER INSERT OR UPDATE OR "
                                       "DELETE OR TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE "
                                       "FUNCTION lantong_announce()")
                            .arg(table)});
        }
        return out;
    }();
    return list;
}

QStringList ServerEngine::schemaSql() {
    QStringList out;
    for (const ServerObject& o : objects()) out << o.createSql;
    return out;
}

namespace {

// COPY ... FROM STDIN in the binary format: each row one tuple of
// big-endian values, sent a megabyte at a time.
class CopyWriter final : public BulkWriter {
public:
    CopyWriter(ServerEngine& engine, const QList<ColumnDef>& columns)
        : m_engine(engine), m_columns(columns), m_values(std::size_t(columns.size())) {
        static const char header[] = "PGCOPY\n\377\r\n\0";
        m_buffer.append(header, 11);
        appendInt32(0);  // flags
        appendInt32(0);  // no header extension
        clearValues();
    }
    ~CopyWriter() override {
        if (!m_done && m_engine.handle()) {
            // Abandoned half way: the server throws the rows away.
            PQputCopyEnd(m_engine.handle(), "abandoned");
            while (PGresult* r = PQgetResult(m_engine.handle())) PQclear(r);
        }
    }
    void setText(int i, const QString& v) override {
        m_values[std::size_t(i)] = v.toUtf8();
        m_null[std::size_t(i)] = false;
    }
    void setNumber(int i, double v) override {
        QByteArray b(8, Qt::Uninitialized);
        if (m_columns[i].type == ColumnType::AutoNumber) {
            setKey(i, qint64(v));
            return;
        }
        qToBigEndian(std::bit_cast<quint64>(v), b.data());
        m_values[std::size_t(i)] = b;
        m_null[std::size_t(i)] = false;
    }
    void setKey(int i, qint64 v) override {
        if (m_columns[i].type == ColumnType::Float) {
            setNumber(i, double(v));
            return;
        }
        QByteArray b(4, Qt::Uninitialized);
        qToBigEndian(quint32(qint32(v)), b.data());
        m_values[std::size_t(i)] = b;
        m_null[std::size_t(i)] = false;
    }
    void setNull(int i) override { m_null[std::size_t(i)] = true; }
    void insert() override {
        appendInt16(qint16(m_values.size()));
        for (std::size_t k = 0; k < m_values.size(); ++k) {
            if (m_null[k]) {
                appendInt32(-1);
                continue;
            }
            appendInt32(qint32(m_values[k].size()));
            m_buffer.append(m_values[k]);
        }
        clearValues();
        if (m_buffer.size() >= (1 << 20)) flush();
    }
    void finish() override {
        appendInt16(-1);
        flush();
        m_done = true;
        PGconn* pg = m_engine.handle();
        if (PQputCopyEnd(pg, nullptr) != 1) m_engine.fail(QString::fromUtf8(PQerrorMessage(pg)));
        QString error;
        while (PGresult* r = PQgetResult(pg)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty())
                error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
        }
        if (!error.isEmpty() || PQstatus(pg) == CONNECTION_BAD) m_engine.fail(error);
    }

private:
    void clearValues() { m_null.assign(m_values.size(), true); }
    void appendInt32(qint32 v) {
        char b[4];
        qToBigEndian(quint32(v), b);
        m_buffer.append(b, 4);
    }
    void appendInt16(qint16 v) {
        char b[2];
        qToBigEndian(quint16(v), b);
        m_buffer.append(b, 2);
    }
    void flush() {
        if (m_buffer.isEmpty()) return;
        if (PQputCopyData(m_engine.handle(), m_buffer.constData(), int(m_buffer.size())) != 1) {
            m_done = true;
            m_engine.fail(QString::fromUtf8(PQerrorMessage(m_engine.handle())));
        }
        m_buffer.clear();
    }

    ServerEngine& m_engine;
    QList<ColumnDef> m_columns;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    QByteArray m_buffer;
    bool m_done = false;
};

}  // namespace

std::unique_ptr<BulkWriter> ServerEngine::bulkWriter(const TableDef& table,
                                                     const QList<ColumnDef>& columns) {
    if (!m_pg) throw Error(QStringLiteral("数据库服务器的连接已关闭"));
    sendPendingBegin();
    QStringList names;
    for (const ColumnDef& c : columns) names << Statement::quoted(c.name);
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN (FORMAT binary)")
                            .arg(Statement::quoted(table.name), names.join(u','));
    PGresult* r = PQexec(m_pg, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    if (!ok) fail(error);
    return std::make_unique<CopyWriter>(*this, columns);
}

std::unique_ptr<Engine> makeServerEngine() {
    return std::make_unique<ServerEngine>();
}

}  // namespace store
