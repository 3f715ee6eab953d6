// Start-up: the windows, their order, their data, and a start that fails.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "Application.h"
#include "CompanyDialog.h"
#include "Controls.h"
#include "PurchaseReport.h"
#include "PurchaseWindow.h"
#include "SalesDetailReport.h"
#include "SalesDetailsWindow.h"
#include "SalesSummaryReport.h"
#include "SalesWindow.h"
#include "Schema.h"
#include "TempStore.h"

using app::PurchaseWindow;
using sales::SalesDetailsWindow;
using sales::SalesWindow;

using company::CompanyDialog;
using reports::PurchaseReport;
using reports::ReportHolder;
using reports::SalesDetailReport;
using reports::SalesSummaryReport;

namespace {

// Only top-level widgets are checked, so this is true once any window or dialog of the program is
// on screen.
bool anyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

// An SQLCipher file keyed with another password, so opening it with the program's own key fails
// with the engine's message that the file is encrypted or is not a database.
void writeWrongKeyDatabase(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA key = 'not-the-password'; create table 表1(x);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

// One failing start: how to prepare the folder, the engine's message, and the Chinese first line
// of the box, whose %1 is the folder.
struct FailedStart {
    const char* name;
    std::function<void(const QString& dir)> prepare;
    const char* engineMessage;
    const char* userLine;  // what the first line tells the user
};

}  // namespace

TEST(StartUp, ABadDatabaseEndsTheProgramWithTheApplicationErrorBox) {
    const FailedStart cases[] = {
        {"no data.mdb", [](const QString&) {}, "unable to open database file",
         "没有找到数据文件 data.mdb（在文件夹“%1”中查找）。"},
        {"not a database",
         [](const QString& dir) {
             QFile f(dir + "/data.mdb");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // 8192 bytes of one letter, with no database header, so the engine refuses the file.
             f.write(QByteArray(8192, 'x'));
         },
         "file is encrypted or is not a database",
         "“%1/data.mdb”不是本程序的数据文件，或者已经损坏。"},
        {"another password", [](const QString& dir) { writeWrongKeyDatabase(dir + "/data.mdb"); },
         "file is encrypted or is not a database",
         "“%1/data.mdb”不是本程序的数据文件，或者已经损坏。"},
    };
    for (const FailedStart& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        c.prepare(dir.path());
        // The program looks for data.mdb in the working directory, so each case runs inside its
        // own prepared folder.
        WorkingDirectory cwd(dir.path());
        MessageRecorder messages;

        app::Application program;
        EXPECT_EQ(program.exec(), 1);

        ASSERT_EQ(messages.requests.size(), 1);
        const auto& box = messages.requests.front();
        EXPECT_EQ(box.title, "Application Error");
        EXPECT_EQ(box.icon, listui::Messages::Icon::Critical);
        EXPECT_EQ(box.buttons, listui::Messages::Buttons::Ok);
        EXPECT_TRUE(box.text.contains("data.mdb")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(c.engineMessage)) << box.text.toStdString();
        // Chinese first, the engine's English after it.
        EXPECT_TRUE(
            box.text.section(u'\n', 0, 0).startsWith(QString::fromUtf8(c.userLine).arg(dir.path())))
            << box.text.toStdString();
        // A failed start creates no windows at all, not only hidden ones.
        EXPECT_TRUE(program.windows().isEmpty());
        EXPECT_FALSE(anyWindowVisible());
    }
}

TEST(StartUp, AMissingTableOfTheStartStatementsEndsTheProgram) {
    TempStore store;
    // Dropping 表4 makes one of the start statements fail, and that failure alone must end the
    // start.
    store.exec("drop table 表4");
    MessageRecorder messages;
    app::Application program;
    EXPECT_EQ(program.exec(), 1);
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests.front().title, "Application Error");
    EXPECT_TRUE(messages.requests.front().text.contains("表4"))
        << messages.requests.front().text.toStdString();
    EXPECT_FALSE(anyWindowVisible());
}

TEST(StartUp, CreatesTheSevenWindowsInOrderWithTheirDataBeforeShowingTheMainWindow) {
    TempStore store;
    store.insertGoods("A1", "铅笔", 2, 10);
    store.insert("表2", {{"公司名称", "岚桐商行"},
                         {"公司地址", "杭州市"},
                         {"联系人", "张三"},
                         {"联系电话", "123"},
                         {"网址", "www.x.cn"},
                         {"备注", "无"}});
    store.insert("表3", {{"商品编码", "A1"}, {"客户姓名", "李四"}});
    MessageRecorder messages;

    app::Application program;
    QStringList order;
    // The hook runs as each window is created, records its class name, and checks that nothing is
    // on screen yet, since every window must exist before the main window shows.
    program.setCreationHook([&](QWidget* w) {
        order << w->metaObject()->className();
        EXPECT_FALSE(anyWindowVisible()) << "shown while creating " << order.back().toStdString();
    });

    bool mainShown = false;
    UiScript user;
    user.step(
        "main window active", [&] { return activeAndVisible(program.purchaseWindow()); },
        [&] {
            mainShown = true;
            PurchaseWindow* main = program.purchaseWindow();
            EXPECT_EQ(gridRows(main), 1);
            // The staging rows wait for the export that refills them.
            EXPECT_FALSE(main->exportStaging().isOpen());
            // The sales windows checked their statements but read their
            // rows only when first shown; the staging list waits as well.
            EXPECT_FALSE(program.salesWindow()->goods().isOpen());
            // Only the sale target is open before the sales window is shown; the goods list and
            // the staging list stay closed until then.
            EXPECT_TRUE(program.salesWindow()->saleTarget().isOpen());
            EXPECT_FALSE(program.salesWindow()->exportStaging().isOpen());
            EXPECT_EQ(gridRows(program.salesWindow()), 0);
            EXPECT_FALSE(program.salesDetailsWindow()->saleRecords().isOpen());
            EXPECT_EQ(gridRows(program.salesDetailsWindow()), 0);
            // The company window loaded its record at creation.
            CompanyDialog* company = program.companyDialog();
            EXPECT_EQ(control<QLineEdit>(company, "Edit1")->text(), "岚桐商行");
            EXPECT_EQ(control<QLineEdit>(company, "Edit2")->text(), "杭州市");
            EXPECT_EQ(control<QLineEdit>(company, "Edit3")->text(), "张三");
            EXPECT_EQ(control<QLineEdit>(company, "Edit4")->text(), "123");
            EXPECT_EQ(control<QLineEdit>(company, "Edit5")->text(), "www.x.cn");
            EXPECT_EQ(control<QLineEdit>(company, "Edit6")->text(), "无");
            EXPECT_TRUE(control<QLineEdit>(company, "Edit1")->isReadOnly());
            EXPECT_TRUE(control<QLineEdit>(company, "Edit5")->isReadOnly());
            // The report holders are connected but never shown; their rows
            // wait for a print command.
            for (ReportHolder* holder : std::initializer_list<ReportHolder*>{
                     program.purchaseReport(), program.salesSummaryReport(),
                     program.salesDetailReport()}) {
                EXPECT_FALSE(holder->rows().isOpen());
                EXPECT_TRUE(holder->connection().isOpen());
                EXPECT_FALSE(holder->isVisible());
                EXPECT_EQ(holder->windowTitle(), "打印预览");
            }
            // Closing the main window ends the event loop, and exec returns 0.
            main->close();
        });
    user.start();
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(order, QStringList({"app::PurchaseWindow", "sales::SalesWindow",
                                  "reports::SalesSummaryReport", "company::CompanyDialog",
                                  "reports::PurchaseReport", "sales::SalesDetailsWindow",
                                  "reports::SalesDetailReport"}));
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST(StartUp, AnEmptyCompanyTableLeavesTheCompanyFieldsEmpty) {
    TempStore store;
    // The dialog is built directly on an empty store, so loading finds no company record and each
    // of the six fields stays empty.
    CompanyDialog company;
    for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"})
        EXPECT_TRUE(control<QLineEdit>(&company, name)->text().isEmpty()) << name;
}

// No display, or one that is named but not there: the same Chinese words
// and status 1, never Qt's abort.
TEST(StartUp, WithoutADisplayTheProgramSaysHowToRunItUnderXvfb) {
    // LANTONG_BIN names the folder of the built program; without it the test is skipped, because
    // it runs the real binary in a child process.
    const QString bin = qEnvironmentVariable("LANTONG_BIN");
    if (bin.isEmpty()) GTEST_SKIP() << "LANTONG_BIN is not set";
    const struct {
        const char* display;
        const char* platform;
    } cases[] = {{nullptr, nullptr},
                 {":987", nullptr},
                 {"unix:987.0", nullptr},
                 {"127.0.0.1:987", nullptr},
                 {":987", "xcb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "no DISPLAY");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Any display settings inherited from the test run are removed, so only the case's values
        // reach the child.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        if (c.display) env.insert("DISPLAY", c.display);
        if (c.platform) env.insert("QT_QPA_PLATFORM", c.platform);
        program.setProcessEnvironment(env);
        program.start(bin + "/lantong", {});
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        const QString text = QString::fromUtf8(program.readAllStandardError());
        // Standard error names both ways to run under xvfb-run, after a first line in Chinese.
        EXPECT_TRUE(text.contains("xvfb-run -a ./run")) << text.toStdString();
        EXPECT_TRUE(text.contains("xvfb-run -a build/bin/lantong")) << text.toStdString();
        EXPECT_TRUE(text.startsWith("岚桐进销存管理软件需要图形显示环境")) << text.toStdString();
    }
}

// A table without one of its columns would open and fail at every add: the
// start says in Chinese what the file lacks.
TEST(StartUp, AMissingColumnEndsTheStartSayingWhatIsMissing) {
    TempStore store;
    // The goods table is rebuilt from its known definition minus the last column, 备注, so the file
    // opens but is missing one column.
    store::TableDef goods = store::knownTable(store::Tables::Goods);
    ASSERT_EQ(goods.columns.last().name, "备注");
    goods.columns.removeLast();
    store.exec("DROP TABLE 表1");
    store.exec(store::createTableSql(goods));
    MessageRecorder messages;
    app::Application program;
    EXPECT_EQ(program.exec(), 1);
    ASSERT_EQ(messages.requests.size(), 1);
    const QString text = messages.requests.front().text;
    EXPECT_EQ(messages.requests.front().title, "Application Error");
    EXPECT_TRUE(text.startsWith(
        QString("数据文件“%1”不完整：数据表“表1”没有列“备注”。").arg(store.dbPath())))
        << text.toStdString();
    EXPECT_FALSE(anyWindowVisible());
}

// Temporary files a killed backup or restore left beside the data file go at
// the next start; one another running copy is writing stays.
TEST(StartUp, TheStartRemovesTemporaryFilesLeftByAKilledCopy) {
    QTemporaryDir dir;
    // Both names have the prefix of a temporary file left beside data.mdb; the second is locked
    // below to stand for one that another running copy is writing.
    const QString stale = dir.path() + "/.lantong-tmp-data.mdb.a1B2c3";
    const QString held = dir.path() + "/.lantong-tmp-data.mdb.d4E5f6";
    for (const QString& name : {stale, held}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    QFile holding(held);
    ASSERT_TRUE(holding.open(QIODevice::ReadOnly));
    // The exclusive flock lasts while holding stays open, through the whole start, so the cleaning
    // must leave this file alone.
    ASSERT_EQ(::flock(holding.handle(), LOCK_EX), 0);
    WorkingDirectory cwd(dir.path());
    MessageRecorder messages;
    app::Application program;
    EXPECT_EQ(program.exec(), 1);  // no data.mdb there: the start ends after the cleaning
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(held));
}

TEST(StartUp, TheApplicationSpeaksChineseInFusionWithSimSunAsNotoSerifCjk) {
    // The test environment ran app::initialise already.
    EXPECT_EQ(QApplication::style()->name(), "fusion");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    // Whatever the machine's locale, what Qt draws itself is Chinese.
    QCalendarWidget calendar;
    EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
    // Day 1 is Monday, so its short Chinese name is checked, along with December's standalone name
    // just below.
    EXPECT_EQ(calendar.locale().dayName(1, QLocale::ShortFormat), "周一");
    EXPECT_EQ(calendar.locale().standaloneMonthName(12), "十二月");
    QDateEdit date(QDate(2024, 12, 2));
    EXPECT_EQ(date.locale().language(), QLocale::Chinese);
    // Both spellings of the family, at 13 pixels, must resolve through font matching to Noto Serif
    // CJK SC.
    for (const char* family : {"宋体", "SimSun"}) {
        QFont f(QString::fromUtf8(family));
        f.setPixelSize(13);
        EXPECT_TRUE(QFontInfo(f).family().startsWith("Noto Serif CJK SC"))
            << family << " -> " << QFontInfo(f).family().toStdString();
    }
}
