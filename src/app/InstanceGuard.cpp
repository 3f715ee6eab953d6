#include "InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>
#include <cerrno>

namespace app {
namespace {

const QByteArray kRaise = "raise\n";
const int kWaitMs = 2000;

}  // namespace

InstanceGuard::InstanceGuard(const QString& dataFile, QObject* parent)
    : QObject(parent), m_file(dataFile), m_name(serverName(dataFile)) {}

InstanceGuard::~InstanceGuard() {
    if (m_lock >= 0) ::close(m_lock);
}

bool InstanceGuard::claim() {
    if (m_lock >= 0) return true;
    // Opened once and kept: the engine's own locks on the file belong to
    // the process, and closing any descriptor of it would drop them.
    // Without waiting: a FIFO or a device in the file's place would block an
    // open for reading until someone writes to it.
    const int fd = ::open(QFile::encodeName(m_file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    // Only a data file can be held; whatever else is there, opening the
    // ledger says what it is.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);  // before any connection of this process opens the file
        // Only a lock held elsewhere stops the start.
        return error != EWOULDBLOCK;
    }
    m_lock = fd;
    return true;
}

InstanceGuard::Start InstanceGuard::claimOrForward(int waitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (claim()) return Start::Claimed;
        if (callRunningCopy()) return Start::Forwarded;
        if (clock.elapsed() >= waitMs) return Start::Held;
        QThread::msleep(100);
    }
}

QString InstanceGuard::heldMessage() const {
    return QStringLiteral(
               "数据文件“%1”正在被另一个运行中的岚桐进销存使用（可能是另一个用户，"
               "或者通过另一个路径、链接打开的）。同一个数据文件同时只能由一个岚桐进销存使用，"
               "请先退出那一个。")
        .arg(QDir::toNativeSeparators(m_file));
}

QString InstanceGuard::serverName(const QString& dataFile) {
    // The file itself, whatever name, link or mount leads to it; a file not
    // there yet by its absolute path.
    QByteArray id;
    struct stat st;
    if (::stat(QFile::encodeName(dataFile).constData(), &st) == 0)
        id = QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
    else
        id = QDir::cleanPath(QFileInfo(dataFile).absoluteFilePath()).toUtf8();
    // A path may be too long for a socket name, and a "/" in it would make
    // it one.
    const QByteArray hash = QCryptographicHash::hash(id, QCryptographicHash::Sha256);
    return QStringLiteral("lantong-") + QString::fromLatin1(hash.toHex().left(32));
}

QString InstanceGuard::currentDataFile() {
    return QDir::current().absoluteFilePath(QStringLiteral("data.mdb"));
}

bool InstanceGuard::callRunningCopy() {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(kWaitMs);
    // Its answer is not awaited: a copy busy with a long command still runs
    // on the file, and comes forward when it is done.
    socket.disconnectFromServer();
    return true;
}

bool InstanceGuard::serve(std::function<void()> bringForward) {
    m_bringForward = std::move(bringForward);
    delete m_server;
    m_server = new QLocalServer(this);
    // No socket options: with them Qt binds elsewhere and renames the socket
    // into place, over a running copy's.
    if (!m_server->listen(m_name)) {
        if (m_server->serverError() != QAbstractSocket::AddressInUseError) return false;
        // Left behind by a copy that was killed, or held by one running now.
        if (callRunningCopy()) return false;
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::answer);
    return true;
}

void InstanceGuard::answer() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            if (!socket->canReadLine()) return;
            if (socket->readLine() == kRaise && m_bringForward) m_bringForward();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

void bringForward(QWidget* mainWindow) {
    QWidget* window = QApplication::activeModalWidget();
    if (!window) window = mainWindow;
    if (!window || !window->isVisible()) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

}  // namespace app
