#include "FileEngine.h"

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
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "Failure.h"
#include "StoreError.h"
#include "TextCopy.h"

namespace store {
namespace {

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

// How long a statement waits for another connection's lock on the file.
constexpr int kLockWait = 10000;
int waitForLock(void* canceller, int count);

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

void execOrThrow(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw Error(msg, engineFailureKind(db));
    }
}

// A failure the user can do something about (full disk, read-only folder,
// lock) gets its Chinese first line; any other is the engine's own words.
QString engineMessage(sqlite3* db) {
    return engineFailure(db);
}

// The file on disk a path names now: device and inode, zeros when missing.
std::pair<std::uint64_t, std::uint64_t> fileIdentity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {0, 0};
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

class FileQuery final : public Query {
public:
    FileQuery(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~FileQuery() override { sqlite3_finalize(m_stmt); }
    sqlite3_stmt* stmt() const { return m_stmt; }

    void bindText(int i, const QString& v) override {
        sqlite3_bind_text16(m_stmt, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
    }
    void bindNumber(int i, double v) override { sqlite3_bind_double(m_stmt, i, v); }
    void bindKey(int i, qint64 v) override { sqlite3_bind_int64(m_stmt, i, v); }
    void bindNull(int i) override { sqlite3_bind_null(m_stmt, i); }
    bool step() override {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw Error(engineMessage(m_db));
    }
    void reset() override {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    int columnCount() override { return sqlite3_column_count(m_stmt); }
    QString columnName(int c) override {
        return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(m_stmt, c)));
    }
    bool isNull(int c) override { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
    double number(int c) override { return sqlite3_column_double(m_stmt, c); }
    qint64 key(int c) override { return sqlite3_column_int64(m_stmt, c); }
    QString text(int c) override {
        const void* t = sqlite3_column_text16(m_stmt, c);
        return t ? QString::fromUtf16(static_cast<const char16_t*>(t),
                                      sqlite3_column_bytes16(m_stmt, c) / 2)
                 : QString();
    }
    qint64 changes() override { return sqlite3_changes(m_db); }
    qint64 insertedKey() override { return sqlite3_last_insert_rowid(m_db); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};

// Finalizes a prepared statement on every path.
struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    ~Prepared() { sqlite3_finalize(stmt); }
};

void prepareRaw(sqlite3* db, const QString& sql, Prepared& p) {
    if (sqlite3_prepare16_v2(db, sql.utf16(), -1, &p.stmt, nullptr) != SQLITE_OK)
        throw Error(engineMessage(db));
}

// A table whose rowids spread over fewer than this is read in one pass.
constexpr qint64 kPartsFrom = 50000;

// The rowid that splits `table`'s rows into two halves, when it is large
// enough to gain from reading them at once.
std::optional<qint64> middleRowid(sqlite3* db, const QString& table) {
    Prepared p;
    prepareRaw(db, Statement::rowidRangeSql(table), p);
    if (sqlite3_step(p.stmt) != SQLITE_ROW || sqlite3_column_type(p.stmt, 0) == SQLITE_NULL)
        return std::nullopt;
    const qint64 low = sqlite3_column_int64(p.stmt, 0);
    const qint64 high = sqlite3_column_int64(p.stmt, 1);
    if (high / 2 - low / 2 < kPartsFrom / 2) return std::nullopt;
    return low / 2 + high / 2;
}

}  // namespace

FileEngine::~FileEngine() {
    close();
}

sqlite3_stmt* FileEngine::statementOf(Query& query) {
    return static_cast<FileQuery&>(query).stmt();
}

// The user's first line of a failed open, before the engine's own text:
// what went wrong with which file, and what to do about it.
QString FileEngine::openFailure(int engineCode, int systemError) const {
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
            if (file.exists() && !file.isFile())
                return QStringLiteral(
                           "“%1”不是文件（是文件夹、管道或设备），不能作为数据文件打开。"
                           "请把本程序的数据文件放在这里，或者从备份恢复。")
                    .arg(QDir::toNativeSeparators(m_filePath));
            return QStringLiteral("无法打开数据文件“%1”。请检查它是不是一个可以读写的文件。")
                .arg(QDir::toNativeSeparators(m_filePath));
        default:
            return failureLine(kind, m_filePath);
    }
}

void FileEngine::open(const QString& connectionString) {
    if (m_db) return;
    const QString source = Connection::dataSource(connectionString);
    m_filePath = QFileInfo(source).absoluteFilePath();
    const QString cannotOpen = QStringLiteral("Could not open database file '%1'").arg(m_filePath);
    const auto fail = [&](int engineCode, const QString& engineText, int systemError = 0) {
        const FailureKind kind = classifyEngineFailure(engineCode, systemError, m_filePath);
        // The engine's words on damage tell a shop nothing more.
        if (kind == FailureKind::Damaged) throw Error(openFailure(engineCode, systemError), kind);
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
    sqlite3_busy_handler(m_db, waitForLock, m_canceller.get());

    const QByteArray pragma = rawKeyPragma(salt, Connection::password(connectionString).toUtf8());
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
    attachCanceller();
    std::tie(m_fileDevice, m_fileInode) = fileIdentity(m_filePath);
}

std::uint64_t FileEngine::rewritesOf(const QString& table) {
    const std::lock_guard lock(rewritesMutex);
    const auto it = rewritesByTable.find(table.toStdString());
    return it == rewritesByTable.end() ? 0 : it->second;
}

namespace {

// A statement running when a stop is requested, or started after it, ends
// as interrupted.
int stopWhenRequested(void* canceller) {
    return static_cast<const Canceller*>(canceller)->requested() ? 1 : 0;
}

// Waits for another connection's lock up to ten seconds, in the steps
// sqlite3_busy_timeout() takes, unless a stop is requested meanwhile: 取消
// ends a wait for a lock too.
int waitForLock(void* canceller, int count) {
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int steps = int(std::size(delays));
    int prior = 0;
    for (int i = 0; i < std::min(count, steps); ++i) prior += delays[i];
    if (count > steps) prior += (count - steps) * delays[steps - 1];
    const int delay = delays[std::min(count, steps - 1)];
    if (prior >= kLockWait) return 0;
    if (canceller && static_cast<const Canceller*>(canceller)->requested()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delay, kLockWait - prior)));
    return 1;
}

}  // namespace

void FileEngine::attachCanceller() {
    for (sqlite3* db : {m_db, m_reader})
        if (db) sqlite3_busy_handler(db, waitForLock, m_canceller.get());
    if (!m_canceller) return;
    for (sqlite3* db : {m_db, m_reader})
        if (db) sqlite3_progress_handler(db, 1000, stopWhenRequested, m_canceller.get());
    m_canceller->attach([db = m_db, reader = m_reader] {
        if (db) sqlite3_interrupt(db);
        if (reader) sqlite3_interrupt(reader);
    });
}

bool FileEngine::isReadOnly() const {
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

Connection::Mark FileEngine::mark() {
    Connection::Mark m;
    if (!m_db) return m;
    m.ownChanges = sqlite3_total_changes(m_db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        m.dataVersion = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return m;
}

bool FileEngine::opensSame(const QString& connectionString) const {
    if (!m_db) return false;
    const QString path = QFileInfo(Connection::dataSource(connectionString)).absoluteFilePath();
    if (path != m_filePath) return false;
    const auto [device, inode] = fileIdentity(path);
    return inode != 0 && device == m_fileDevice && inode == m_fileInode;
}

std::unique_ptr<Query> FileEngine::prepare(const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare16_v2(m_db, sql.utf16(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw Error(engineMessage(m_db));
    }
    return std::make_unique<FileQuery>(m_db, stmt);
}

int FileEngine::exec(const QString& sql) {
    // Told as a statement's failure is: the kind's first line where it has one.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error(engineMessage(m_db), engineFailureKind(m_db));
    return sqlite3_changes(m_db);
}

void FileEngine::close() {
    // No stop request reaches a handle being closed.
    if (m_canceller && m_db) m_canceller->detach();
    if (m_reader) sqlite3_close_v2(m_reader);
    m_reader = nullptr;
    if (!m_db) return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

sqlite3* FileEngine::secondReader() {
    if (!m_db || m_reader) return m_reader;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_filePath.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(db, waitForLock, m_canceller.get());
        try {
            execOrThrow(db, m_keyPragma.constData());
            execOrThrow(db, "PRAGMA cipher_page_size = 4096");
            // It only ever reads each page once, in order: a few pages of cache do.
            execOrThrow(db, "PRAGMA cache_size = 16");
            registerTextCopy(db);
            m_reader = db;
            attachCanceller();
            return m_reader;
        } catch (const Error&) {
        }
    }
    sqlite3_close_v2(db);
    return nullptr;
}

// A large table is read by two cores in about half the time: the rows up to
// its middle rowid through the connection, the others through its second
// handle. Both parts must show the same state of the file: when another
// connection committed meanwhile (the data version tells), or the parts
// could not be read, the rows are read again in one pass.
RowStore FileEngine::readRows(Connection& conn, const Statement& statement, Query& whole,
                              const std::vector<ColumnDef>& columns, RowStore spare) {
    const QString lower = statement.partSql(false);
    if (!lower.isEmpty() && !conn.inTransaction() && std::thread::hardware_concurrency() > 1) {
        try {
            const Connection::Mark before = conn.mark();
            const std::optional<qint64> middle = middleRowid(m_db, statement.tableName());
            sqlite3* second = middle ? secondReader() : nullptr;
            if (second) {
                Prepared low, high;
                prepareRaw(m_db, lower, low);
                prepareRaw(second, statement.partSql(true), high);
                const int bound = int(statement.parameters().size()) + 1;
                for (sqlite3_stmt* st : {low.stmt, high.stmt}) {
                    for (int i = 0; i < statement.parameters().size(); ++i) {
                        const QString value = wellFormedText(statement.parameters()[i]);
                        sqlite3_bind_text16(st, i + 1, value.utf16(), int(value.size() * 2),
                                            SQLITE_TRANSIENT);
                    }
                    sqlite3_bind_int64(st, bound, *middle);
                }
                RowStore rows =
                    RowStore::read({low.stmt, high.stmt}, columns, true, std::move(spare));
                if (conn.mark() == before) return rows;
                spare = std::move(rows);
            }
        } catch (const Error&) {
            // The pass below reads what there is, or says what is wrong.
        } catch (const std::system_error&) {
            // No second thread or handle under the limits set: one pass.
        } catch (const std::bad_alloc&) {
            spare = RowStore();
        }
    }
    try {
        return RowStore::read({statementOf(whole)}, columns, statement.keyed(), std::move(spare));
    } catch (const std::bad_alloc&) {
        throw Error(
            QStringLiteral("内存不足，无法读入全部记录，本次操作未完成。请关闭其他程序后再试。\n"
                           "out of memory"));
    }
}

namespace {

class FileBulkWriter final : public BulkWriter {
public:
    explicit FileBulkWriter(std::unique_ptr<Query> query) : m_query(std::move(query)) {}
    void setText(int i, const QString& v) override { m_query->bindText(i + 1, v); }
    void setNumber(int i, double v) override { m_query->bindNumber(i + 1, v); }
    void setKey(int i, qint64 v) override { m_query->bindKey(i + 1, v); }
    void setNull(int i) override { m_query->bindNull(i + 1); }
    void insert() override {
        try {
            m_query->step();
        } catch (...) {
            m_query->reset();
            throw;
        }
        m_query->reset();
    }
    void finish() override {}

private:
    std::unique_ptr<Query> m_query;
};

}  // namespace

std::unique_ptr<BulkWriter> FileEngine::bulkWriter(const TableDef& table,
                                                   const QList<ColumnDef>& columns) {
    QStringList names, marks;
    for (const ColumnDef& c : columns) {
        names << Statement::quoted(c.name);
        marks << QStringLiteral("?");
    }
    return std::make_unique<FileBulkWriter>(
        prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                    .arg(Statement::quoted(table.name), names.join(u','), marks.join(u','))));
}

std::unique_ptr<Engine> makeFileEngine() {
    return std::make_unique<FileEngine>();
}

}  // namespace store
