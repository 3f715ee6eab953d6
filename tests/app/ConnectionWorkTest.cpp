// The waits that run on a worker thread (数据导出's refill, a report's rows,
// the selling panel's customer list) against what the window does
// meanwhile: its look for other tills' changes, activations, 取消 and Esc,
// and a connection that drops mid-wait. A connection belongs to one thread
// at a time; run under ThreadSanitizer (LANTONG_TSAN) these show any touch
// from two.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <thread>

#include "AppTestSupport.h"
#include "Busy.h"
#include "Connection.h"
#include "ConnectionWork.h"
#include "Controls.h"
#include "FileDialogAnswer.h"
#include "MainWindowFixture.h"
#include "PreviewWindow.h"
#include "PurchaseReport.h"
#include "SalesWindow.h"
#include "ServerWait.h"
#include "StoreError.h"
#include "WorkbookReader.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

const QString kGoods = QStringLiteral("表1");
const QString kSales = QStringLiteral("表3");
const QString kStaging = QStringLiteral("表4");

// The busy dialog of runBusy(), when it shows.
QProgressDialog* busyDialog() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("BusyProgress") && w->isVisible())
            return qobject_cast<QProgressDialog*>(w);
    return nullptr;
}

void clickCancel(QProgressDialog* dialog) {
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == u8("取消"))
            QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                              b->mapTo(dialog, b->rect().center()));
}

// Esc on the busy dialog, then 取消 should the dialog still show.
void escape(QProgressDialog* dialog) {
    QTest::keyClick(dialog, Qt::Key_Escape);
    if (dialog->isVisible()) clickCancel(dialog);
}

// Another computer's session holding a table, as the owner's psql or a
// second copy of the program on the file would: on the server an explicit
// lock (reads wait too when `readsWait`), on the file a write lock
// (reads wait too with the exclusive one).
class TableHolder {
public:
    explicit TableHolder(const TempStore& store) : m_server(store.ledger() == Ledger::Server) {
        m_connection.setConnectionString(store.connectionString());
        m_connection.open();
    }
    ~TableHolder() { release(); }
    void hold(const QString& table, bool readsWait) {
        if (m_server)
            m_connection.exec(QStringLiteral("BEGIN; LOCK TABLE \"%1\" IN %2 MODE")
                                  .arg(table, readsWait ? QStringLiteral("ACCESS EXCLUSIVE")
                                                        : QStringLiteral("EXCLUSIVE")));
        else
            m_connection.exec(readsWait ? QStringLiteral("BEGIN EXCLUSIVE")
                                        : QStringLiteral("BEGIN IMMEDIATE"));
        m_holding = true;
    }
    void release() {
        if (m_holding) m_connection.exec(QStringLiteral("ROLLBACK"));
        m_holding = false;
    }
    // Ends the server sessions of the program that wait for a lock: the
    // connection dropped mid-wait. None on the file.
    void dropWaitingSessions() {
        if (!m_server) return;
        m_connection.exec(QStringLiteral(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> "
            "pg_backend_pid() AND application_name = 'lantong' AND wait_event_type = 'Lock'"));
    }

private:
    bool m_server;
    bool m_holding = false;
    store::Connection m_connection;
};

// Every first line the user was shown is Chinese: a failure of the engine
// reaches nobody in its own words.
void expectChineseFirstLines(const MessageRecorder& messages) {
    for (const auto& r : messages.requests) {
        const QString first = r.text.section(u'\n', 0, 0);
        bool chinese = false;
        for (QChar c : first) chinese = chinese || c.unicode() >= 0x4e00;
        EXPECT_TRUE(chinese) << r.text.toStdString();
    }
}

class ConnectionWork : public MainWindowFixture, public ::testing::WithParamInterface<Ledger> {
protected:
    ConnectionWork() : MainWindowFixture(GetParam()) {}
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        for (int i = 0; i < kGoodsCount; ++i)
            store.insertGoods(QStringLiteral("G%1").arg(i, 4, 10, QChar(u'0')), u8("铅笔"), 1.5,
                              i % 7);
        listui::installServerWaits();
        // Long enough for the slowest run under a sanitizer: the test ends
        // each wait itself.
        store::setServerLimits({30000, 0});
        listui::setBusyDialogDelay(0);
        start();
        // The window looks for other tills' changes all the time, not twice
        // a second: a look that touched the connection the worker holds
        // would happen for sure.
        if (auto* watch = main->findChild<QTimer*>(QStringLiteral("ChangeWatch")))
            watch->setInterval(1);
    }
    void TearDown() override {
        listui::setBusyDialogDelay(1000);
        store::setServerLimits({});
        store::setSlowAnswerWait({});
    }

    void clickExport() { control<QToolButton>(main, "SpeedButton7")->click(); }

    static constexpr int kGoodsCount = 300;
    QTemporaryDir out;
};

// 数据导出 in the main window while another session holds 表4: the refill
// waits on a worker, the connection drops (on the server) and the user
// presses Esc, in both orders, twenty times. Each time the staging table
// holds no part of a refill, the user reads Chinese, and the window goes on working: the
// export after them writes every record.
TEST_P(ConnectionWork, ExportDroppedMidRefillAndEscapedTwentyTimes) {
    {
        FileDialogAnswer skip{QString()};
        clickExport();  // fills 表4 once
    }
    ASSERT_EQ(store.count(kStaging), kGoodsCount);
    messages.requests.clear();
    TableHolder other(store);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        other.hold(kStaging, false);
        FileDialogAnswer skip{QString()};
        UiScript user;
        user.step(
            "the busy dialog", [] { return busyDialog() != nullptr; },
            [&] {
                QProgressDialog* dialog = busyDialog();
                if (round % 2 == 0) {
                    other.dropWaitingSessions();
                    escape(dialog);
                } else {
                    escape(dialog);
                    other.dropWaitingSessions();
                }
                other.release();
            });
        user.start(60000);
        clickExport();
        EXPECT_TRUE(user.done()) << user.timedOut().toStdString();
        other.release();
        // Never a part: refilled whole, or as it was (on the file a stopped
        // export leaves it emptied, as the export's own pass before the
        // refill does).
        const int staged = store.count(kStaging);
        EXPECT_TRUE(staged == kGoodsCount || (GetParam() == Ledger::File && staged == 0)) << staged;
        expectChineseFirstLines(messages);
        messages.requests.clear();
        EXPECT_EQ(busyDialog(), nullptr);
    }
    const QString chosen = out.path() + u8("/进货表");
    {
        FileDialogAnswer answer(chosen);
        clickExport();
        EXPECT_TRUE(answer.seen().answered);
    }
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].text, u8("成功导出全部数据!"));
    EXPECT_EQ(readWorkbook(chosen + u8(".xls"))[0].rows.size(), kGoodsCount + 1);
    EXPECT_EQ(gridRows(main.get()), kGoodsCount);
}

// Each wait that runs on a worker stops at 取消 while another session holds
// what it reads or writes, shows nothing of a result, and runs whole once
// the table is free: the export's refill, a report's rows, the selling
// panel's customers.
TEST_P(ConnectionWork, ExportPrintAndSellingPanelWaitsStopAtCancel) {
    store.insert(kSales, {{u8("客户姓名"), u8("张三")}, {u8("销售数量"), 1.0}});
    TableHolder other(store);
    reports::PurchaseReport report;
    int previews = 0;
    QObject::connect(&report, &reports::ReportHolder::previewShown,
                     [&](reports::PreviewWindow* preview) {
                         ++previews;
                         QTimer::singleShot(0, preview, &QWidget::close);
                     });
    auto sellWindow = std::make_unique<sales::SalesWindow>();
    sellWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sellWindow.get()));
    sellWindow->becomeActive();
    if (auto* watch = sellWindow->findChild<QTimer*>(QStringLiteral("ChangeWatch")))
        watch->setInterval(1);
    auto* customers = control<QComboBox>(sellWindow, "ComboBox1");

    struct Wait {
        const char* name;
        QString table;
        bool readsWait;
        std::function<void()> run;
        std::function<bool()> resultShown;
    };
    bool fileChosen = false;
    const Wait waits[] = {
        {"export", kStaging, false,
         [&] {
             FileDialogAnswer skip{QString()};
             clickExport();
             fileChosen = skip.seen().answered;
         },
         [&] { return fileChosen; }},
        {"print", kGoods, true, [&] { report.printReport(main.get()); },
         [&] { return previews > 0; }},
        {"selling panel", kSales, true,
         [&] { control<QToolButton>(sellWindow, "SpeedButton1")->click(); },
         [&] { return customers->count() > 0; }},
    };
    for (const Wait& w : waits) {
        SCOPED_TRACE(w.name);
        other.hold(w.table, w.readsWait);
        bool dialogSeen = false;
        UiScript user;
        user.step(
            "the busy dialog", [] { return busyDialog() != nullptr; },
            [&] {
                dialogSeen = true;
                clickCancel(busyDialog());
            });
        user.start(60000);
        w.run();
        other.release();
        EXPECT_TRUE(user.done()) << user.timedOut().toStdString();
        EXPECT_TRUE(dialogSeen);
        EXPECT_FALSE(w.resultShown());
        EXPECT_TRUE(messages.requests.isEmpty()) << messages.requests.value(0).text.toStdString();
        messages.requests.clear();

        // Free now: the same command runs whole.
        w.run();
        EXPECT_TRUE(w.resultShown());
        messages.requests.clear();
    }
}

INSTANTIATE_ON_BOTH_LEDGERS(ConnectionWork);

// The connection a worker holds is left alone by the thread that lent it:
// its looks say nothing, an action that would reach the ledger is refused
// with a Chinese sentence, and the worker itself uses it as usual.
TEST(ConnectionLending, TheLendingThreadLeavesTheConnectionAlone) {
    TempStore store;
    store.insertGoods(u8("A"), u8("笔"), 1, 2);
    store::Connection c;
    c.open();
    ASSERT_NE(c.mark(), store::Connection::Mark{});
    {
        const store::Connection::Lent lent(c);
        EXPECT_TRUE(c.usedElsewhere());
        EXPECT_EQ(c.mark(), store::Connection::Mark{});
        EXPECT_EQ(c.heard(), -1);
        try {
            c.exec(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << "the lending thread used the connection";
        } catch (const store::Error& e) {
            EXPECT_TRUE(e.message().startsWith(u8("这个窗口正在等待数据库")))
                << e.message().toStdString();
        }
        bool workerUsedIt = false;
        std::thread worker([&] {
            workerUsedIt =
                !c.usedElsewhere() && c.exec(QStringLiteral("UPDATE 表1 SET 备注 = 'x'")) == 1;
        });
        worker.join();
        EXPECT_TRUE(workerUsedIt);
    }
    EXPECT_FALSE(c.usedElsewhere());
    EXPECT_NE(c.mark(), store::Connection::Mark{});
}

}  // namespace
