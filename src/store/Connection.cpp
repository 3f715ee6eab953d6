#include "Connection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <cerrno>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "Failure.h"
#include "Statement.h"
#include "StoreError.h"
#include "TextCopy.h"

namespace store {
namespace {

const char* const kPassword = "315846092733";
const int kSaltSize = 16;
const int kKeySize = 32;
const int kKdfIterations = 64000;  // SQLCipher 3's default

// SQLCipher derives the page key from the password and the file's salt with
// 64,000 rounds of PBKDF2; every reload opens a new connection, so derive it
// once per salt and hand later connections the raw key.
QByteArray rawKeyPragma(const QByteArray& salt, const QByteArray& password) {
    static QMutex mutex;
    static QHash<QByteArray, QByteArray> cache;
    QMutexLocker lock(&mutex);
    const QByteArray id = salt + '\0' + password;
    auto it = cache.find(id);
    if (it != cache.end()) return *it;
    unsigned char key[kKeySize];
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), password.size(),
                           reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(),
                           kKdfIterations, kKeySize, key);
    QByteArray pragma = "PRAGMA key = \"x'" +
                        QByteArray(reinterpret_cast<const char*>(key), kKeySize).toHex() +
                        salt.toHex() + "'\"";
    cache.insert(id, pragma);
    return pragma;
}

// The rows changed or deleted per table, by every connection of the process
// (additions are not counted): what tells a reader that the rows it kept may
// have changed where it would not look again.
std::mutex rewritesMutex;
std::unordered_map<std::string, std::uint64_t> rewritesByTable;

void noteRowWritten(void*, int operation, const char*, const char* table, sqlite3_int64) {
    if (operation == SQLITE_INSERT) return;
    const std::lock_guard lock(rewritesMutex);
    ++rewritesByTable[table];
}

std::uint64_t rewritesOf(const QString& table) {
    const std::lock_guard lock(rewritesMutex);
    const auto it = rewritesByTable.find(table.toStdString());
    return it == rewritesByTable.end() ? 0 : it->second;
}

// A value in double quotes may hold ";" (a folder name can); a quote inside
// is doubled.
QString quotedValue(const QString& value) {
    if (!value.contains(u';') && !value.startsWith(u'"') && !value.startsWith(u'\'')) return value;
    QString out = value;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString settingOf(const QString& s, const QString& name) {
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const int semi = int(s.indexOf(u';', i));
        const int eq = int(s.indexOf(u'=', i));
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

void execOrThrow(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw Error(msg);
    }
}

// The transaction statements run at every sale and edit: kept prepared.
void stepOrThrow(Connection& c, const QString& sql) {
    const Connection::Cached st(c, sql);
    if (sqlite3_step(st.stmt()) != SQLITE_DONE) throw Error(engineFailure(c.handle()));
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

std::vector<Connection*> Connection::openConnections() {
    QMutexLocker lock(&registryMutex());
    std::vector<Connection*> open;
    for (Connection* c : registry())
        if (c->isOpen()) open.push_back(c);
    return open;
}

Connection::Connection()
    : m_connectionString(
          QStringLiteral(
              "Provider=SQLCipher;User ID=Admin;Data Source=data.mdb;Mode=Share Deny None;"
              "Persist Security Info=False;Database Password=%1")
              .arg(QLatin1String(kPassword))) {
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

QString Connection::runtimeConnectionString(const QString& workingDirectory) {
    QString dir = QDir::cleanPath(workingDirectory);
    if (dir.endsWith(u'/') && dir.size() > 1) dir.chop(1);
    const QString sep = dir.endsWith(u'/') ? QString() : QStringLiteral("/");
    return connectionStringFor(dir + sep + QStringLiteral("data.mdb"));
}

QString Connection::connectionStringFor(const QString& filePath) {
    return QStringLiteral("Provider=SQLCipher;Database Password=\"") + databasePassword() +
           QStringLiteral("\";Data Source=") + quotedValue(filePath) +
           QStringLiteral(";Persist Security Info=True");
}

QString Connection::currentConnectionString() {
    return runtimeConnectionString(QDir::currentPath());
}

QString Connection::dataSource(const QString& s) {
    return settingOf(s, QStringLiteral("Data Source"));
}
QString Connection::password(const QString& s) {
    return settingOf(s, QStringLiteral("Database Password"));
}

void Connection::setConnectionString(const QString& s) {
    m_connectionString = s;
}

// The user's first line of a failed open, before the engine's own text:
// what went wrong with which file, and what to do about it.
QString Connection::openFailure(int engineCode, int systemError) const {
    const QFileInfo file(m_filePath);
    const FailureKind kind = classifyEngineFailure(engineCode, systemError, m_filePath);
    switch (kind) {
        case FailureKind::NotOurs:
            return QStringLiteral(
                       "“%1”不是本程序的数据文件，或者已经损坏。请从备份恢复这个文件，"
                       "或者换上本程序的数据文件。")
                .arg(QDir::toNativeSeparators(m_filePath));
        case FailureKind::Missing:
            return QStringLiteral(
                       "没有找到数据文件 %1（在文件夹“%2”中查找）。请把本程序的数据文件"
                       "放到这个文件夹中，或者从备份恢复。")
                .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
        case FailureKind::Other:
            return QStringLiteral("无法打开数据文件“%1”。请检查它是不是一个可以读写的文件。")
                .arg(QDir::toNativeSeparators(m_filePath));
        default:
            return failureLine(kind, m_filePath);
    }
}

namespace {

// The file on disk a path names now: device and inode, zeros when missing.
std::pair<std::uint64_t, std::uint64_t> fileIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, 0};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

}  // namespace

void Connection::open() {
    if (m_db) return;
    const QString source = dataSource(m_connectionString);
    m_filePath = QFileInfo(source).absoluteFilePath();
    const QString cannotOpen = QStringLiteral("Could not open database file '%1'").arg(m_filePath);
    const auto fail = [&](int engineCode, const QString& engineText, int systemError = 0) {
        const FailureKind kind = classifyEngineFailure(engineCode, systemError, m_filePath);
        throw Error(openFailure(engineCode, systemError) + u'\n' + cannotOpen +
                        QStringLiteral(": ") +
                        engineCause(engineText, systemError, kind, m_filePath),
                    kind);
    };

    // The program never creates the file: a missing one is an error.
    QByteArray salt(kSaltSize, '\0');
    {
        if (!QFileInfo(m_filePath).isFile())
            fail(SQLITE_CANTOPEN, QStringLiteral("unable to open database file"));
        // By hand, to keep the system's reason for a refusal.
        const int fd = ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) fail(SQLITE_CANTOPEN, QStringLiteral("unable to open database file"), errno);
        ssize_t got = 0;
        while (got < kSaltSize) {
            const ssize_t n = ::read(fd, salt.data() + got, std::size_t(kSaltSize - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        ::close(fd);
        salt.truncate(int(got));
    }
    if (salt.size() < kSaltSize)
        fail(SQLITE_NOTADB, QStringLiteral("file is encrypted or is not a database"));

    sqlite3* db = nullptr;
    // A connection is only ever used by the thread of its window: spare the
    // engine's lock around every call.
    int rc = sqlite3_open_v2(m_filePath.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    m_db = db;
    if (rc != SQLITE_OK) {
        const QString engineText = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        const int systemError = db ? sqlite3_system_errno(db) : 0;
        close();
        fail(rc, engineText, systemError);
    }
    // Before the first statement: the key check already reads the file, and
    // another copy of the program may be writing it just then.
    sqlite3_busy_timeout(m_db, 10000);

    const QByteArray pragma = rawKeyPragma(salt, password(m_connectionString).toUtf8());
    m_keyPragma = pragma;
    try {
        execOrThrow(m_db, pragma.constData());
        execOrThrow(m_db, "PRAGMA cipher_page_size = 4096");
        // A wrong key only shows at the first read.
        execOrThrow(m_db, "select count(*) from sqlite_master");
    } catch (const Error& e) {
        const int code = sqlite3_extended_errcode(m_db);
        const int systemError = sqlite3_system_errno(m_db);
        close();
        fail(code, e.message(), systemError);
    }
    registerTextCopy(m_db);
    sqlite3_update_hook(m_db, noteRowWritten, nullptr);
    std::tie(m_fileDevice, m_fileInode) = fileIdentity(m_filePath);
    ++m_opening;
}

void Connection::interrupt() {
    if (m_db) sqlite3_interrupt(m_db);
    if (m_reader) sqlite3_interrupt(m_reader);
}

bool Connection::isReadOnly() const {
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

Connection::Mark Connection::mark() const {
    if (!m_db) return {};
    Mark m;
    m.opening = m_opening;
    m.ownChanges = sqlite3_total_changes(m_db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        m.dataVersion = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return m;
}

Connection::TableStand Connection::standOf(const QString& table) {
    TableStand stand;
    stand.rewrites = rewritesOf(table);
    const Cached highest(*this, Statement::highestKeySql(table));
    const int rc = sqlite3_step(highest.stmt());
    if (rc != SQLITE_ROW) throw Error(QString::fromUtf8(sqlite3_errmsg(m_db)));
    stand.highestKey = sqlite3_column_int64(highest.stmt(), 0);
    stand.opening = m_opening;
    return stand;
}

bool Connection::onlyAddedSince(const QString& table, const TableStand& stand) {
    if (!m_db || stand.opening != m_opening || stand.rewrites != rewritesOf(table)) return false;
    const TableStand now = standOf(table);
    return now.rewrites == stand.rewrites && now.highestKey >= stand.highestKey;
}

bool Connection::opensSameFile(const QString& connectionString) const {
    if (!m_db || m_undo || password(connectionString) != password(m_connectionString)) return false;
    const QString path = QFileInfo(dataSource(connectionString)).absoluteFilePath();
    if (path != m_filePath) return false;
    const auto [device, inode] = fileIdentity(path);
    return inode != 0 && device == m_fileDevice && inode == m_fileInode;
}

Connection::Cached::Cached(Connection& connection, const QString& sql)
    : m_connection(connection), m_sql(sql) {
    connection.open();
    m_opening = connection.m_opening;
    // Taken out while held, so that nobody else steps it meanwhile.
    m_stmt = connection.m_cached.take(sql);
    if (!m_stmt &&
        sqlite3_prepare16_v2(connection.m_db, sql.utf16(), -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        throw Error(QString::fromUtf8(sqlite3_errmsg(connection.m_db)));
    }
}

Connection::Cached::~Cached() {
    // A statement of an earlier opening, or a second one of the same SQL,
    // is not kept.
    if (m_connection.m_db && m_connection.m_opening == m_opening &&
        !m_connection.m_cached.contains(m_sql)) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_connection.m_cached.insert(m_sql, m_stmt);
    } else {
        sqlite3_finalize(m_stmt);
    }
}

void Connection::close() {
    for (sqlite3_stmt* st : std::as_const(m_cached)) sqlite3_finalize(st);
    m_cached.clear();
    if (m_reader) sqlite3_close_v2(m_reader);
    m_reader = nullptr;
    if (!m_db) return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3* Connection::secondReader() {
    if (!m_db || m_reader) return m_reader;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_filePath.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        try {
            execOrThrow(db, m_keyPragma.constData());
            execOrThrow(db, "PRAGMA cipher_page_size = 4096");
            // It only ever reads each page once, in order: a few pages of cache do.
            execOrThrow(db, "PRAGMA cache_size = 16");
            registerTextCopy(db);
            m_reader = db;
            return m_reader;
        } catch (const Error&) {
        }
    }
    sqlite3_close_v2(db);
    return nullptr;
}

int Connection::exec(const QString& sql) {
    open();
    execOrThrow(m_db, sql.toUtf8().constData());
    return sqlite3_changes(m_db);
}

void Connection::addUndo(std::function<void()> undo) {
    if (m_undo) m_undo->push_back(std::move(undo));
}

Connection::Transaction::Transaction(Connection& c) : m_c(c) {
    if (c.m_undo) throw Error(QStringLiteral("A transaction is already running"));
    c.open();
    stepOrThrow(c, QStringLiteral("BEGIN IMMEDIATE"));
    c.m_undo = new std::vector<std::function<void()>>;
}

void Connection::Transaction::commit() {
    stepOrThrow(m_c, QStringLiteral("COMMIT"));
    delete m_c.m_undo;
    m_c.m_undo = nullptr;
    m_done = true;
}

Connection::Transaction::~Transaction() {
    if (m_done) return;
    auto* undo = m_c.m_undo;
    m_c.m_undo = nullptr;
    if (m_c.m_db) sqlite3_exec(m_c.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (undo) {
        for (auto it = undo->rbegin(); it != undo->rend(); ++it) (*it)();
        delete undo;
    }
}

void Connection::createFile(const QString& path) {
    if (QFileInfo::exists(path)) throw Error(QStringLiteral("'%1' already exists").arg(path));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw Error(QStringLiteral("Could not create '%1': %2").arg(path, msg));
    }
    try {
        const QByteArray key = "PRAGMA key = '" + QByteArray(kPassword) + "'";
        execOrThrow(db, key.constData());
        execOrThrow(db, "PRAGMA cipher_page_size = 4096");
        // Texts are read back as UTF-16 into the snapshots: store them so.
        execOrThrow(db, "PRAGMA encoding = 'UTF-16le'");
        execOrThrow(db, "PRAGMA user_version = 1");
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(path);
        throw;
    }
    sqlite3_close(db);
}

}  // namespace store
