// A sale on a goods record that another computer's session holds (the
// owner's psql: BEGIN; SELECT … FOR UPDATE): the till never freezes. After a
// second the busy dialog shows with 取消; 取消 stops the statement, and the
// server's lock timeout ends the wait by itself; either way the user is told
// in Chinese and nothing of the sale is written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "AppTestSupport.h"
#include "Busy.h"
#include "Connection.h"
#include "ConnectionWork.h"
#include "Controls.h"
#include "Ledgers.h"
#include "MessageRecorder.h"
#include "SalesWindow.h"
#include "ServerWait.h"
#include "TempStore.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

const QString kGoods = QStringLiteral("表1");
const QString kSales = QStringLiteral("表3");

QProgressDialog* busyDialog() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QStringLiteral("BusyProgress") && w->isVisible())
            return qobject_cast<QProgressDialog*>(w);
    return nullptr;
}

QPushButton* cancelButton(QProgressDialog* dialog) {
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == u8("取消")) return b;
    return nullptr;
}

class ServerLockWait : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        store = std::make_unique<TempStore>(Ledger::Server);
        goodsId = store->insertGoods(u8("A1"), u8("圆规"), 2, 10);
        // As the program sets them, with a lock timeout the test can wait for.
        listui::installServerWaits();
        store::setServerLimits({3000, 60000});
        owner.setConnectionString(store->connectionString());
        owner.exec(QStringLiteral("BEGIN; SELECT * FROM \"表1\" WHERE \"ID\" = %1 FOR UPDATE")
                       .arg(goodsId));
        window = std::make_unique<sales::SalesWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->becomeActive();
        messages.requests.clear();
    }
    void TearDown() override {
        store::setServerLimits({});
        store::setSlowAnswerWait({});
    }

    // The selling panel filled for one unit at 3, and 确定 clicked; returns
    // when the click's handling ends.
    void sellOne() {
        control<QToolButton>(window, "SpeedButton1")->click();
        control<QLineEdit>(window, "Edit9")->setText(QStringLiteral("1"));
        control<QLineEdit>(window, "Edit8")->setText(QStringLiteral("3"));
        QTest::mouseClick(control<QPushButton>(window, "Button1"), Qt::LeftButton);
    }

    // Nothing of the sale reached the ledger, and the owner still holds the
    // row: its own change of it goes through.
    void expectNothingWritten() {
        EXPECT_EQ(store->count(kSales), 0);
        EXPECT_EQ(store->cell(kGoods, goodsId, u8("库存数量")), QVariant(10.0));
        EXPECT_EQ(
            owner.exec(QStringLiteral("UPDATE \"表1\" SET \"备注\" = 'owner' WHERE \"ID\" = %1")
                           .arg(goodsId)),
            1);
        owner.exec(QStringLiteral("COMMIT"));
        EXPECT_EQ(store->cell(kGoods, goodsId, u8("备注")), QVariant(u8("owner")));
    }

    std::unique_ptr<TempStore> store;
    qint64 goodsId = 0;
    store::Connection owner;
    MessageRecorder messages;
    std::unique_ptr<sales::SalesWindow> window;
};

TEST_F(ServerLockWait, TheWaitShowsItsDialogAndStopsAtCancel) {
    bool dialogHadCancel = false;
    UiScript user;
    user.step(
        "the wait's dialog", [] { return busyDialog() != nullptr; },
        [&] {
            QProgressDialog* dialog = busyDialog();
            QPushButton* cancel = cancelButton(dialog);
            dialogHadCancel = cancel != nullptr;
            if (cancel)
                QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                                  cancel->mapTo(dialog, cancel->rect().center()));
        });
    user.start(20000);
    sellOne();
    EXPECT_TRUE(user.done()) << user.timedOut().toStdString();
    EXPECT_TRUE(dialogHadCancel);
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.requests[0].text.contains(u8("没有写入任何内容")))
        << messages.requests[0].text.toStdString();
    expectNothingWritten();
}

TEST_F(ServerLockWait, TheLockTimeoutSaysAnotherComputerUsesTheRecord) {
    bool dialogShown = false;
    UiScript user;
    user.step(
        "the wait's dialog", [] { return busyDialog() != nullptr; },
        [&] { dialogShown = cancelButton(busyDialog()) != nullptr; });
    user.start(20000);
    sellOne();
    EXPECT_TRUE(user.done()) << user.timedOut().toStdString();
    EXPECT_TRUE(dialogShown);
    ASSERT_EQ(messages.requests.size(), 1);
    const QString said = messages.requests[0].text;
    EXPECT_TRUE(said.startsWith(u8("另一台电脑正在使用这条记录"))) << said.toStdString();
    EXPECT_TRUE(said.contains(u8("没有写入任何内容"))) << said.toStdString();
    expectNothingWritten();
}

}  // namespace
