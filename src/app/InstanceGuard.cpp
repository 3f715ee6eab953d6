#include "InstanceGuard.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace app {
namespace {

const QByteArray kRaise = "raise\n";
const int kWaitMs = 2000;

}  // namespace

InstanceGuard::InstanceGuard(const QString& dataFile, QObject* parent)
    : QObject(parent), m_name(serverName(dataFile)) {}

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::serverName(const QString& dataFile) {
    const QFileInfo file(dataFile);
    // A file not there yet has no canonical path; its absolute one stands in.
    QString path = file.canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(file.absoluteFilePath());
    // The path itself may be too long for a socket name, and a "/" in it
    // would make it one.
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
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
