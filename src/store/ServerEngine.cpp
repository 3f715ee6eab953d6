#include "ServerEngine.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QThread>
#include <QtEndian>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "Schema.h"
#include "ServerFailure.h"
#include "ServerLedger.h"
#include "ServerLogin.h"
#include "ServerWait.h"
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
            const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            clear();
            m_engine.fail(text, state);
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
    ServerQuery(ServerEngine& engine, QByteArray name, int parameters, ServerEngine::Verb verb)
        : m_engine(engine),
          m_session(engine.session()),
          m_name(std::move(name)),
          m_verb(verb),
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
            PGresult* result = m_engine.execPrepared(m_name, values, m_verb);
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
        if (PQresultStatus(r) != PGRES_COMMAND_OK) m_engine.failWith(r);
        m_description = r;
    }

    ServerEngine& m_engine;
    int m_session;
    QByteArray m_name;
    ServerEngine::Verb m_verb;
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
// Reached from a worker's reconnect as well as from the windows' thread.
std::mutex typedPasswordsMutex;
QHash<QString, QByteArray>& typedPasswords() {
    static QHash<QString, QByteArray> passwords;
    return passwords;
}
std::optional<QByteArray> typedPassword(const QString& uri) {
    const std::lock_guard lock(typedPasswordsMutex);
    const auto it = typedPasswords().constFind(uri);
    if (it == typedPasswords().constEnd()) return std::nullopt;
    return *it;
}
void rememberPassword(const QString& uri, const std::optional<QByteArray>& password) {
    const std::lock_guard lock(typedPasswordsMutex);
    if (password)
        typedPasswords().insert(uri, *password);
    else
        typedPasswords().remove(uri);
}

// A prompt is a dialog, which only the windows' thread may show: a worker
// that has to connect again goes without one.
bool mayAsk() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

PGconn* connectWith(const QByteArray& uri, const QByteArray* password,
                    const char* timeout = nullptr) {
    const char* keywords[] = {"dbname", "client_encoding", "application_name",
                              nullptr,  nullptr,           nullptr};
    const char* values[] = {uri.constData(), "UTF8", "lantong", nullptr, nullptr, nullptr};
    int k = 3;
    if (timeout) {
        keywords[k] = "connect_timeout";
        values[k++] = timeout;
    }
    if (password) {
        keywords[k] = "password";
        values[k++] = password->constData();
    }
    PGconn* pg = PQconnectdbParams(keywords, values, 1);
    // The server's notices (an ANALYZE it skipped) are no message for the user.
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
    return pg;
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

// A server reached through this machine only: a Unix socket or loopback.
bool onThisMachine(const QString& host) {
    return host.isEmpty() || host.startsWith(u'/') || host.startsWith(u'@') ||
           host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
           host == QLatin1String("::1") || host == QLatin1String("[::1]");
}

// For a server on another machine, TLS that does not check the server's
// certificate and name lets an impostor take the tills' sales and
// passwords: refused unless lantong.conf says [server] allow_unverified=true.
QString unverifiedRefusal(const QString& uri) {
    QString hosts = setting(uri, "host");
    if (hosts.isEmpty()) hosts = setting(uri, "hostaddr");
    if (hosts.isEmpty()) hosts = qEnvironmentVariable("PGHOST");
    bool remote = false;
    for (const QString& h : hosts.split(u',')) remote = remote || !onThisMachine(h.trimmed());
    if (!remote) return {};
    QString mode = setting(uri, "sslmode");
    if (mode.isEmpty()) mode = qEnvironmentVariable("PGSSLMODE");
    if (mode.isEmpty()) mode = QStringLiteral("prefer");
    if (mode == QLatin1String("verify-full")) return {};
    const QString conf = QDir::current().filePath(QStringLiteral("lantong.conf"));
    if (QFileInfo(conf).isFile() && QSettings(conf, QSettings::IniFormat)
                                        .value(QStringLiteral("server/allow_unverified"))
                                        .toBool())
        return {};
    return QStringLiteral(
               "程序拒绝连接%1：连接地址中的 sslmode=%2 不核对服务器的证书和名称，别的电脑可以冒充"
               "这台服务器，收下各台收银机的销售和密码。请在 lantong.conf 的连接地址中写上 "
               "sslmode=verify-full 和 sslrootcert=本店根证书的路径；确实不需要核对时，在 "
               "lantong.conf 的 [server] 中写上 allow_unverified=true。")
        .arg(ServerEngine::describe(uri), mode);
}

}  // namespace

void ServerEngine::open(const QString& connectionString) {
    if (m_pg) return;
    m_lost = false;
    m_uri = connectionString;
    const QString inUri = passwordInConnectionString(connectionString);
    if (!inUri.isEmpty()) throw Error(inUri);
    const QString unverified = unverifiedRefusal(connectionString);
    if (!unverified.isEmpty()) throw Error(unverified);
    const QByteArray uri = connectionString.toUtf8();
    const std::optional<QByteArray> typed = typedPassword(connectionString);
    const bool wasTyped = typed.has_value();
    PGconn* pg = connectWith(uri, wasTyped ? &*typed : nullptr);
    if (PQstatus(pg) != CONNECTION_OK &&
        (PQconnectionNeedsPassword(pg) || (wasTyped && PQconnectionUsedPassword(pg)))) {
        // The password file has none for this login (or the one typed
        // earlier in the run is no longer right): the user is asked, and the
        // password goes to the server as a connection setting, never through
        // the command line or the environment.
        const QString login = QString::fromUtf8(PQuser(pg));
        PQfinish(pg);
        rememberPassword(connectionString, std::nullopt);
        const PasswordPrompt& ask = passwordPrompt();
        const std::optional<QString> password =
            ask && mayAsk() ? ask(describe(connectionString), login) : std::nullopt;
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
        if (PQstatus(pg) == CONNECTION_OK) rememberPassword(connectionString, given);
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
    if (m_canceller) {
        // The request goes out on a thread of its own: connecting to send it
        // may take as long as the network does, and the asking window stays
        // painted meanwhile. The handle lives until the last request is sent.
        std::shared_ptr<PGcancel> cancel(PQgetCancel(pg), [](PGcancel* c) {
            if (c) PQfreeCancel(c);
        });
        m_canceller->attach([cancel] {
            if (!cancel) return;
            std::thread([cancel] {
                char error[256];
                PQcancel(cancel.get(), error, int(sizeof error));
            }).detach();
        });
    }
    ++m_session;
    m_backend = PQbackendPID(pg);
    // One round trip: the notices of other tills, and the limits of this
    // process's waits (a till never waits without end on a row another
    // computer holds).
    const ServerLimits limits = serverLimits();
    exec(QStringLiteral("LISTEN %1; SET lock_timeout = %2; SET statement_timeout = %3")
             .arg(QLatin1String(kChannel))
             .arg(limits.lockTimeout)
             .arg(limits.statementTimeout));
}

void ServerEngine::close() {
    if (m_canceller && m_pg) m_canceller->detach();
    if (m_pg) PQfinish(m_pg);
    m_pg = nullptr;
    m_lost = false;
    m_beginPending = m_commitPending = m_committed = false;
    m_xid = 0;
}

QString ServerEngine::login() const {
    QString user = setting(m_uri, "user");
    if (user.isEmpty() && m_pg) user = QString::fromUtf8(PQuser(m_pg));
    return user;
}

void ServerEngine::fail(const QString& engineText, const QByteArray& sqlstate) {
    const bool autocommitWrite = std::exchange(m_autocommitWrite, false);
    if (m_pg && PQstatus(m_pg) == CONNECTION_BAD) {
        close();
        m_lost = true;
        // A write outside a transaction may have been stored before the
        // answer was lost: its own commit.
        const FailureKind kind =
            autocommitWrite ? FailureKind::CommitUnknown : FailureKind::ConnectionLost;
        throw Error(serverFailureLine(kind, describe(m_uri), login()) + u'\n' + engineText, kind);
    }
    const QString text = engineText.isEmpty() && m_pg
                             ? QString::fromUtf8(PQerrorMessage(m_pg)).trimmed()
                             : engineText;
    const FailureKind kind =
        sqlstate.isEmpty() ? FailureKind::Other : classifyServerState(sqlstate);
    const QString line = serverFailureLine(kind, describe(m_uri), login());
    throw Error(line.isEmpty() ? text : line + u'\n' + text, kind);
}

void ServerEngine::failWith(PGresult* result) {
    const QString text = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    PQclear(result);
    fail(text, state);
}

std::unique_ptr<Query> ServerEngine::prepare(const QString& sql) {
    if (!m_pg) throw Error(QStringLiteral("数据库服务器的连接已关闭"));
    int count = 0;
    const QByteArray text = numbered(sql, count);
    const QByteArray name = "lt" + QByteArray::number(++m_named);
    PGresult* r = PQprepare(m_pg, name.constData(), text.constData(), count, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) failWith(r);
    PQclear(r);
    const QByteArray verb = text.trimmed().toUpper();
    const Verb kind = verb == "COMMIT"                                       ? Verb::Commit
                      : verb == "ROLLBACK"                                   ? Verb::Rollback
                      : verb.startsWith("SELECT") || verb.startsWith("WITH") ? Verb::Read
                                                                             : Verb::Write;
    return std::make_unique<ServerQuery>(*this, name, count, kind);
}

bool ServerEngine::beginWithNext() {
    if (!m_pg) return false;
    m_beginPending = true;
    m_commitPending = m_committed = false;
    m_xid = 0;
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

const char* const kTransactionId = "SELECT txid_current()";

// How long a till tries to learn a lost commit's outcome before it says
// that it cannot: a server restarted after a crash is back within this.
constexpr auto kOutcomeWait = std::chrono::seconds(10);

}  // namespace

namespace {

// Waits at most `milliseconds` for the socket to have something to read.
bool readable(int socket, int milliseconds) {
    pollfd p{socket, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, milliseconds);
    } while (n < 0 && errno == EINTR);
    return n != 0;  // an error too: libpq's next read tells it
}

const char* const kStopped = "操作已取消，没有写入任何内容。";

}  // namespace

void ServerEngine::commitWithNext() {
    m_commitPending = m_pg != nullptr;
}

bool ServerEngine::committedWithLast() {
    m_commitPending = false;
    return std::exchange(m_committed, false);
}

void ServerEngine::takeTransactionId(PGresult* result) {
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
        !PQgetisnull(result, 0, 0))
        m_xid = std::atoll(PQgetvalue(result, 0, 0));
}

void ServerEngine::beginNow() {
    m_xid = 0;
    PGresult* r = PQexec(m_pg, (QByteArray("BEGIN; ") + kTransactionId).constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) failWith(r);
    takeTransactionId(r);
    PQclear(r);
}

PGresult* ServerEngine::execPrepared(const QByteArray& name, const std::vector<const char*>& values,
                                     Verb verb) {
    if (verb != Verb::Commit && verb != Verb::Rollback) refuseWhenCancelled();
    m_stopAsked = false;  // a stop asked in the pipeline below
    const int n = int(values.size());
    const bool ends = verb == Verb::Commit || verb == Verb::Rollback;
    bool begin = std::exchange(m_beginPending, false);
    const bool commit = std::exchange(m_commitPending, false) && !ends;
    m_autocommitWrite = false;
    if (begin && ends) {
        m_xid = 0;
        return nullptr;
    }
    // The transaction's id must be known before its commit goes out: a
    // commit sent with the first statement waits for a BEGIN of its own.
    if (begin && commit) {
        beginNow();
        begin = false;
    }
    if (!begin && !commit) {
        m_autocommitWrite = verb == Verb::Write && PQtransactionStatus(m_pg) == PQTRANS_IDLE;
        PGresult* r = execWaiting([&] {
            return PQsendQueryPrepared(m_pg, name.constData(), n, values.data(), nullptr, nullptr,
                                       1);
        });
        if (verb == Verb::Commit && PQstatus(m_pg) == CONNECTION_BAD) {
            const QString text = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
            PQclear(r);
            failAtCommit(text);
        }
        if (ends) m_xid = 0;
        return r;
    }
    // BEGIN with the transaction's id, the statement and COMMIT, as many as
    // are due, in one pipeline: one round trip, and each runs as if the one
    // before had been answered. After an error the server skips the rest,
    // so a failed statement is never committed.
    bool sent = PQenterPipelineMode(m_pg) == 1;
    if (sent && begin)
        sent =
            PQsendQueryParams(m_pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
            PQsendQueryParams(m_pg, kTransactionId, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    if (sent)
        sent =
            PQsendQueryPrepared(m_pg, name.constData(), n, values.data(), nullptr, nullptr, 1) == 1;
    if (sent && commit)
        sent = PQsendQueryParams(m_pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    if (!sent || PQpipelineSync(m_pg) != 1) {
        const QString text = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        leavePipeline(m_pg);
        // Part of the commit may have gone out.
        if (commit && sent && PQstatus(m_pg) == CONNECTION_BAD) failAtCommit(text);
        fail(text);
    }
    // BEGIN's, the id's, the statement's and COMMIT's results, of those sent.
    PGresult* results[4] = {nullptr, nullptr, nullptr, nullptr};
    bool complete = true;
    for (int k = begin ? 0 : 2; k < (commit ? 4 : 3); ++k) {
        awaitAnswer();
        results[k] = PQgetResult(m_pg);
        if (!results[k]) {
            complete = false;
            break;
        }
        while (PGresult* rest = PQgetResult(m_pg)) PQclear(rest);
    }
    leavePipeline(m_pg);
    if (results[1]) takeTransactionId(results[1]);
    if (commit && !complete && PQstatus(m_pg) == CONNECTION_BAD) {
        const QString text = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        for (PGresult* r : results) PQclear(r);
        failAtCommit(text);
    }
    const auto failed = [](PGresult* r) {
        return r && PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK;
    };
    PGresult* error = failed(results[0])   ? results[0]
                      : failed(results[1]) ? results[1]
                      : failed(results[3]) ? results[3]
                                           : nullptr;
    if (!complete || error) {
        // The statement's own error is the one to tell; a commit that failed
        // after it went through fails it all the same.
        const ExecStatusType s = results[2] ? PQresultStatus(results[2]) : PGRES_FATAL_ERROR;
        if (results[2] && s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK &&
            s != PGRES_PIPELINE_ABORTED)
            error = results[2];
        const QString text =
            QString::fromUtf8(error ? PQresultErrorMessage(error) : PQerrorMessage(m_pg)).trimmed();
        const QByteArray state = error ? PQresultErrorField(error, PG_DIAG_SQLSTATE) : nullptr;
        for (PGresult* r : results) PQclear(r);
        if (std::exchange(m_stopAsked, false) && PQstatus(m_pg) != CONNECTION_BAD)
            throw Error(QString::fromUtf8(kStopped) + u'\n' + text);
        fail(text, state);
    }
    PQclear(results[0]);
    PQclear(results[1]);
    PQclear(results[3]);
    const ExecStatusType s = PQresultStatus(results[2]);
    m_committed = commit && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
    if (commit) m_xid = 0;
    refuseWhenStopAsked(results[2]);
    return results[2];
}

void ServerEngine::failAtCommit(const QString& engineText) {
    const std::int64_t xid = m_xid;
    const int backend = m_backend;
    close();
    m_lost = true;
    const FailureKind kind = xid ? learnOutcome(xid, backend) : FailureKind::CommitUnknown;
    throw Error(serverFailureLine(kind, describe(m_uri), login()) + u'\n' + engineText, kind);
}

FailureKind ServerEngine::learnOutcome(std::int64_t xid, int oldBackend) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kOutcomeWait;
    const QByteArray uri = m_uri.toUtf8();
    const std::optional<QByteArray> typed = typedPassword(m_uri);
    const QByteArray* password = typed ? &*typed : nullptr;
    const QByteArray xidText = QByteArray::number(xid);
    const QByteArray pidText = QByteArray::number(oldBackend);
    bool ended = false;
    for (;;) {
        PGconn* pg = connectWith(uri, password, "2");
        if (PQstatus(pg) == CONNECTION_OK) {
            for (;;) {
                const char* asked[] = {xidText.constData()};
                PGresult* r = PQexecParams(pg, "SELECT txid_status($1::bigint)", 1, nullptr, asked,
                                           nullptr, nullptr, 0);
                const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
                QByteArray status = ok && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "";
                // A server that crashed before any of the transaction reached
                // its disk has not counted that far again: it never committed.
                if (!ok && QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) == "22023")
                    status = "aborted";
                PQclear(r);
                if (status == "committed" || status == "aborted") {
                    PQfinish(pg);
                    return status == "committed" ? FailureKind::CommitStored
                                                 : FailureKind::CommitNotStored;
                }
                if (status != "in progress" || Clock::now() > deadline) break;
                if (!ended) {
                    // The old session still runs (the server has not heard
                    // that its connection went): ended, it commits or rolls
                    // back for good. Only the session that still holds this
                    // very transaction is ended.
                    ended = true;
                    const char* which[] = {pidText.constData(), xidText.constData()};
                    PQclear(PQexecParams(pg,
                                         "SELECT pg_terminate_backend(pid, 3000) FROM "
                                         "pg_stat_activity WHERE pid = $1::int AND "
                                         "backend_xid::text = ($2::bigint % 4294967296)::text",
                                         2, nullptr, which, nullptr, nullptr, 0));
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            PQfinish(pg);
            return FailureKind::CommitUnknown;
        }
        PQfinish(pg);
        if (Clock::now() + std::chrono::milliseconds(300) > deadline)
            return FailureKind::CommitUnknown;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

void ServerEngine::awaitAnswer() {
    using Clock = std::chrono::steady_clock;
    if (!m_pg) return;
    const int socket = PQsocket(m_pg);
    // Most answers come within milliseconds: the engine waits a little itself.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(slowAnswerAfter());
    for (;;) {
        if (PQconsumeInput(m_pg) == 0 || !PQisBusy(m_pg)) return;  // PQgetResult tells the error
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        readable(socket, int(left));
    }
    // A slow answer on the windows' thread (another computer holds the row):
    // the windows are served meanwhile, with 取消, and nothing else uses the
    // connection. Elsewhere PQgetResult waits, as a worker's own dialog shows.
    const SlowAnswerWait& wait = slowAnswerWait();
    if (!wait || !mayAsk() || m_awaiting) return;
    for (;;) {
        bool asked = false;
        bool answered;
        m_awaiting = true;
        try {
            answered = wait([socket](int milliseconds) { return readable(socket, milliseconds); },
                            [this, &asked] {
                                asked = true;
                                if (m_canceller) m_canceller->cancel();
                            });
        } catch (...) {
            m_awaiting = false;
            throw;
        }
        m_awaiting = false;
        // The request was for this statement only.
        if (m_canceller) m_canceller->clear();
        m_stopAsked = m_stopAsked || asked;
        if (!answered) {
            // Asked to stop, and the server did not answer even that: the
            // connection is given up (the server rolls back what it had).
            close();
            m_lost = true;
            throw Error(QStringLiteral("与%1的连接没有回应，这次操作没有完成，也没有写入任何内容。"
                                       "请检查网络和数据库服务器，然后再试一次。")
                            .arg(describe(m_uri)));
        }
        if (PQconsumeInput(m_pg) == 0 || !PQisBusy(m_pg)) return;
    }
}

PGresult* ServerEngine::lastResult() {
    // As PQexec: the last result, or the first that leaves no more to come.
    PGresult* last = nullptr;
    for (;;) {
        awaitAnswer();
        PGresult* r = PQgetResult(m_pg);
        if (!r) break;
        PQclear(last);
        last = r;
        const ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_COPY_IN || s == PGRES_COPY_OUT || s == PGRES_COPY_BOTH ||
            PQstatus(m_pg) == CONNECTION_BAD)
            break;
    }
    return last;
}

PGresult* ServerEngine::execWaiting(const std::function<int()>& send) {
    m_stopAsked = false;
    if (send() != 1) return nullptr;
    PGresult* r = lastResult();
    refuseWhenStopAsked(r);
    return r;
}

void ServerEngine::refuseWhenStopAsked(PGresult* done) {
    if (!std::exchange(m_stopAsked, false) || !m_pg || PQstatus(m_pg) == CONNECTION_BAD) return;
    const ExecStatusType s = PQresultStatus(done);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && s != PGRES_EMPTY_QUERY) {
        // The statement the user stopped: said as such, with the server's words.
        const QString text = QString::fromUtf8(PQresultErrorMessage(done)).trimmed();
        PQclear(done);
        throw Error(QString::fromUtf8(kStopped) + u'\n' + text);
    }
    // It ended well after all, but the user asked to stop: inside a
    // transaction it goes no further (the caller rolls back). A commit that
    // went through is kept, and said so.
    if (PQtransactionStatus(m_pg) != PQTRANS_INTRANS) return;
    PQclear(done);
    throw Error(QString::fromUtf8(kStopped));
}

void ServerEngine::sendPendingBegin() {
    if (!m_beginPending) return;
    m_beginPending = false;
    beginNow();
}

int ServerEngine::exec(const QString& sql) {
    if (!m_pg) throw Error(QStringLiteral("数据库服务器的连接已关闭"));
    m_autocommitWrite = false;
    const QByteArray text = sql.toUtf8();
    const QByteArray verb = text.trimmed().toUpper();
    if (verb == "ROLLBACK")
        m_commitPending = m_committed = false;
    else
        refuseWhenCancelled();
    if (m_beginPending) {
        m_beginPending = false;
        if (verb == "COMMIT" || verb == "ROLLBACK") {
            m_xid = 0;
            return 0;
        }
        beginNow();
    }
    if (verb.startsWith("BEGIN")) m_xid = 0;
    PGresult* r = execWaiting([&] { return PQsendQuery(m_pg, text.constData()); });
    const ExecStatusType status = PQresultStatus(r);
    const bool ok =
        status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
    if (!ok && verb == "COMMIT" && m_xid != 0 && PQstatus(m_pg) == CONNECTION_BAD) {
        PQclear(r);
        failAtCommit(QString::fromUtf8(PQerrorMessage(m_pg)).trimmed());
    }
    if (verb == "COMMIT" || verb == "ROLLBACK") m_xid = 0;
    if (!ok) failWith(r);
    const char* tuples = PQcmdTuples(r);
    const int changed = tuples && *tuples ? std::atoi(tuples) : 0;
    PQclear(r);
    return changed;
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
    refuseWhenCancelled();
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
        // A restore sets lantong.bulk and records one row for the whole
        // table. The record of deleted keys is written with the owner's
        // rights, so a till login may read it but not write it, and the
        // setting counts only for a login that has the owner's rights.
        out.append(
            {Kind::Function, QStringLiteral("lantong_forget()"),
             QStringLiteral(
                 "CREATE FUNCTION lantong_forget() RETURNS trigger LANGUAGE plpgsql "
                 "SECURITY DEFINER SET search_path = public, pg_temp AS $$ "
                 "BEGIN IF coalesce(current_setting('lantong.bulk', true), '') <> 'on' OR "
                 "NOT pg_has_role(session_user, current_user, 'MEMBER') THEN "
                 "INSERT INTO %1 VALUES (TG_TABLE_NAME, (to_jsonb(OLD) ->> TG_ARGV[0])::bigint, "
                 "nextval('%2')); END IF; RETURN NULL; END $$")
                 .arg(Statement::deletedTable(), Statement::changeSequence())});
        // A till's start forgets the deleted keys older than the last
        // `kept` change numbers; only the owner may keep fewer than a
        // start keeps, since a till that missed them reads its tables whole.
        out.append(
            {Kind::Function, QStringLiteral("lantong_prune(bigint)"),
             QStringLiteral(
                 "CREATE FUNCTION lantong_prune(kept bigint) RETURNS boolean LANGUAGE plpgsql "
                 "SECURITY DEFINER SET search_path = public, pg_temp AS $$ "
                 "DECLARE upto bigint; BEGIN "
                 "IF kept < %3 AND NOT pg_has_role(session_user, current_user, 'MEMBER') THEN "
                 "RAISE EXCEPTION 'only the ledger''s owner may keep fewer than %3 changes' "
                 "USING ERRCODE = '42501'; END IF; "
                 "SELECT last_value - kept INTO upto FROM %2; "
                 "IF NOT EXISTS (SELECT 1 FROM %1 WHERE \"key\" IS NOT NULL AND %4 <= upto) "
                 "THEN RETURN false; END IF; "
                 "DELETE FROM %1 WHERE %4 <= upto; "
                 "INSERT INTO %1 VALUES ('*', NULL, upto); RETURN true; END $$")
                 .arg(Statement::deletedTable(), Statement::changeSequence())
                 .arg(ServerLedger::kKeptChanges)
                 .arg(number)});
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
        QByteArray state;
        while (PGresult* r = PQgetResult(pg)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && error.isEmpty()) {
                error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
                state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            }
            PQclear(r);
        }
        if (!error.isEmpty() || PQstatus(pg) == CONNECTION_BAD) m_engine.fail(error, state);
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
    refuseWhenCancelled();
    sendPendingBegin();
    QStringList names;
    for (const ColumnDef& c : columns) names << Statement::quoted(c.name);
    const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN (FORMAT binary)")
                            .arg(Statement::quoted(table.name), names.join(u','));
    PGresult* r = PQexec(m_pg, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) failWith(r);
    PQclear(r);
    return std::make_unique<CopyWriter>(*this, columns);
}

std::unique_ptr<Engine> makeServerEngine() {
    return std::make_unique<ServerEngine>();
}

}  // namespace store
