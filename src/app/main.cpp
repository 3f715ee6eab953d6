#include <QApplication>
#include <cstdio>

#include "Application.h"
#include "Connection.h"
#include "InstanceGuard.h"
#include "Messages.h"
#include "PurchaseWindow.h"
#include "StartFolder.h"

int main(int argc, char** argv) {
    if (const auto status = app::answerCommandLine(argc, argv)) return *status;
    // Qt aborts when it finds no window system; say what to do instead.
    if (!app::displayAvailable()) {
        std::fputs(app::noDisplayMessage().toLocal8Bit().constData(), stderr);
        return 1;
    }
    QApplication application(argc, argv);
    // --server URI: the ledger on that server for this run, whatever the
    // working folder's lantong.conf says.
    const QStringList arguments = application.arguments();
    const qsizetype server = arguments.indexOf(QStringLiteral("--server"));
    if (server > 0 && server + 1 < arguments.size())
        store::Connection::setServerForRun(arguments.at(server + 1));
    app::StartFolder folder;
    folder.enter(QCoreApplication::arguments());
    // A copy already running on this data file comes forward instead.
    app::InstanceGuard guard(app::InstanceGuard::currentDataFile());
    switch (guard.claimOrForward()) {
        case app::InstanceGuard::Start::Claimed:
            break;
        case app::InstanceGuard::Start::Forwarded:
            return 0;
        case app::InstanceGuard::Start::Held:
            app::initialise(application);
            std::fputs((guard.heldMessage() + u'\n').toLocal8Bit().constData(), stderr);
            listui::Messages::show(nullptr, guard.heldMessage());
            return 1;
    }
    app::initialise(application);
    if (folder.reportFailure()) return 1;
    app::Application program;
    // Answering before the windows are up: a second start finds this copy soon.
    if (!guard.serve([&program] { app::bringForward(program.purchaseWindow()); }) &&
        guard.callRunningCopy())
        return 0;  // a copy of an older kind runs on the file
    folder.tellOnceShown(program);
    return program.exec();
}
