#include <QApplication>
#include <cstdio>

#include "Application.h"
#include "Connection.h"
#include "InstanceGuard.h"
#include "PurchaseWindow.h"

int main(int argc, char** argv) {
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
    // A copy already running on this data file comes forward instead.
    app::InstanceGuard guard(app::InstanceGuard::currentDataFile());
    if (guard.callRunningCopy()) return 0;
    app::initialise(application);
    app::Application program;
    if (!guard.serve([&program] { app::bringForward(program.purchaseWindow()); }) &&
        guard.callRunningCopy())
        return 0;  // one started at the same moment won
    return program.exec();
}
