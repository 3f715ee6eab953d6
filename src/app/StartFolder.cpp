#include "StartFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "Application.h"
#include "BlankFile.h"
#include "Connection.h"
#include "Messages.h"
#include "PurchaseWindow.h"
#include "StoreError.h"

namespace app {

bool StartFolder::s_inUserDataFolder = false;

namespace {

const QString kDataFile = QStringLiteral("data.mdb");

}  // namespace

QString StartFolder::userDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lantong");
}

bool StartFolder::installed() {
#ifdef LANTONG_INSTALL_BINDIR
    // Asked before the application object exists too (the message without a
    // display), so from the running executable itself.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(executable).absolutePath() ==
           QFileInfo(QStringLiteral(LANTONG_INSTALL_BINDIR)).canonicalFilePath();
#else
    return false;
#endif
}

void StartFolder::enter(const QStringList& arguments) {
    s_inUserDataFolder = false;
    const bool asked = arguments.mid(1).contains(userDataOption());
    // A ledger on a server needs no data file here: it is never swapped for a
    // blank local one.
    if (!asked && !(installed() && !QFileInfo::exists(QDir::current().filePath(kDataFile)) &&
                    !store::Connection::namesServer(store::Connection::currentConnectionString())))
        return;
    const QString folder = userDataFolder();
    s_inUserDataFolder = true;
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        m_failure =
            QStringLiteral("无法建立或进入数据文件夹“%1”。").arg(QDir::toNativeSeparators(folder));
        return;
    }
    if (QFileInfo::exists(kDataFile)) return;
    try {
        store::createBlankFile(QDir(folder).filePath(kDataFile));
        m_created = true;
    } catch (const store::Error& e) {
        // Another start at the same moment may have made it first.
        if (QFileInfo::exists(kDataFile)) return;
        m_failure = QStringLiteral("无法在数据文件夹“%1”中建立数据文件 data.mdb。\n%2")
                        .arg(QDir::toNativeSeparators(folder), e.message());
    }
}

bool StartFolder::reportFailure() const {
    if (m_failure.isEmpty()) return false;
    listui::Messages::show(nullptr, m_failure, listui::Messages::Buttons::Ok,
                           listui::Messages::Icon::Critical, QStringLiteral("Application Error"));
    return true;
}

void StartFolder::tellOnceShown(const Application& program) const {
    if (!m_created) return;
    const QString text = blankFileNotice(QDir::current().filePath(kDataFile));
    // Queued: it runs once the loop has shown the main window.
    QTimer::singleShot(0, qApp, [&program, text] {
        QWidget* mainWindow = program.purchaseWindow();
        if (mainWindow && mainWindow->isVisible())
            listui::Messages::show(mainWindow, text, listui::Messages::Buttons::Ok,
                                   listui::Messages::Icon::Information);
    });
}

QString blankFileNotice(const QString& dataFile) {
    return QStringLiteral("这是第一次启动，已新建空白数据文件：\n%1\n以后每次启动都使用这个文件。")
        .arg(QDir::toNativeSeparators(dataFile));
}

}  // namespace app
