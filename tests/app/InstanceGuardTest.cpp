#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include "InstanceGuard.h"
#include "TempStore.h"

using app::InstanceGuard;

namespace {

// Runs the event loop until `done` holds or `ms` have passed.
bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

// A start on a data file that a copy already serves reaches that copy; a
// start on another file, or after the copy ended, does not.
TEST(InstanceGuard, ALaterStartReachesTheCopyRunningOnTheSameFile) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/data.mdb";
    const QString other = dir.path() + "/sub/data.mdb";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/sub"));
    for (const QString& f : {file, other}) {
        QFile touch(f);
        ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    }
    // The same file by another path is the same file.
    ASSERT_TRUE(QFile::link(file, dir.path() + "/link.mdb"));
    EXPECT_EQ(InstanceGuard::serverName(dir.path() + "/sub/../link.mdb"),
              InstanceGuard::serverName(file));
    EXPECT_NE(InstanceGuard::serverName(other), InstanceGuard::serverName(file));

    int calls = 0;
    {
        InstanceGuard running(file);
        EXPECT_FALSE(running.callRunningCopy()) << "nothing runs yet";
        ASSERT_TRUE(running.serve([&calls] { ++calls; }));

        EXPECT_TRUE(InstanceGuard(dir.path() + "/link.mdb").callRunningCopy());
        EXPECT_TRUE(waitUntil([&] { return calls == 1; }));
        EXPECT_FALSE(InstanceGuard(other).callRunningCopy());
        // A second copy cannot take the name over.
        InstanceGuard second(file);
        EXPECT_FALSE(second.serve([] {}));
        // It asked the running copy instead.
        EXPECT_TRUE(waitUntil([&] { return calls == 2; }));
    }
    EXPECT_FALSE(InstanceGuard(file).callRunningCopy()) << "the copy has ended";
}

// A copy killed without cleaning up leaves its socket file behind; the next
// start takes the name over.
TEST(InstanceGuard, ASocketLeftByAKilledCopyIsTakenOver) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/data.mdb";
    const QString stale = QDir::temp().absoluteFilePath(InstanceGuard::serverName(file));
    {
        QFile leftover(stale);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    InstanceGuard guard(file);
    EXPECT_FALSE(guard.callRunningCopy());
    int calls = 0;
    ASSERT_TRUE(guard.serve([&calls] { ++calls; }));
    EXPECT_TRUE(InstanceGuard(file).callRunningCopy());
    EXPECT_TRUE(waitUntil([&] { return calls == 1; }));
}

// The real program started twice in one folder: the second start ends at
// once with status 0, and the first one keeps running.
TEST(InstanceGuard, ASecondStartOfTheProgramEndsAndLeavesTheFirst) {
    const QString bin = qEnvironmentVariable("LANTONG_BIN");
    if (bin.isEmpty()) GTEST_SKIP() << "LANTONG_BIN is not set";
    TempStore store;
    QProcess first;
    first.setWorkingDirectory(store.dir());
    first.start(bin + "/lantong", {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Serving once its windows are up.
    const QString file = store.dbPath();
    ASSERT_TRUE(waitUntil([&] { return InstanceGuard(file).callRunningCopy(); }, 20000));

    QProcess second;
    second.setWorkingDirectory(store.dir());
    second.start(bin + "/lantong", {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(10000);
}
