// The three commands' command lines, as a shop's scripts and cron jobs meet
// them: help and version, a mistyped option refused before anything is done,
// and one wording of a data file that is not there.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct ProgramRun {
    int status = -1;
    QString out, err;
};

// PROGRAM with the arguments in `folder`, without a display.
ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(qEnvironmentVariable("LANTONG_BIN") + u'/' + program, arguments);
    ProgramRun r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

bool chinese(const QString& text) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

}  // namespace

// A mistyped option must never run on: `lantong --sever URI` would open the
// local data.mdb instead of the shop's server. Each program refuses it with
// one Chinese line, status 2, nothing on standard output and no file made;
// help is status 0.
TEST(CommandLine, EachProgramRefusesAnUnknownOptionWithOneChineseLineAndStatusTwo) {
    QTemporaryDir folder;
    const struct {
        const char* program;
        QStringList arguments;
        int status;
    } cases[] = {
        {"lantong", {u8("--sever"), u8("postgresql://shop/lantong")}, 2},
        {"lantong", {u8("-x")}, 2},
        {"lantong", {u8("data.mdb")}, 2},
        {"lantong", {u8("--server")}, 2},
        {"lantong", {u8("--user-data"), u8("--verbose")}, 2},
        {"lantong", {u8("--help")}, 0},
        {"lantong", {u8("-h")}, 0},
        {"lantong-cli", {u8("--dbx"), u8("data.mdb"), u8("check")}, 2},
        {"lantong-cli", {u8("--db")}, 2},
        {"lantong-cli", {u8("--db"), u8("a.mdb"), u8("--server"), u8("postgresql://h/d"), u8("check")}, 2},
        {"lantong-cli", {u8("check"), u8("--verbose")}, 2},
        {"lantong-cli", {u8("backup"), u8("--to"), u8("x.bak")}, 2},
        {"lantong-cli", {u8("summary"), u8("--form"), u8("2026-01-01")}, 2},
        {"lantong-cli", {u8("--help")}, 0},
        {"lantong-initdb", {u8("data.mdb"), u8("--compnay"), u8("岚桐商行")}, 2},
        {"lantong-initdb", {u8("-x")}, 2},
        {"lantong-initdb", {u8("data.mdb"), u8("other.mdb")}, 2},
        {"lantong-initdb", {u8("data.mdb"), u8("--company")}, 2},
        {"lantong-initdb", {}, 2},
        {"lantong-initdb", {u8("--grants-only"), u8("data.mdb")}, 2},
        {"lantong-initdb", {u8("--help")}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.program + (u' ' + c.arguments.join(u' '))).toStdString());
        const ProgramRun r = runProgram(c.program, c.arguments, folder.path());
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        if (c.status == 0) {
            EXPECT_TRUE(r.out.contains(u8("用法")) && r.out.contains(u8("usage")))
                << r.out.toStdString();
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
            EXPECT_TRUE(r.err.endsWith(u'\n')) << r.err.toStdString();
            EXPECT_TRUE(chinese(r.err)) << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.program))) << r.err.toStdString();
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
}

// Every command that reads the data file says the same when it is not there,
// naming the file it looked for.
TEST(CommandLine, AMissingDataFileIsNamedInOneWordingByEveryCommand) {
    QTemporaryDir folder;
    const QString expected = u8("lantong-cli: 找不到数据文件“%1”")
                                 .arg(QDir::toNativeSeparators(folder.filePath("data.mdb")));
    const QStringList commands[] = {
        {u8("check")},
        {u8("backup"), u8("shop.bak")},
        {u8("export"), u8("details"), u8("details.xlsx")},
        {u8("report"), u8("sales"), u8("sales.pdf")},
        {u8("summary")},
    };
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ProgramRun r = runProgram(u8("lantong-cli"), arguments, folder.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.startsWith(expected)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(QDir(folder.path()).isEmpty());
    }
}
