#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <future>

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

// The guard is the file itself: a second copy on a hard link or a symbolic
// link of the data file cannot take it, while the first copy runs.
TEST(InstanceGuard, TheDataFileIsHeldWhateverNameLeadsToIt) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/data.mdb";
    const QString other = dir.path() + "/other.mdb";
    for (const QString& f : {file, other}) {
        QFile touch(f);
        ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/b"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(dir.path() + "/b/data.mdb").constData()),
              0);
    ASSERT_TRUE(QFile::link(file, dir.path() + "/symlink.mdb"));
    {
        InstanceGuard first(file);
        ASSERT_TRUE(first.claim());
        EXPECT_FALSE(InstanceGuard(dir.path() + "/b/data.mdb").claim());
        EXPECT_FALSE(InstanceGuard(dir.path() + "/symlink.mdb").claim());
        EXPECT_TRUE(InstanceGuard(other).claim());
        // Nor does the socket name tell the hard link apart.
        EXPECT_EQ(InstanceGuard::serverName(dir.path() + "/b/data.mdb"),
                  InstanceGuard::serverName(file));
    }
    EXPECT_TRUE(InstanceGuard(dir.path() + "/b/data.mdb").claim()) << "the first copy ended";
    // No file, nothing to hold: the start says what is wrong with it.
    EXPECT_TRUE(InstanceGuard(dir.path() + "/missing.mdb").claim());
}

// The same through a bind mount, from another mount namespace: this test
// runs again as a child in one of its own where the folder is mounted
// elsewhere.
TEST(InstanceGuard, TheDataFileIsHeldThroughABindMount) {
    const QByteArray child = qgetenv("LANTONG_GUARD_CHILD");
    if (!child.isEmpty()) {
        EXPECT_FALSE(InstanceGuard(QString::fromLocal8Bit(child)).claim());
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/a"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/mnt"));
    const QString file = dir.path() + "/a/data.mdb";
    {
        QFile touch(file);
        ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    }
    InstanceGuard first(file);
    ASSERT_TRUE(first.claim());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANTONG_GUARD_CHILD", dir.path() + "/mnt/data.mdb");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("unshare", {"-Urm", "sh", "-c",
                        "mount --bind \"$1\" \"$2\" || exit 77; exec \"$3\" "
                        "--gtest_filter=InstanceGuard.TheDataFileIsHeldThroughABindMount",
                        "sh", dir.path() + "/a", dir.path() + "/mnt",
                        QCoreApplication::applicationFilePath()});
    if (!p.waitForStarted(5000)) GTEST_SKIP() << "no unshare here";
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(p.readAll());
    if (p.exitCode() == 77 || output.startsWith("unshare:"))
        GTEST_SKIP() << "no mount namespace here: " << output.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// The real program on a hard link of a running copy's file: with the same
// TMPDIR it brings that copy forward and ends; with another one it cannot
// reach it, says why and never opens the file.
TEST(InstanceGuard, ASecondStartThroughAHardLinkEnds) {
    const QString bin = qEnvironmentVariable("LANTONG_BIN");
    if (bin.isEmpty()) GTEST_SKIP() << "LANTONG_BIN is not set";
    TempStore store;
    QTemporaryDir other;
    ASSERT_EQ(::link(QFile::encodeName(store.dbPath()).constData(),
                     QFile::encodeName(other.path() + "/data.mdb").constData()),
              0);
    QProcess first;
    first.setWorkingDirectory(store.dir());
    first.start(bin + "/lantong", {});
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return InstanceGuard(store.dbPath()).callRunningCopy(); }, 20000));

    QProcess second;
    second.setWorkingDirectory(other.path());
    second.start(bin + "/lantong", {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    QTemporaryDir tmp;
    QProcess third;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());
    third.setProcessEnvironment(env);
    third.setWorkingDirectory(other.path());
    third.start(bin + "/lantong", {});
    QString said;
    EXPECT_TRUE(waitUntil(
        [&] {
            said += QString::fromLocal8Bit(third.readAllStandardError());
            return said.contains("正在被另一个运行中的岚桐进销存使用") ||
                   third.state() == QProcess::NotRunning;
        },
        20000))
        << said.toStdString();
    EXPECT_TRUE(said.contains("正在被另一个运行中的岚桐进销存使用")) << said.toStdString();
    third.kill();
    third.waitForFinished(10000);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(10000);
}

// A FIFO in the data file's place blocks a plain open for reading until
// someone writes to it: the start must not wait on it, but go on and let the
// ledger's open say that it is no data file.
TEST(InstanceGuard, SomethingOtherThanAFileDoesNotHoldTheStart) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/data.mdb";
    const QByteArray name = QFile::encodeName(file);
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    auto start =
        std::async(std::launch::async, [&] { return InstanceGuard(file).claimOrForward(0); });
    const bool done = start.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!done) {
        // Let the blocked open go, so that the test can end.
        const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    ASSERT_TRUE(done) << "the start waited on the FIFO";
    EXPECT_EQ(start.get(), InstanceGuard::Start::Claimed);
}
