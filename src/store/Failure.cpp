/*
 * Turns a failed file write, file read or SQLite/SQLCipher call into a FailureKind and a first
 * line for the user, followed by the system's or the engine's own words. The classify functions
 * map an errno or the engine's primary code to a kind; where the code alone cannot tell, they use
 * access() to look at the file and its folder. failureLine() turns a kind into text and gives an
 * empty string for Other, so callers fall back to their own line or to the engine's message.
 * engineFailure() reads the code, message, main file name and errno from the connection handle.
 */
#include "Failure.h"

#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <utility>

namespace store {
namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// access() checks against the process's real user and group ids; any failure of the call,
// including a missing path, gives false.
bool accessible(const QString& path, int mode) {
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

}  // namespace

// Only the listed errno values get a kind of their own; every other errno, including 0, gives
// Other.
FailureKind classifySystemFailure(int systemError, const QString& path) {
    switch (systemError) {
        case ENOSPC:
        case EDQUOT:
            return FailureKind::DiskFull;
        case EROFS:
            return QFileInfo(path).isDir() ? FailureKind::ReadOnlyFolder
                                           : FailureKind::ReadOnlyFile;
        case ENOENT:
            return FailureKind::Missing;
        case EIO:
        case ENXIO:
        case ENODEV:
            return FailureKind::IoError;
        case EACCES:
        case EPERM:
            // Writing a new file or renaming needs the folder; changing one
            // needs the file itself.
            if (QFileInfo(path).isFile() && accessible(path, W_OK))
                return FailureKind::ReadOnlyFolder;
            // Reached when the path is no file or cannot be written; a file that cannot be written
            // is blamed itself.
            if (QFileInfo(path).isFile()) return FailureKind::ReadOnlyFile;
            if (QFileInfo(path).isDir()) return FailureKind::ReadOnlyFolder;
            // For a path that does not exist yet, the folder decides: a refusal while the folder
            // is writable gives NoPermission, and an unwritable folder gives ReadOnlyFolder.
            return accessible(folderOf(path), W_OK) ? FailureKind::NoPermission
                                                    : FailureKind::ReadOnlyFolder;
        default:
            return FailureKind::Other;
    }
}

// A refused read is always the reader's permission, whatever the folder allows; other errors are
// classified as for a write.
FailureKind classifyReadFailure(int systemError, const QString& path) {
    if (systemError == EACCES || systemError == EPERM) return FailureKind::NoPermission;
    return classifySystemFailure(systemError, path);
}

FailureKind classifyEngineFailure(int engineCode, int systemError, const QString& path) {
    // Extended result codes keep the primary code in their low 8 bits, so a code such as
    // SQLITE_BUSY_SNAPSHOT falls to the SQLITE_BUSY case.
    switch (engineCode & 0xff) {
        case SQLITE_NOTADB:
            return FailureKind::NotOurs;
        case SQLITE_CORRUPT:
            return FailureKind::Damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return FailureKind::Locked;
        case SQLITE_FULL:
            return FailureKind::DiskFull;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return FailureKind::NoPermission;
        case SQLITE_READONLY:
            // Opened read-only because the file cannot be written; a hot
            // journal that cannot be played back says so too.
            if (accessible(path, W_OK) && !accessible(folderOf(path), W_OK))
                return FailureKind::ReadOnlyFolder;
            // Also reached when neither the file nor its folder can be written, or when both can.
            return FailureKind::ReadOnlyFile;
        case SQLITE_CANTOPEN: {
            const QFileInfo file(path);
            if (!file.exists()) return FailureKind::Missing;
            if (!file.isFile()) return FailureKind::Other;
            // EROFS is tested before the access() checks, since a file on a read-only disk can
            // still pass them.
            if (systemError == EROFS) return FailureKind::ReadOnlyFile;
            if (!accessible(path, R_OK)) return FailureKind::NoPermission;
            // The file opens; the journal beside it does not.
            if (!accessible(folderOf(path), W_OK)) return FailureKind::ReadOnlyFolder;
            // The file was just seen to exist, so a Missing from a stale errno is turned into
            // Other.
            const FailureKind bySystem = classifySystemFailure(systemError, path);
            return bySystem == FailureKind::Missing ? FailureKind::Other : bySystem;
        }
        case SQLITE_IOERR: {
            // The extended code is compared with 0xffff so that running out of memory is not
            // reported as a disk fault.
            if ((engineCode & 0xffff) == SQLITE_IOERR_NOMEM) return FailureKind::Other;
            const FailureKind bySystem = classifySystemFailure(systemError, path);
            // The engine already said I/O, so an errno that tells nothing better still gives
            // IoError.
            return bySystem == FailureKind::Other || bySystem == FailureKind::Missing
                       ? FailureKind::IoError
                       : bySystem;
        }
        default:
            return FailureKind::Other;
    }
}

// Matched by substring in table order, and the first hit wins; used only when the handle names no
// main file.
FailureKind classifyEngineText(const QString& text) {
    static const std::pair<const char*, FailureKind> known[] = {
        {"database or disk is full", FailureKind::DiskFull},
        {"database is locked", FailureKind::Locked},
        {"database table is locked", FailureKind::Locked},
        {"attempt to write a readonly database", FailureKind::ReadOnlyFile},
        {"disk I/O error", FailureKind::IoError},
        {"database disk image is malformed", FailureKind::Damaged},
        {"file is encrypted or is not a database", FailureKind::NotOurs},
        {"file is not a database", FailureKind::NotOurs},
    };
    for (const auto& [engine, kind] : known)
        if (text.contains(QLatin1String(engine))) return kind;
    return FailureKind::Other;
}

// The empty result for Other and any unlisted kind tells callers to use their own fallback line.
QString failureLine(FailureKind kind, const QString& path) {
    const QString p = shown(path);
    switch (kind) {
        case FailureKind::NotOurs:
            return QStringLiteral(
                       "文件“%"
                       "1”不是本软件的数据文件，或者它的密码不对。请换上本软件的数据文件或备份。")
                .arg(p);
        case FailureKind::Damaged:
            return QStringLiteral(
                       "文件“%1”已经损坏，请从备份恢复（主菜单【数据恢复】）。"
                       "要查看损坏在哪里，可以运行“lantong-cli check”。")
                .arg(p);
        case FailureKind::Locked:
            return QStringLiteral(
                       "文件“%"
                       "1”正被另一个程序使用（已被锁定），本次操作未完成。请关闭那个程序或者稍后再"
                       "试。")
                .arg(p);
        case FailureKind::ReadOnlyFile:
            return QStringLiteral(
                       "文件“%"
                       "1”是只读的（或者在只读的磁盘上），不能写入，本次操作未完成。请把它放到可以"
                       "写入的地方，或者改正它的权限。")
                .arg(p);
        case FailureKind::ReadOnlyFolder:
            return QStringLiteral(
                       "文件夹“%1”不能写入（它是只读的，或者没有写入权限），本次操作未完成。"
                       "请改正这个文件夹的权限，或者换一个文件夹。")
                .arg(shown(QFileInfo(path).isDir() ? path : folderOf(path)));
        case FailureKind::DiskFull:
            return QStringLiteral(
                       "磁盘空间不足，无法写入“%1”，本次操作未完成。请腾出磁盘空间后再试。")
                .arg(p);
        case FailureKind::Missing:
            return QStringLiteral("文件“%1”不存在。").arg(p);
        case FailureKind::NoPermission:
            return QStringLiteral("没有权限读取文件“%1”。请改正它的权限后再试。").arg(p);
        case FailureKind::IoError:
            return QStringLiteral(
                       "读写文件“%"
                       "1”时磁盘出错（磁盘故障，或者U盘被拔出），本次操作未完成。请检查磁盘后再试"
                       "。")
                .arg(p);
        default:
            break;
    }
    return {};
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Example: ENOSPC on a data file gives the disk-full line, a newline, then strerror's text; an
// errno classified as Other gives the fallback in its place.
QString writeFailure(int error, const QString& path, const QString& fallback) {
    QString line = failureLine(classifySystemFailure(error, path), path);
    if (line.isEmpty()) line = fallback;
    return line + u'\n' + systemText(error);
}

QString readFailure(int error, const QString& path, const QString& fallback) {
    QString line = failureLine(classifyReadFailure(error, path), path);
    if (line.isEmpty()) line = fallback;
    return line + u'\n' + systemText(error);
}

namespace {

// sqlite3_db_filename gives an empty name for a temporary or in-memory database, so only the
// message text is left to go by.
FailureKind kindOf(sqlite3* db, int engineCode, const QString& engineText, const QString& path) {
    return path.isEmpty() ? classifyEngineText(engineText)
                          : classifyEngineFailure(engineCode, sqlite3_system_errno(db), path);
}

// A null name, when there is no database called main, also becomes an empty path.
QString mainFileOf(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    return name ? QString::fromUtf8(name) : QString();
}

}  // namespace

FailureKind engineFailureKind(sqlite3* db) {
    return kindOf(db, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)),
                  mainFileOf(db));
}

// The code is passed in so that a caller can report the code its own failing call returned, not
// only the handle's latest.
QString engineFailure(sqlite3* db, int engineCode) {
    const QString engineText = QString::fromUtf8(sqlite3_errmsg(db));
    const QString path = mainFileOf(db);
    const int systemError = sqlite3_system_errno(db);
    const FailureKind kind = kindOf(db, engineCode, engineText, path);
    const QString line = failureLine(kind, path);
    // Unclassified failures show the engine's message alone.
    if (line.isEmpty()) return engineText;
    // The engine's words on damage tell a shop nothing more.
    if (kind == FailureKind::Damaged) return line;
    return line + u'\n' + engineCause(engineText, systemError, kind, path);
}

QString engineCause(const QString& engineText, int systemError, FailureKind kind,
                    const QString& path) {
    // The system's words only where they tell the same story: the engine
    // keeps the errno of its last call, which may be another one's.
    if (systemError == 0) return engineText;
    // Example: kind Locked with ENOSPC left over from an earlier call gives only the engine's
    // text; for IoError, any errno except ENOENT is appended, even one that classifies as Other.
    if (classifySystemFailure(systemError, path) != kind &&
        !(kind == FailureKind::IoError && systemError != ENOENT))
        return engineText;
    return engineText + QStringLiteral("（%1）").arg(systemText(systemError));
}

// Uses the handle's last extended code, so it must be called before another call on the handle
// overwrites it.
QString engineFailure(sqlite3* db) {
    return engineFailure(db, sqlite3_extended_errcode(db));
}

}  // namespace store
