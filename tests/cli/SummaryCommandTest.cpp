#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFile>
#include <QProcess>
#include <functional>

#include "QtPrinters.h"
#include "TempStore.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct SummaryRun {
    int status = -1;
    QByteArray out;
    QString err;
};

// lantong-cli summary on the working directory's data file; its output to
// `outputFile` when given.
SummaryRun summary(const QStringList& arguments, const QString& outputFile = {},
                   const std::function<void()>& inChild = {}) {
    QProcess p;
    if (inChild) p.setChildProcessModifier(inChild);
    if (!outputFile.isEmpty()) p.setStandardOutputFile(outputFile);
    p.start(qEnvironmentVariable("LANTONG_BIN") + QStringLiteral("/lantong-cli"),
            QStringList{u8("summary")} + arguments);
    SummaryRun r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class SummaryCommand : public ::testing::Test {
protected:
    void sale(const QString& date, const QString& name, double amount) {
        ts.insert(u8("表3"), {{u8("销售日期"), date},
                              {u8("商品编码"), u8("A1")},
                              {u8("商品名称"), name},
                              {u8("客户姓名"), name},
                              {u8("销售数量"), 1.0},
                              {u8("销售金额"), amount}});
    }
    TempStore ts;
};

// Written to a full disk the CSV was cut short and the status was 0.
TEST_F(SummaryCommand, AnOutputThatCannotBeWrittenFailsWithOneChineseLine) {
    for (int day = 1; day <= 28; ++day) sale(QStringLiteral("2026/2/%1").arg(day), u8("笔"), 1);
    const QStringList byDay{u8("--from"), u8("2025-06-01"), u8("--by"), u8("day")};
    const SummaryRun whole = summary(byDay);
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    ASSERT_GT(whole.out.size(), 600);

    const QString file = ts.dir() + u8("/summary.csv");
    const struct {
        const char* name;
        QString output;
        std::function<void()> inChild;
    } cases[] = {
        {"/dev/full", u8("/dev/full"), {}},
        {"a file past the size limit", file,
         [] {
             const rlimit limit{512, 512};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SummaryRun r = summary(byDay, c.output, c.inChild);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(u8("lantong-cli: 无法写出汇总"))) << r.err.toStdString();
    }
    // Written where it fits, the same bytes as on a pipe.
    const SummaryRun toFile = summary(byDay, file);
    EXPECT_EQ(toFile.status, 0) << toFile.err.toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), whole.out);
}

// The window counts the sales it cannot date under 日期无法识别; the
// command said nothing of them.
TEST_F(SummaryCommand, SalesWithoutAReadableDateAreCountedOnStandardError) {
    sale(u8("2026/2/1"), u8("笔"), 2);
    const SummaryRun before = summary({u8("--by"), u8("month")});
    ASSERT_EQ(before.status, 0);
    EXPECT_TRUE(before.err.isEmpty()) << before.err.toStdString();
    sale(u8("not a date"), u8("笔"), 5);
    sale(u8("2206/3/14"), u8("笔"), 7);  // a mistyped year
    const SummaryRun r = summary({u8("--by"), u8("month")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, before.out);  // the CSV as it was
    EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u8("有 2 条销售记录的销售日期无法识别"))) << r.err.toStdString();
}

// A repeated option kept the last silently; a wrong value printed only the
// usage; a failure nested two sets of brackets and said it in English twice.
TEST_F(SummaryCommand, EachWrongOptionIsOneLineThatSaysWhatIsWrong) {
    sale(u8("2026/2/1"), u8("笔"), 2);
    const struct {
        QStringList arguments;
        int status;
        const char* says;
    } cases[] = {
        {{u8("--by"), u8("week")}, 2, "“--by”的值“week”无效"},
        {{u8("--by"), u8("day"), u8("--by"), u8("month")}, 2, "选项“--by”给了两次"},
        {{u8("--from"), u8("2026-01-01"), u8("--from"), u8("2026-02-01")},
         2,
         "选项“--from”给了两次"},
        {{u8("--to"), u8("2026-01-01"), u8("--to"), u8("2026-01-01")}, 2, "选项“--to”给了两次"},
        {{u8("--from")}, 2, "选项“--from”后缺少值"},
        {{u8("--from"), u8("2026-13-01")}, 2, "“--from”的值“2026-13-01”不是日期"},
        {{u8("--week"), u8("1")}, 2, "选项“--week”"},
        {{u8("--from"), u8("2026-03-01"), u8("--to"), u8("2026-02-01")},
         2,
         "结束日期（--to）早于开始日期（--from）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const SummaryRun r = summary(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(u8("usage"))) << r.err.toStdString();
    }
    // A file that is no ledger: its name and the engine's words once, in one
    // set of brackets.
    QFile notes(ts.dir() + u8("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a data file\n");
    notes.close();
    QProcess p;
    p.start(qEnvironmentVariable("LANTONG_BIN") + QStringLiteral("/lantong-cli"),
            {u8("--db"), u8("notes.txt"), u8("summary")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString line = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    EXPECT_EQ(line.count(u8("（")), 1) << line.toStdString();
    EXPECT_EQ(line.count(u8("file is encrypted or is not a database")), 1) << line.toStdString();
    EXPECT_EQ(line.count(u8("notes.txt")), 1) << line.toStdString();
    EXPECT_FALSE(line.contains(u8("could not"))) << line.toStdString();
}

// The CSV opens right in a spreadsheet: a byte order mark for the Chinese,
// and a name such as =1+1 as the text it is, not a formula; --help says both.
TEST_F(SummaryCommand, TheCsvHasAByteOrderMarkAndNoFormulas) {
    sale(u8("2026/2/1"), u8("=1+1"), 2);
    sale(u8("2026/2/1"), u8("@SUM(A1)"), -3);
    const SummaryRun r = summary({u8("--by"), u8("customer")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.startsWith("\xEF\xBB\xBF"
                         "客户姓名,"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\n'=1+1,2,1,1\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\n'@SUM(A1),-3,1,1\n")) << r.out.toStdString();
    QProcess help;
    help.start(qEnvironmentVariable("LANTONG_BIN") + QStringLiteral("/lantong-cli"),
               {u8("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    EXPECT_TRUE(text.contains(u8("BOM"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u8("单引号"))) << text.toStdString();
}

}  // namespace
