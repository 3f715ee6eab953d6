#include "ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Failure.h"
#include "StoreError.h"

namespace store {
namespace {

const int kAttempts = 8;
// Room for the prefix and the random part within a name's 255 bytes.
const int kLongestName = 200;

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

ReplacingFile::ReplacingFile(const QString& target, const QString& modeFrom) : m_target(target) {
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    removeStale(folder);

    QByteArray name = QFile::encodeName(info.fileName());
    if (name.size() > kLongestName) name.truncate(kLongestName);
    const QByteArray pattern =
        QFile::encodeName(folder) + '/' + kTemporaryPrefix + name + ".XXXXXX";
    // Locked before anybody may take it for a stale one; should a cleaner
    // have removed it in between, another name is tried.
    for (int attempt = 0; attempt < kAttempts && m_fd < 0; ++attempt) {
        QByteArray path = pattern;
        const int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            throw Error(QStringLiteral("无法在文件夹“%1”中写入文件：%2")
                            .arg(QDir::toNativeSeparators(folder), systemText(error)),
                        classifySystemFailure(error, folder), error);
        }
        struct stat held, named;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::stat(path.constData(), &named) == 0 && sameInode(held, named)) {
            m_fd = fd;
            m_temporary = path;
        } else {
            ::close(fd);
        }
    }
    if (m_fd < 0)
        throw Error(
            QStringLiteral("无法在文件夹“%1”中写入文件").arg(QDir::toNativeSeparators(folder)));

    // The file it replaces keeps its mode and, where permitted, its owner; a
    // new one takes the mode of `modeFrom`, else the usual one.
    struct stat like;
    if (::stat(QFile::encodeName(target).constData(), &like) == 0 && S_ISREG(like.st_mode)) {
        ::fchmod(m_fd, like.st_mode & 07777);
        if (like.st_uid != ::geteuid() || like.st_gid != ::getegid()) {
            // Not permitted for a plain user: then at least the group.
            if (::fchown(m_fd, like.st_uid, like.st_gid) != 0 &&
                ::fchown(m_fd, uid_t(-1), like.st_gid) != 0) {
            }
            ::fchmod(m_fd, like.st_mode & 07777);  // chown clears set-id bits
        }
    } else if (!modeFrom.isEmpty() && ::stat(QFile::encodeName(modeFrom).constData(), &like) == 0) {
        ::fchmod(m_fd, like.st_mode & 0777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
}

ReplacingFile::~ReplacingFile() {
    // Removed while still locked, so no cleaner ever sees it unlocked.
    if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
    if (m_fd >= 0) ::close(m_fd);
}

void ReplacingFile::fail(int error) const {
    throw Error(QStringLiteral("无法写入文件“%1”：%2")
                    .arg(QDir::toNativeSeparators(m_target), systemText(error)),
                classifySystemFailure(error, m_target), error);
}

void ReplacingFile::write(const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        data += n;
        size -= n;
    }
}

void ReplacingFile::copyFrom(int fd, qint64 size, const QString& source) {
    loff_t in = 0;
    const auto readFailed = [&](int error) {
        throw Error(QStringLiteral("无法读取文件“%1”：%2")
                        .arg(QDir::toNativeSeparators(source), systemText(error)),
                    classifyReadFailure(error, source), error);
    };
    while (in < size) {
        const ssize_t n = ::copy_file_range(fd, &in, m_fd, nullptr, std::size_t(size - in), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;  // the source ended early
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            // Which side failed is not told; a full disk or a read-only
            // target is the likely one.
            const int error = errno;
            if (error == EIO) readFailed(error);
            fail(error);
        }
        // No copy in the kernel between these two: through a buffer.
        std::vector<char> buffer(1 << 20);
        while (in < size) {
            const ssize_t r = ::pread(fd, buffer.data(),
                                      std::size_t(std::min<qint64>(buffer.size(), size - in)), in);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) readFailed(errno);
            if (r == 0) break;
            write(buffer.data(), r);
            in += r;
        }
    }
    if (in < size)
        throw Error(QStringLiteral("无法读取文件“%1”：文件在复制时变短了")
                        .arg(QDir::toNativeSeparators(source)));
}

void ReplacingFile::commit() {
    if (::fsync(m_fd) != 0) fail(errno);
    // Renamed while still open and locked: a cleaner never takes it meanwhile.
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(errno);
    m_temporary.clear();
    ::close(m_fd);  // on disk already
    m_fd = -1;
    // The rename itself reaches the disk with the folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

int ReplacingFile::removeStale(const QString& folder) {
    const QByteArray dirName = QFile::encodeName(folder);
    DIR* dir = ::opendir(dirName.constData());
    if (!dir) return 0;
    const std::size_t prefixSize = std::strlen(kTemporaryPrefix);
    std::vector<QByteArray> candidates;
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, kTemporaryPrefix, prefixSize) == 0)
            candidates.push_back(dirName + '/' + entry->d_name);
    ::closedir(dir);

    int removed = 0;
    for (const QByteArray& path : candidates) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        // Only a file nobody holds, and still the one under that name.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0 &&
            sameInode(held, named) && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace store
