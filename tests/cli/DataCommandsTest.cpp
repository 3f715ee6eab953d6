/*
 * Runs lantong-cli as a separate process against a TempStore data file and checks its exports,
 * backup and check, and how it reports failures. Every test goes through cli(), which starts the
 * command without a display and can run a hook in the child, such as a file size limit. bytesOf()
 * reads a file whole, so a test can compare files byte for byte before and after a command. SetUp
 * gives each test the same two goods records and one sale. Each failing case expects a single line
 * on standard error that starts with "lantong-cli: ", and the files on disk left as they were.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "QtPrinters.h"
#include "Schema.h"
#include "TempStore.h"
#include "WorkbookReader.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Status is -1 when the command timed out or did not exit normally, so a hang or a crash never
// passes as a real exit code.
struct CliRun {
    int status = -1;
    QString out, err;
};

// lantong-cli with the given arguments, in the working directory.
CliRun cli(const QStringList& arguments, const std::function<void()>& inChild = {}) {
    QProcess p;
    // The modifier runs in the child between fork and exec, so a limit it sets binds only
    // lantong-cli and never the test runner.
    if (inChild) p.setChildProcessModifier(inChild);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY and QT_QPA_PLATFORM the command has no display to reach, so it runs as it
    // would in a cron job.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("LANTONG_BIN") + QStringLiteral("/lantong-cli"), arguments);
    CliRun r;
    // After 60 s the run is given up: r keeps status -1 and empty output, and every status check
    // in the caller fails instead of waiting on.
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A file that cannot be opened reads as "<missing>", so an absent file never compares equal to an
// empty one.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DataCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // 0012 agrees with its sale below, while B7's overrides set sold 3 and stock 6, which
        // against the 10 passed to insertGoods no longer add up.
        ts.insertGoods(u8("0012"), u8("铅笔"), 12.5, 4);
        // Corrected after a sale: stock and sold no longer add up.
        ts.insertGoods(u8("B7"), u8("橡皮"), 1, 10, {{u8("销售数量"), 3.0}, {u8("库存数量"), 6.0}});
        ts.insert(u8("表3"), {{u8("商品编码"), u8("0012")}, {u8("销售数量"), 1.0}});
    }
    // A fresh TempStore for each test, so no test sees another's rows or files.
    TempStore ts;
};

// purchases and sales have one record per goods record (2), details one per sale (1); each sheet
// also has a header row, hence records + 1.
TEST_F(DataCommands, ExportWritesTheListsWorkbookToExactlyTheGivenName) {
    const struct {
        const char* list;
        const char* firstHeader;
        const char* lastHeader;
        int records;
    } cases[] = {{"purchases", "商品编码", "备注", 2},
                 {"sales", "商品编码", "备注", 2},
                 {"details", "ID", "备注", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const QString out = ts.dir() + u8("/out/") + QString::fromLatin1(c.list) + u8(".xlsx");
        QDir().mkpath(ts.dir() + u8("/out"));
        const CliRun r = cli({u8("export"), QString::fromLatin1(c.list), out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const auto sheets = readWorkbook(out);
        ASSERT_EQ(sheets.size(), 1);
        ASSERT_EQ(sheets[0].rows.size(), c.records + 1);
        EXPECT_EQ(sheets[0].rows[0].first(), QVariant(u8(c.firstHeader)));
        EXPECT_EQ(sheets[0].rows[0].last(), QVariant(u8(c.lastHeader)));
    }
    EXPECT_EQ(ts.count(u8("表4")), 2);  // through the same staging tables
    EXPECT_EQ(ts.count(u8("表5")), 2);
}

// check runs on the backup, not on the original, so it also proves the copy is a readable data
// file.
TEST_F(DataCommands, BackupAndCheck) {
    const QString copy = ts.dir() + u8("/copy.bak");
    CliRun r = cli({u8("--db"), ts.dbPath(), u8("backup"), copy});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(bytesOf(copy), bytesOf(ts.dbPath()));

    // Sound: exit 0, with the record that does not add up as information.
    r = cli({u8("--db"), copy, u8("check")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // Only B7 is listed, because 3 sold plus 6 in stock is not its 10; 0012 adds up and must not
    // be named.
    EXPECT_TRUE(r.out.contains(u8("B7"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(u8("0012"))) << r.out.toStdString();
    // A mismatch is reported on standard output with status 0; nothing goes to standard error.
    EXPECT_TRUE(r.err.isEmpty());
}

TEST_F(DataCommands, FaultsExitNonZeroWithOneLineAndNoOutputFile) {
    // A page in the middle overwritten: the file still opens with the key.
    ts.exec(
        u8("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
           "INSERT INTO 表3 (商品名称) SELECT hex(randomblob(40)) FROM n"));
    const QString damaged = ts.dir() + u8("/damaged.mdb");
    QByteArray bytes = bytesOf(ts.dbPath());
    // The 301 rows inserted above, each with an 80-character hex name, grow the file past five
    // 4096-byte pages, so the damage below lands inside the file.
    ASSERT_GT(bytes.size(), 5 * 4096);
    // Offset 4 * 4096 + 100 = 16484 lies in the fifth page, away from the first page, so the file
    // still opens and the damage is found only when it is read.
    bytes.replace(4 * 4096 + 100, 64, QByteArray(64, 'x'));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QFile text(ts.dir() + u8("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a data file\n");
    text.close();

    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{u8("--db"), damaged, u8("check")}, 1},
        {{u8("--db"), ts.dir() + u8("/notes.txt"), u8("check")}, 1},
        {{u8("--db"), ts.dir() + u8("/missing.mdb"), u8("check")}, 1},
        {{u8("--db"), ts.dir() + u8("/missing.mdb"), u8("export"), u8("details"), u8("x.xls")}, 1},
        {{u8("export"), u8("details"), ts.dir() + u8("/no/such/folder/x.xls")}, 1},
        {{u8("backup"), ts.dir() + u8("/no/such/folder/x.bak")}, 1},
        {{u8("export"), u8("everything"), u8("x.xls")}, 2},
        {{u8("backup")}, 2},
    };
    // Each case must leave the folder's file list as it was: no partial output and no leftover
    // file beside the data.
    const QStringList before = QDir(ts.dir()).entryList(QDir::Files | QDir::Hidden);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun r = cli(c.arguments);
        // Status 2 marks a wrong command line (an unknown list, backup without a target) and 1 a
        // failure while running.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(u8("lantong-cli: "))) << r.err.toStdString();
        EXPECT_EQ(QDir(ts.dir()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

// A backup on a CD: the staging tables cannot be refilled, so the lists are
// exported from the goods records as the refill would have copied them, and
// the command says so. The file is left exactly as it was.
TEST_F(DataCommands, AReadOnlyFileExportsItsListsWithoutTheRefill) {
    QDir().mkpath(ts.dir() + u8("/out"));
    const QByteArray before = bytesOf(ts.dbPath());
    // The guard makes the data file read-only for this test; where that cannot be done the test is
    // skipped rather than failed.
    UnwritableFolder readOnly(ts.dbPath());
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make the data file read-only here";
    for (const char* list : {"purchases", "sales"}) {
        SCOPED_TRACE(list);
        const QString out = ts.dir() + u8("/out/") + QString::fromLatin1(list) + u8(".xlsx");
        const CliRun r = cli({u8("export"), QString::fromLatin1(list), out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(u8("只读"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(u8("已导出 2 条记录"))) << r.out.toStdString();
        const auto sheets = readWorkbook(out);
        ASSERT_EQ(sheets.size(), 1);
        // A header and one row per goods record, in the order 0012 then B7.
        ASSERT_EQ(sheets[0].rows.size(), 3);
        EXPECT_EQ(sheets[0].rows[1].first(), QVariant(u8("0012")));
        EXPECT_EQ(sheets[0].rows[2].first(), QVariant(u8("B7")));
        // The purchases list has 13 columns and the sales list 15, as the refill would have
        // produced.
        EXPECT_EQ(sheets[0].rows[0].size(), std::string(list) == "purchases" ? 13 : 15);
    }
    // The data file is byte for byte unchanged and 表4 is still empty, which shows that nothing was
    // written to the staging tables.
    EXPECT_EQ(bytesOf(ts.dbPath()), before);
    EXPECT_EQ(ts.count(u8("表4")), 0);
}

// The data file in use is never an output, by whatever name or link; nor
// does a report replace an existing file that is not a PDF.
TEST_F(DataCommands, TheDataFileAndOtherFilesAreNeverReplaced) {
    const QString dir = ts.dir();
    // A symbolic link with a .pdf name still leads to the data file, so a PDF name alone must not
    // make it replaceable.
    ASSERT_TRUE(QFile::link(ts.dbPath(), dir + u8("/link.pdf")));
    ASSERT_TRUE(QFile::copy(ts.dbPath(), dir + u8("/copy.mdb")));
    QFile text(dir + u8("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("my notes\n");
    text.close();
    const QString hard = dir + u8("/hard.xls");
    ASSERT_EQ(
        ::link(QFile::encodeName(ts.dbPath()).constData(), QFile::encodeName(hard).constData()), 0);

    // Each case names as output the data file in use (by path, symbolic link or hard link), a file
    // that is not a PDF, or another data file; each must be refused with status 1.
    const QStringList cases[] = {
        {u8("report"), u8("sales"), u8("data.mdb")},
        {u8("report"), u8("details"), u8("link.pdf")},
        {u8("report"), u8("purchases"), hard},
        {u8("--db"), hard, u8("report"), u8("sales"), ts.dbPath()},
        {u8("report"), u8("sales"), u8("notes.txt")},
        {u8("--db"), u8("copy.mdb"), u8("report"), u8("sales"), u8("data.mdb")},
        {u8("export"), u8("details"), u8("data.mdb")},
        {u8("export"), u8("sales"), hard},
        {u8("backup"), u8("data.mdb")},
        {u8("backup"), u8("link.pdf")},
        {u8("--db"), u8("link.pdf"), u8("backup"), hard},
    };
    // Snapshots taken once, before the loop, so a refusal that still wrote something shows up in
    // the case that did it.
    const QByteArray database = bytesOf(ts.dbPath());
    const QByteArray copy = bytesOf(dir + u8("/copy.mdb"));
    const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliRun r = cli(arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(u8("lantong-cli: "))) << r.err.toStdString();
        EXPECT_EQ(bytesOf(ts.dbPath()), database);
        EXPECT_EQ(bytesOf(dir + u8("/copy.mdb")), copy);
        EXPECT_EQ(bytesOf(dir + u8("/notes.txt")), QByteArray("my notes\n"));
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), files);
    }

    // A PDF of an earlier run is replaced.
    const QString pdf = dir + u8("/sales.pdf");
    ASSERT_EQ(cli({u8("report"), u8("sales"), pdf}).status, 0);
    // Cutting the earlier PDF to 100 bytes means a file larger than that afterwards was written
    // again, not merely left in place.
    QFile(pdf).resize(100);
    const CliRun again = cli({u8("report"), u8("sales"), pdf});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_GT(bytesOf(pdf).size(), 100);
    EXPECT_TRUE(bytesOf(pdf).startsWith("%PDF-"));
}

// One line: the Chinese, then the engine's words once, in parentheses; the
// file is named once.
TEST_F(DataCommands, AFailureIsOneChineseLineWithTheEnginesWordsOnce) {
    QFile text(ts.dir() + u8("/notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a data file\n");
    text.close();
    const struct {
        QStringList arguments;
        const char* named;
        const char* engine;
    } cases[] = {
        {{u8("--db"), u8("notes.txt"), u8("check")},
         "notes.txt",
         "file is encrypted or is not a database"},
        {{u8("--db"), u8("notes.txt"), u8("export"), u8("details"), u8("x.xlsx")},
         "notes.txt",
         "file is encrypted or is not a database"},
        {{u8("--db"), u8("notes.txt"), u8("report"), u8("sales"), u8("x.pdf")},
         "notes.txt",
         "file is encrypted or is not a database"},
        // A missing file has one wording for every command, not the engine's.
        {{u8("--db"), u8("missing.mdb"), u8("backup"), u8("x.bak")},
         "missing.mdb",
         "no data file there; name one with --db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CliRun r = cli(c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        const QString line = r.err.trimmed();
        // "lantong-cli: " is 13 characters long, so index 13 is the first character of the
        // message, which must be outside ASCII.
        EXPECT_GT(line.at(13).unicode(), 0x7f) << "Chinese first: " << line.toStdString();
        EXPECT_EQ(line.count(u8(c.engine)), 1) << line.toStdString();
        EXPECT_EQ(line.count(u8(c.named)), 1) << line.toStdString();
        // The engine's words close the line, followed by a full-width closing parenthesis.
        EXPECT_TRUE(line.endsWith(u8(c.engine) + u8("）"))) << line.toStdString();
        EXPECT_FALSE(line.contains(u8(" / "))) << line.toStdString();
    }
}

// As under "ulimit -f 200": the export fails in Chinese, exits non-zero,
// and the earlier workbook of that name stays byte for byte.
TEST_F(DataCommands, AnExportPastTheFileSizeLimitFailsAndKeepsTheOldFile) {
    // 3000 sales, each with a 300-character remark, give about 900 KB of remark text alone, far
    // past the 200 KiB limit below.
    ts.exec(
        u8("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "INSERT INTO 表3 (客户姓名, 备注) SELECT '客户' || i, printf('%.300c', 'x') FROM n"));
    QTemporaryDir folder;
    const QString out = folder.path() + u8("/u.xls");
    const QByteArray old("last week's workbook");
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const CliRun r = cli({u8("export"), u8("details"), out}, [] {
        // 200 * 1024 = 204800 bytes, as both the soft and the hard limit, set in the child only.
        const rlimit small{200 * 1024, 200 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(r.status, 1) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(u8("已导出"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(u8("lantong-cli: 文件超过了系统允许的大小"))) << r.err.toStdString();
    EXPECT_EQ(bytesOf(out), old);
    // u.xls is the only file left in the folder, so the failed export leaves no partial file of
    // its own beside the old workbook.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u8("u.xls")});
}

}  // namespace
