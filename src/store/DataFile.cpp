#include "DataFile.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Connection.h"
#include "Engine.h"
#include "Failure.h"
#include "ReplacingFile.h"
#include "Schema.h"
#include "ServerLedger.h"
#include "StoreError.h"

namespace store::DataFile {
namespace {

const qint64 kChunk = 1 << 20;

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Runs a statement and returns the first column of every row as text.
QStringList column(Connection& c, const QString& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare16_v2(c.handle(), sql.utf16(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw Error(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    }
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const void* t = sqlite3_column_text16(st, 0);
        out << (t ? QString::fromUtf16(static_cast<const char16_t*>(t)) : QString());
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Error(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    return out;
}

// Whether no other connection of this process is inside a transaction: only
// then may a second handle of the file be opened and closed, since closing
// it drops the locks of the whole process on the file.
bool othersIdle(const Connection& self) {
    for (Connection* other : Connection::openConnections())
        if (other != &self && other->handle() && !sqlite3_get_autocommit(other->handle()))
            return false;
    return true;
}

QStringList columnNames(Connection& c, const QString& table) {
    Engine& engine = c.engine();
    const bool server = engine.dialect() == Dialect::Server;
    const auto q = engine.prepare(
        server ? QStringLiteral("select column_name from information_schema.columns where "
                                "table_schema = current_schema() and table_name = ? "
                                "order by ordinal_position")
               : QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    if (server) q->bindText(1, table);
    QStringList out;
    const int at = server ? 0 : 1;
    while (q->step()) out << q->text(at);
    return out;
}

// A failed write of `target` as a backup or restore tells it: the kind's
// line where it has one, above the system's words.
Error reworded(const Error& e, const QString& target) {
    const int error = e.systemError();
    if (error == 0) return e;
    const QString path = QFileInfo::exists(target) ? target : QFileInfo(target).absolutePath();
    const FailureKind kind = classifySystemFailure(error, path);
    const QString line = failureLine(kind, path);
    if (line.isEmpty()) return e;
    return Error(line + u'\n' + systemText(error), kind, error);
}

void openKeyed(Connection& c, const QString& path) {
    c.setConnectionString(Connection::connectionStringFor(path));
    c.open();
}

}  // namespace

namespace {
void copyOut(Connection& c, const QString& database, const QString& target, int& sourceFd);
}  // namespace

QString backupNameFor(const QString& chosen) {
    return chosen + QStringLiteral(".bak");
}

bool sameFile(const QString& a, const QString& b) {
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuseDataFileAsOutput(const QString& output, const QString& database) {
    if (sameFile(output, database))
        throw Error(QStringLiteral("“%1”就是正在使用的数据文件，不能写到它上面，请另选一个文件名。")
                        .arg(shown(output)));
}

namespace {

// On a server a column of another type would pass every read as text and
// be summed or compared as text: each column's type is checked too.
QString wrongServerType(Connection& c, const TableDef& table) {
    const auto q = c.engine().prepare(
        QStringLiteral("select column_name, data_type, character_maximum_length from "
                       "information_schema.columns where table_schema = current_schema() and "
                       "table_name = ?"));
    q->bindText(1, table.name);
    while (q->step()) {
        const ColumnDef* col = table.column(q->text(0));
        if (!col) continue;
        const QString type = q->text(1);
        QString wanted;
        bool right = false;
        switch (col->type) {
            case ColumnType::AutoNumber:
                wanted = QStringLiteral("integer");
                right = type == QLatin1String("integer") || type == QLatin1String("bigint");
                break;
            case ColumnType::Float:
                wanted = QStringLiteral("double precision");
                right = type == wanted;
                break;
            case ColumnType::Text:
                wanted = QStringLiteral("character varying(%1)").arg(col->size);
                // A longer one holds every text the program writes.
                right = type == QLatin1String("character varying") &&
                        (q->isNull(2) || q->key(2) >= col->size);
                break;
        }
        if (!right)
            return QStringLiteral("数据表“%1”的列“%2”的类型是 %3，应该是 %4")
                .arg(table.name, col->name, type, wanted);
    }
    return {};
}

}  // namespace

QString missingSchemaPart(Connection& c) {
    const bool server = c.engine().dialect() == Dialect::Server;
    for (const TableDef& table : schema()) {
        const QStringList present = columnNames(c, table.name);
        if (present.isEmpty()) return QStringLiteral("没有数据表“%1”").arg(table.name);
        for (const ColumnDef& col : table.columns)
            if (!present.contains(col.name, Qt::CaseInsensitive))
                return QStringLiteral("数据表“%1”没有列“%2”").arg(table.name, col.name);
        if (server)
            if (QString wrong = wrongServerType(c, table); !wrong.isEmpty()) return wrong;
    }
    return {};
}

void backup(const QString& database, const QString& target) {
    if (Connection::namesServer(database)) return ServerLedger::backup(database, target);
    if (sameFile(database, target))
        throw Error(QStringLiteral("备份文件不能是数据文件“%1”本身，请另选一个文件名。")
                        .arg(shown(database)));
    // Destroyed last: closing a second handle of the file drops every lock
    // this process holds on it, so it closes only after the read ends.
    struct Source {
        int fd = -1;
        ~Source() {
            if (fd >= 0) ::close(fd);
        }
    } source;
    Connection c;
    openKeyed(c, database);
    // Reading under a transaction takes a shared lock: writers of other
    // connections wait, and a journal left by a broken write is played back
    // before the first read.
    c.exec(QStringLiteral("BEGIN"));
    c.exec(QStringLiteral("select count(*) from sqlite_master"));
    struct EndRead {
        Connection& c;
        ~EndRead() { sqlite3_exec(c.handle(), "COMMIT", nullptr, nullptr, nullptr); }
    } endRead{c};

    try {
        copyOut(c, database, target, source.fd);
    } catch (const Error& e) {
        throw reworded(e, target);
    }
}

namespace {

void copyOut(Connection& c, const QString& database, const QString& target, int& sourceFd) {
    ReplacingFile out(target, database);
    if (othersIdle(c)) {
        // A handle of our own lets the kernel copy.
        sourceFd = ::open(QFile::encodeName(c.filePath()).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info;
        if (sourceFd < 0 || ::fstat(sourceFd, &info) != 0)
            throw Error(readFailure(errno, database,
                                    QStringLiteral("无法读取数据文件“%1”。").arg(shown(database))));
        out.copyFrom(sourceFd, info.st_size, database);
    } else {
        // The bytes come through the engine's own handle of the file.
        sqlite3_file* file = nullptr;
        sqlite3_int64 size = 0;
        if (sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
                SQLITE_OK ||
            !file || !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
            throw Error(QStringLiteral("无法读取数据文件“%1”").arg(shown(database)));
        std::vector<char> buffer(kChunk);
        for (sqlite3_int64 offset = 0; offset < size; offset += kChunk) {
            const int n = int(std::min<sqlite3_int64>(kChunk, size - offset));
            if (file->pMethods->xRead(file, buffer.data(), n, offset) != SQLITE_OK)
                throw Error(QStringLiteral("无法读取数据文件“%1”").arg(shown(database)));
            out.write(buffer.data(), n);
        }
    }
    out.commit();
}

}  // namespace

void verify(const QString& path, Depth depth) {
    const QFileInfo info(path);
    if (!info.exists()) throw Error(failureLine(FailureKind::Missing, path), FailureKind::Missing);
    if (!info.isFile()) throw Error(QStringLiteral("“%1”不是文件").arg(shown(path)));
    if (info.size() == 0)
        throw Error(QStringLiteral("文件“%1”是空文件，不是本软件的数据文件").arg(shown(path)),
                    FailureKind::NotOurs);

    const auto refused = [&](FailureKind kind, const QString& cause) {
        throw Error(failureLine(kind, path) + u'\n' + cause, kind);
    };
    Connection c;
    try {
        openKeyed(c, path);
    } catch (const Error& e) {
        // The engine's words, without the file name said again.
        QString reason = e.message().section(u'\n', 1);
        const int colon = int(reason.indexOf(QStringLiteral("': ")));
        if (colon >= 0) reason = reason.mid(colon + 3);
        refused(e.kind() == FailureKind::Other ? FailureKind::NotOurs : e.kind(), reason);
    }
    try {
        const QString missing = missingSchemaPart(c);
        if (!missing.isEmpty())
            throw Error(
                QStringLiteral("文件“%1”不是本软件的数据文件：%2。").arg(shown(path), missing),
                FailureKind::NotOurs);
        const QStringList result =
            column(c, depth == Depth::Full ? QStringLiteral("PRAGMA integrity_check")
                                           : QStringLiteral("PRAGMA quick_check"));
        if (result != QStringList{QStringLiteral("ok")}) {
            // The first few findings, on one line.
            const QStringList findings = result.join(u'\n').split(u'\n', Qt::SkipEmptyParts);
            QString said = findings.mid(0, 3).join(QStringLiteral("; "));
            if (findings.size() > 3) said += QStringLiteral("; …");
            refused(FailureKind::Damaged, said);
        }
    } catch (const Error& e) {
        if (e.kind() != FailureKind::Other) throw;
        // The engine failed reading it: a lock, a read error, or damage.
        const FailureKind kind = classifyEngineFailure(sqlite3_extended_errcode(c.handle()),
                                                       sqlite3_system_errno(c.handle()), path);
        refused(kind == FailureKind::Other ? FailureKind::Damaged : kind, e.message());
    }
}

Restore::Restore(const QString& backupFile, const QString& database)
    : m_database(database), m_backupFile(backupFile) {
    // A server's five tables are replaced in one transaction at commit(),
    // after the same checks of the chosen file.
    if (Connection::namesServer(database)) {
        verify(backupFile);
        return;
    }
    if (sameFile(backupFile, database))
        throw Error(QStringLiteral("所选文件就是正在使用的数据文件“%1”，请选择一个备份文件。")
                        .arg(shown(database)));
    const QFileInfo chosen(backupFile);
    if (!chosen.exists())
        throw Error(failureLine(FailureKind::Missing, backupFile), FailureKind::Missing);
    if (!chosen.isFile()) throw Error(QStringLiteral("“%1”不是文件").arg(shown(backupFile)));

    // Only read, and only the bytes of the file: a journal beside it is
    // never played back into it.
    const int fd = ::open(QFile::encodeName(backupFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(readFailure(errno, backupFile,
                                QStringLiteral("无法读取文件“%1”。").arg(shown(backupFile))));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw Error(readFailure(errno, backupFile,
                                QStringLiteral("无法读取文件“%1”。").arg(shown(backupFile))));
    try {
        m_copy = std::make_unique<ReplacingFile>(database);
        m_copy->copyFrom(fd, info.st_size, backupFile);
    } catch (const Error& e) {
        const Error told = reworded(e, database);
        throw CopyFailed(told.message(), told.kind(), told.systemError());
    }

    // The copy is checked where it lies, beside the data file; its faults are
    // told as the chosen file's.
    try {
        verify(QFile::decodeName(m_copy->temporaryPath()));
    } catch (const Error& e) {
        QString message = e.message();
        message.replace(shown(QFile::decodeName(m_copy->temporaryPath())), shown(backupFile));
        throw Error(message, e.kind());
    }
}

Restore::~Restore() = default;

void Restore::commit() {
    if (Connection::namesServer(m_database)) return ServerLedger::restore(m_backupFile, m_database);
    // A journal left by a broken write belongs to the old file: let the
    // engine play it back there now, so that removing it loses nothing.
    Connection old;
    bool opened = false;
    try {
        openKeyed(old, m_database);
        opened = true;
    } catch (const Error&) {
        // A data file that does not open is what a restore is for.
    }
    // No other program may be writing it: its journal would be taken from
    // it, and its commit go to a file no longer there. The engine's
    // exclusive lock, held until the new file is in place, keeps them out.
    if (opened) {
        try {
            old.exec(QStringLiteral("PRAGMA busy_timeout = 3000"));
            old.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        } catch (const Error& e) {
            if (e.kind() == FailureKind::Locked) throw;
            // A damaged file that cannot even be locked is replaced all the same.
        }
    }
    const QString journal = m_database + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !QFile::remove(journal))
        throw Error(QStringLiteral("无法删除旧的日志文件“%1”，请检查数据文件所在文件夹的权限。")
                        .arg(shown(journal)));
    try {
        m_copy->commit();
    } catch (const Error& e) {
        throw reworded(e, m_database);
    }
}

void restore(const QString& backupFile, const QString& database) {
    Restore(backupFile, database).commit();
}

}  // namespace store::DataFile
