#include <QApplication>
#include <cstdio>

#include "Application.h"
#include "InstanceGuard.h"
#include "PurchaseWindow.h"
#include "StartFolder.h"

int main(int argc, char** argv) {
    if (const auto status = app::answerInformationOption(argc, argv)) return *status;
    // Qt aborts when it finds no window system; say what to do instead.
    if (!app::displayAvailable()) {
        std::fputs(app::noDisplayMessage().toLocal8Bit().constData(), stderr);
        return 1;
    }
    QApplication application(argc, argv);
    app::StartFolder folder;
    folder.enter(QCoreApplication::arguments());
    // A copy already running on this data file comes forward instead.
    app::InstanceGuard guard(app::InstanceGuard::currentDataFile());
    if (guard.callRunningCopy()) return 0;
    app::initialise(application);
    if (folder.reportFailure()) return 1;
    app::Application program;
    if (!guard.serve([&program] { app::bringForward(program.purchaseWindow()); }) &&
        guard.callRunningCopy())
        return 0;  // one started at the same moment won
    folder.tellOnceShown(program);
    return program.exec();
}
