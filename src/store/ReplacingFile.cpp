#include "ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "StoreError.h"

namespace store {
namespace {

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

ReplacingFile::ReplacingFile(const QString& target) : m_target(target) {
    const QFileInfo info(target);
    QByteArray pattern =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    m_fd = mkstemp(pattern.data());
    if (m_fd < 0) {
        const int error = errno;
        throw Error(QStringLiteral("无法在文件夹“%1”中写入文件：%2")
                        .arg(QDir::toNativeSeparators(info.absolutePath()), systemMessage(error)),
                    error);
    }
    m_temporary = pattern;
    // mkstemp makes the file private; the result gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(m_fd, 0666 & ~mask);
}

ReplacingFile::~ReplacingFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temporary.isEmpty()) ::unlink(m_temporary.constData());
}

void ReplacingFile::fail(int error) const {
    throw Error(QStringLiteral("无法写入文件“%1”：%2")
                    .arg(QDir::toNativeSeparators(m_target), systemMessage(error)),
                error);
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
    while (in < size) {
        const ssize_t n = ::copy_file_range(fd, &in, m_fd, nullptr, std::size_t(size - in), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;  // the source ended early
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            fail(errno);
        // No copy in the kernel between these two: through a buffer.
        std::vector<char> buffer(1 << 20);
        while (in < size) {
            const ssize_t r = ::pread(fd, buffer.data(),
                                      std::size_t(std::min<qint64>(buffer.size(), size - in)), in);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0)
                throw Error(QStringLiteral("无法读取文件“%1”：%2")
                                .arg(QDir::toNativeSeparators(source), systemMessage(errno)));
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
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(errno);
    m_temporary.clear();
    // The rename itself reaches the disk with the folder.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace store
