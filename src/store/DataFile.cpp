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

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// True when both names lead to the same file (hard links and symbolic links
// included).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
    if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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
        if (other != &self && !sqlite3_get_autocommit(other->handle())) return false;
    return true;
}

QStringList columnNames(Connection& c, const QString& table) {
    sqlite3_stmt* st = nullptr;
    const QString sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table);
    if (sqlite3_prepare16_v2(c.handle(), sql.utf16(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw Error(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    }
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(st, 1)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw Error(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    return out;
}

void openKeyed(Connection& c, const QString& path) {
    c.setConnectionString(Connection::connectionStringFor(path));
    c.open();
}

}  // namespace

QString backupNameFor(const QString& chosen) {
    return chosen + QStringLiteral(".bak");
}

void backup(const QString& database, const QString& target) {
    if (Connection::namesServer(database)) return ServerLedger::backup(database, target);
    if (sameFile(database, target))
        throw Error(QStringLiteral("备份文件不能是数据文件“%1”本身").arg(shown(database)));
    // Destroyed last: closing a second handle of the file drops every lock
    // this process holds on it, so it closes only after the read ends.
    struct Source {
        int fd = -1;
        ~Source() {
            if (fd >= 0) ::close(fd);
        }
    } source;
    Connection c;
    try {
        openKeyed(c, database);
    } catch (const Error& e) {
        throw Error(QStringLiteral("无法打开数据文件：%1").arg(e.message()));
    }
    // Reading under a transaction takes a shared lock: writers of other
    // connections wait, and a journal left by a broken write is played back
    // before the first read.
    c.exec(QStringLiteral("BEGIN"));
    c.exec(QStringLiteral("select count(*) from sqlite_master"));
    struct EndRead {
        Connection& c;
        ~EndRead() { sqlite3_exec(c.handle(), "COMMIT", nullptr, nullptr, nullptr); }
    } endRead{c};

    ReplacingFile out(target);
    if (othersIdle(c)) {
        // A handle of our own lets the kernel copy.
        source.fd = ::open(QFile::encodeName(c.filePath()).constData(), O_RDONLY);
        struct stat info;
        if (source.fd < 0 || ::fstat(source.fd, &info) != 0)
            throw Error(QStringLiteral("无法读取数据文件“%1”：%2")
                            .arg(shown(database), systemMessage(errno)));
        out.copyFrom(source.fd, info.st_size, database);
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

void verify(const QString& path, Depth depth) {
    const QFileInfo info(path);
    if (!info.exists()) throw Error(QStringLiteral("文件“%1”不存在").arg(shown(path)));
    if (!info.isFile()) throw Error(QStringLiteral("“%1”不是文件").arg(shown(path)));
    if (info.size() == 0) throw Error(QStringLiteral("文件“%1”是空文件").arg(shown(path)));
    if (!info.isReadable()) throw Error(QStringLiteral("无法读取文件“%1”").arg(shown(path)));

    const QString notOurs = QStringLiteral("文件“%1”不是本软件的数据文件（%2）");
    Connection c;
    try {
        openKeyed(c, path);
    } catch (const Error& e) {
        // The engine's reason, without the file name said again.
        QString reason = e.message();
        const int colon = int(reason.lastIndexOf(QStringLiteral(": ")));
        if (colon >= 0) reason = reason.mid(colon + 2);
        // A cut-off or overwritten file of ours opens with the key, then fails.
        if (reason.contains(QStringLiteral("malformed")))
            throw Error(QStringLiteral("文件“%1”已损坏：%2").arg(shown(path), reason));
        throw Error(notOurs.arg(shown(path), reason));
    }
    try {
        for (const TableDef& table : schema()) {
            const QStringList present = columnNames(c, table.name);
            if (present.isEmpty())
                throw Error(
                    notOurs.arg(shown(path), QStringLiteral("没有数据表“%1”").arg(table.name)));
            for (const ColumnDef& col : table.columns) {
                if (!present.contains(col.name, Qt::CaseInsensitive))
                    throw Error(notOurs.arg(
                        shown(path),
                        QStringLiteral("数据表“%1”没有列“%2”").arg(table.name, col.name)));
            }
        }
        const QStringList result =
            column(c, depth == Depth::Full ? QStringLiteral("PRAGMA integrity_check")
                                           : QStringLiteral("PRAGMA quick_check"));
        if (result != QStringList{QStringLiteral("ok")}) {
            // The first few findings, on one line.
            const QStringList findings = result.join(u'\n').split(u'\n', Qt::SkipEmptyParts);
            QString said = findings.mid(0, 3).join(QStringLiteral("; "));
            if (findings.size() > 3) said += QStringLiteral("; …");
            throw Error(QStringLiteral("文件“%1”已损坏：%2").arg(shown(path), said));
        }
    } catch (const Error& e) {
        if (e.message().startsWith(QStringLiteral("文件“"))) throw;
        throw Error(QStringLiteral("文件“%1”已损坏：%2").arg(shown(path), e.message()));
    }
}

void restore(const QString& backupFile, const QString& database) {
    if (Connection::namesServer(database)) return ServerLedger::restore(backupFile, database);
    if (sameFile(backupFile, database))
        throw Error(QStringLiteral("所选文件就是正在使用的数据文件“%1”").arg(shown(database)));
    verify(backupFile);

    // A journal left by a broken write belongs to the old file: let the
    // engine play it back there now, so that removing it loses nothing.
    try {
        Connection old;
        openKeyed(old, database);
    } catch (const Error&) {
        // A data file that does not open is what a restore is for.
    }

    ReplacingFile copy(database);
    const QString copyPath = QFile::decodeName(copy.temporaryPath());
    {
        // Copy, check the copy as it lies beside the data file, then rename.
        std::vector<char> buffer(kChunk);
        const int fd = ::open(QFile::encodeName(backupFile).constData(), O_RDONLY);
        if (fd < 0)
            throw Error(QStringLiteral("无法读取文件“%1”：%2")
                            .arg(shown(backupFile), systemMessage(errno)));
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int error = errno;
                ::close(fd);
                if (n < 0)
                    throw Error(QStringLiteral("无法读取文件“%1”：%2")
                                    .arg(shown(backupFile), systemMessage(error)));
                break;
            }
            try {
                copy.write(buffer.data(), n);
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
    }
    verify(copyPath);

    const QString journal = database + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !QFile::remove(journal))
        throw Error(QStringLiteral("无法删除旧的日志文件“%1”").arg(shown(journal)));
    copy.commit();
}

}  // namespace store::DataFile
