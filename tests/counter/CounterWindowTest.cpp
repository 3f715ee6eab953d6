/*
 * Drives the counter window from the keyboard, once for each ledger kind. It covers scanning,
 * prices, totals, payment, returns mode, clearing and deleting lines, searching by name and
 * editing lines in place. SetUp adds 6901 (price 5, quantity 10) and 6902 (price 2.5, quantity 3)
 * and gives 6901 a sale price of 8. It then shows the window and waits until the window is
 * exposed, so that key clicks reach it. Each test checks the window's lines and stored baskets,
 * its labels found by object name, and the ledger cells read through the TempStore.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include "CounterWindow.h"
#include "Ledgers.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "SaleRules.h"
#include "Schema.h"
#include "TempStore.h"

// The counter window driven from the keyboard, on both ledgers.
namespace {

namespace Col = store::Columns;
using Buttons = listui::Messages::Buttons;
using Icon = listui::Messages::Icon;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

class CounterWindowTest : public ::testing::TestWithParam<Ledger> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        pen = ts.insertGoods(QStringLiteral("6901"), u8("钢笔"), 5, 10);
        ink = ts.insertGoods(QStringLiteral("6902"), u8("墨水"), 2.5, 3);
        // Only 6901 gets a sale price, so the two goods test both price sources: the latest sale
        // price (8) and the purchase price (2.5).
        ts.exec(QStringLiteral("UPDATE 表1 SET 销售单价 = 8 WHERE 商品编码 = '6901'"));
        window = std::make_unique<counter::CounterWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <class T>
    T* child(const char* name) {
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit* scan() { return child<QLineEdit>("ScanEdit"); }
    QString label(const char* name) { return child<QLabel>(name)->text(); }

    // Types into the focused widget as a scanner does: keys, then Enter.
    void scanCode(const QString& code) {
        QWidget* focused = QApplication::focusWidget();
        // Asserting the focus makes a test fail at once if an earlier step left the focus
        // somewhere other than the scan field.
        ASSERT_EQ(focused, scan()) << "the scan field has the focus";
        QTest::keyClicks(focused, code);
        QTest::keyClick(focused, Qt::Key_Return);
    }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }

    TempStore ts{usableLedger(GetParam())};
    qint64 pen = 0, ink = 0;
    std::unique_ptr<counter::CounterWindow> window;
};

INSTANTIATE_ON_BOTH_LEDGERS(CounterWindowTest);

}  // namespace

TEST_P(CounterWindowTest, ScannedCodesMakeABasketThatIsPaidAndStored) {
    MessageRecorder boxes;
    scanCode(QStringLiteral("6901"));
    scanCode(QStringLiteral("6902"));
    scanCode(QStringLiteral("6901"));
    // A second scan of 6901 adds to its line, giving quantity 2. The total is 2 × 8 + 1 × 2.5 =
    // 18.5, over 2 kinds and 3 items.
    ASSERT_EQ(window->lines().size(), 2);
    EXPECT_EQ(window->lines()[0].quantity, QStringLiteral("2"));
    EXPECT_EQ(window->lines()[0].price, QStringLiteral("8")) << "its latest sale price";
    EXPECT_EQ(window->lines()[1].price, QStringLiteral("2.5")) << "never sold: purchase price";
    EXPECT_EQ(label("TotalLabel"), QStringLiteral("18.5"));
    EXPECT_EQ(label("ItemsLabel"), u8("2 种商品，共 3 件"));

    // Not a code: a beep, a line under the field, the text kept selected.
    scanCode(QStringLiteral("999"));
    EXPECT_EQ(label("NoticeLabel"), u8("没有商品编码为“999”的商品。"));
    EXPECT_EQ(scan()->selectedText(), QStringLiteral("999"));
    EXPECT_EQ(window->lines().size(), 2);
    scan()->clear();

    // Enter on the empty field: 收款, the total offered, change shown.
    scanCode(QString());
    auto* received = child<QLineEdit>("ReceivedEdit");
    ASSERT_EQ(QApplication::focusWidget(), received);
    EXPECT_EQ(received->text(), QStringLiteral("18.5"));
    QTest::keyClicks(received, QStringLiteral("50"));
    // 50 − 18.5 = 31.5, which shows the typed 50 replaced the offered 18.5.
    EXPECT_EQ(label("ChangeLabel"), QStringLiteral("31.5"));
    QTest::keyClick(received, Qt::Key_Return);
    boxes.expectNone();
    EXPECT_TRUE(window->lines().isEmpty());
    EXPECT_EQ(label("ChangeLabel"), QStringLiteral("31.5"));
    EXPECT_EQ(QApplication::focusWidget(), scan()) << "back to scanning";
    // One sales row per basket line; the stock goes from 10 − 2 = 8 and from 3 − 1 = 2.
    EXPECT_EQ(ts.count(store::Tables::Sales), 2);
    EXPECT_EQ(ts.cell(store::Tables::Goods, pen, Col::Stock).toDouble(), 8);
    EXPECT_EQ(ts.cell(store::Tables::Goods, ink, Col::Stock).toDouble(), 2);
    ASSERT_EQ(window->storedBaskets().size(), 1);
    EXPECT_EQ(window->storedBaskets()[0].total, QStringLiteral("18.5"));
    EXPECT_EQ(child<QListWidget>("LastBaskets")->count(), 1);
}

TEST_P(CounterWindowTest, ReturnsModeAndEscapeAndTooLittleMoney) {
    MessageRecorder boxes;
    scanCode(QStringLiteral("6902"));
    scanCode(QStringLiteral("6902"));
    scanCode(QStringLiteral("6902"));
    // The stock of 3 is in the basket: a fourth is refused at the scan.
    scanCode(QStringLiteral("6902"));
    EXPECT_EQ(window->lines()[0].quantity, QStringLiteral("3"));
    EXPECT_TRUE(label("NoticeLabel").contains(sales::kStockShort));
    scan()->clear();

    key(Qt::Key_F9);
    auto* received = child<QLineEdit>("ReceivedEdit");
    received->clear();
    QTest::keyClicks(received, QStringLiteral("5"));
    // The basket is 3 × 2.5 = 7.5, so 5 is refused and nothing is stored; 7.5 is exact and leaves
    // change 0.
    QTest::keyClick(received, Qt::Key_Return);
    EXPECT_EQ(label("NoticeLabel"), u8("实收金额不足，请重新输入！"));
    EXPECT_EQ(ts.count(store::Tables::Sales), 0);
    received->clear();
    QTest::keyClicks(received, QStringLiteral("7.5"));
    QTest::keyClick(received, Qt::Key_Return);
    EXPECT_EQ(ts.count(store::Tables::Sales), 1);
    EXPECT_EQ(label("ChangeLabel"), QStringLiteral("0"));

    // 退货 of one of them.
    key(Qt::Key_F8);
    EXPECT_EQ(label("ModeLabel"), u8("退货"));
    scanCode(QStringLiteral("6902"));
    scanCode(QStringLiteral("6902"));
    scanCode(QStringLiteral("6902"));
    scanCode(QStringLiteral("6902"));  // only three were sold
    // Only three 6902 were sold, so returns stop at a quantity of 3.
    EXPECT_EQ(window->lines()[0].quantity, QStringLiteral("3"));
    // Esc asks before the basket goes; Cancel keeps it.
    boxes.answer = false;
    key(Qt::Key_Escape);
    boxes.expectOne(u8("确定要清空收银台上的全部商品吗？"), Buttons::OkCancel, Icon::Warning);
    EXPECT_EQ(window->lines().size(), 1);
    // Delete on the empty field takes the selected line out.
    scan()->clear();
    key(Qt::Key_Delete);
    EXPECT_TRUE(window->lines().isEmpty());
    scanCode(QStringLiteral("6902"));
    key(Qt::Key_F9);
    // Return accepts the offered amount unchanged. After selling 3 the stock was 0 and the sold
    // quantity 3; returning 1 gives stock 1 and sold quantity 2.
    key(Qt::Key_Return);
    EXPECT_EQ(ts.count(store::Tables::Sales), 2);
    EXPECT_EQ(ts.cell(store::Tables::Goods, ink, Col::Stock).toDouble(), 1);
    EXPECT_EQ(ts.cell(store::Tables::Goods, ink, Col::SaleQuantity).toDouble(), 2);

    // Esc with lines, answered OK: emptied.
    key(Qt::Key_F8);
    scanCode(QStringLiteral("6901"));
    boxes.answer = true;
    key(Qt::Key_Escape);
    boxes.expectOne(u8("确定要清空收银台上的全部商品吗？"), Buttons::OkCancel, Icon::Warning);
    EXPECT_TRUE(window->lines().isEmpty());
}

TEST_P(CounterWindowTest, ANameFragmentListsMatchesToPick) {
    ts.insertGoods(QStringLiteral("7001"), u8("钢笔芯"), 1, 10);
    scan()->insert(u8("钢笔"));
    QTest::keyClick(scan(), Qt::Key_Return);  // no such code: the matches
    auto* matches = child<QListWidget>("MatchList");
    ASSERT_TRUE(matches->isVisible());
    // The fragment matches both 钢笔 and 钢笔芯.
    EXPECT_EQ(matches->count(), 2);
    QTest::keyClick(scan(), Qt::Key_Down);
    QTest::keyClick(scan(), Qt::Key_Down);
    // Two presses of Down in the scan field move the choice to the second match, which the test
    // expects to be 7001.
    QTest::keyClick(scan(), Qt::Key_Return);
    ASSERT_EQ(window->lines().size(), 1);
    EXPECT_EQ(window->lines()[0].code, QStringLiteral("7001"));
    EXPECT_FALSE(matches->isVisible());
}

TEST_P(CounterWindowTest, PriceAndQuantityEditedInPlace) {
    MessageRecorder boxes;
    scanCode(QStringLiteral("6901"));
    auto* grid = child<QTableWidget>("BasketGrid");
    // Column 4 is the quantity, column 3 the price and column 5 the amount: 3.3 × 2.5 = 8.25.
    grid->item(0, 4)->setText(QStringLiteral("2.5"));
    grid->item(0, 3)->setText(QStringLiteral("3.3"));
    EXPECT_EQ(window->lines()[0].quantity, QStringLiteral("2.5"));
    EXPECT_EQ(grid->item(0, 5)->text(), QStringLiteral("8.25"));
    EXPECT_EQ(label("TotalLabel"), QStringLiteral("8.25"));
    grid->item(0, 4)->setText(QStringLiteral("abc"));
    // The notice numbers lines from 1.
    EXPECT_EQ(label("NoticeLabel"), u8("第1行的单价或数量不是有效的数字。"));
    // 收款 refuses it, naming the line, and nothing is stored.
    key(Qt::Key_F9);
    key(Qt::Key_Return);
    ASSERT_EQ(boxes.requests.size(), 1);
    // The refusal names the line by number, code and name.
    EXPECT_TRUE(boxes.requests[0].text.startsWith(u8("第1行（6901 钢笔）：")))
        << boxes.requests[0].text.toStdString();
    EXPECT_EQ(ts.count(store::Tables::Sales), 0);
}
