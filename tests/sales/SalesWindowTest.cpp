// The sales window: selling from stock through the selling panel, the
// customer box, the search panel, refresh and becoming active.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <utility>

#include "Controls.h"
#include "FloatingPanel.h"
#include "PanelInk.h"
#include "RecordGrid.h"
#include "SalesWindow.h"
#include "Schema.h"
#include "Statement.h"
#include "TempStore.h"
#include "WindowTestSupport.h"

namespace {

using namespace salestest;

const QString kGoods = QStringLiteral("表1");
const QString kSales = QStringLiteral("表3");

// Columns of the sales window's grid.
enum GoodsColumn {
    // The enum values are grid column indexes; the gaps between them are columns these tests never
    // read.
    Code = 0,
    BoughtAmount = 7,
    SalePrice = 8,
    SoldQuantity = 9,
    SoldAmount = 10,
    Profit = 11,
    Stock = 12,
    StockAmount = 13
};

// Each test builds the sales window over a test store reached through ts, and checks message boxes
// through boxes; form and grid are the window and its goods list once open() has run.
class SalesWindowTest : public WindowFixture<sales::SalesWindow> {
protected:
    // The ledger defaults to File, so plain TEST_F cases never need a server; the parameterized
    // subclass passes its parameter instead.
    explicit SalesWindowTest(Ledger ledger = Ledger::File) : WindowFixture(ledger) {}

    // Inserts one goods row, naming it after its code, and returns its rowid; the tests compare
    // that id with dataset bookmarks and pass it to ts.cell.
    qint64 goods(const QString& code, double price, double quantity,
                 const QMap<QString, QVariant>& more = {}) {
        return ts.insertGoods(code, QStringLiteral("商品") + code, price, quantity, more);
    }
    // Inserts a sales row holding only the customer's name, phone, address and remark, so the
    // customer box has history to list and look up.
    qint64 sale(const QVariant& customer, const QString& phone = {}, const QString& address = {},
                const QString& remark = {}) {
        return ts.insert(kSales, {{QStringLiteral("客户姓名"), customer},
                                  {QStringLiteral("联系电话"), phone},
                                  {QStringLiteral("详细地址"), address},
                                  {QStringLiteral("备注"), remark}});
    }
};

// What runs on the server ledger too.
class SalesWindowLedgers : public SalesWindowTest, public ::testing::WithParamInterface<Ledger> {
protected:
    // GetParam is already usable in the constructor, so the fixture is built on the ledger of the
    // current parameter.
    SalesWindowLedgers() : SalesWindowTest(GetParam()) {}
    // When the parameter is the server ledger and no server is reachable, the case is skipped
    // rather than failed.
    void SetUp() override { SKIP_WITHOUT_SERVER(GetParam()); }
};

INSTANTIATE_ON_BOTH_LEDGERS(SalesWindowLedgers);

// The worked sale, start to end, through the user's own gestures.
TEST_P(SalesWindowLedgers, SellingThroughThePanelStoresBothRecordsAndUpdatesTheRowInPlace) {
    // A1 is bought at 8 with 10 in stock (bought amount 80) and B2 at 2 with 5 (amount 10); the
    // footer totals checked later start from these.
    const qint64 a = goods(QStringLiteral("A1"), 8, 10, {{QStringLiteral("单位"), "支"}});
    const qint64 b = goods(QStringLiteral("B2"), 2, 5);
    open();
    int reloads = 0;
    // Counts every reset of the goods dataset, so the end of the test can prove the sale updated
    // the row without reloading the list.
    QObject::connect(&form->goods(), &store::Dataset::aboutToReset, [&] { ++reloads; });

    doubleClickRow(grid, 0);
    boxes.expectNone();
    ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    // The panel always opens at this fixed spot; the test that opens it three ways checks that a
    // dragged panel comes back here too.
    EXPECT_EQ(control<listui::FloatingPanel>(form, "Panel2")->pos(), QPoint(642, 46));
    EXPECT_EQ(control<QDateEdit>(form, "DateTimePicker1")->date(), QDate::currentDate());
    const QStringList shown{
        control<QLineEdit>(form, "Edit1")->text(), control<QLineEdit>(form, "Edit2")->text(),
        control<QLineEdit>(form, "Edit5")->text(), control<QLineEdit>(form, "Edit6")->text(),
        control<QLineEdit>(form, "Edit7")->text(), control<QLineEdit>(form, "Edit8")->text(),
        control<QLineEdit>(form, "Edit9")->text(), control<QLineEdit>(form, "Edit10")->text()};
    // Price, quantity and amount start at 0 for a new sale, while the code, name, unit and bought
    // price and stock come from row A1.
    EXPECT_EQ(shown, (QStringList{"A1", "商品A1", "支", "8", "10", "0", "0", "0"}));

    retype(control<QLineEdit>(form, "Edit9"), QStringLiteral("3"));
    // With the price still 0, a quantity of 3 gives 0 × 3 = 0; the amount only becomes visible
    // once the price is typed.
    EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QStringLiteral("0"));
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("12.5"));
    // 12.5 × 3 = 37.5, recomputed from the price field's change alone.
    EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QStringLiteral("37.5"));
    type(control<QComboBox>(form, "ComboBox1")->lineEdit(), "张三");
    QTest::keyClicks(control<QLineEdit>(form, "Edit11"), QStringLiteral("123"));
    boxes.expectNone();

    // The list stays usable: the sale still goes to the record the panel shows.
    clickRow(grid, 1);
    // The grid's current record moves to B2, but the panel still holds A1's data, so the save must
    // not follow the grid's cursor.
    ASSERT_EQ(form->goods().bookmark(), b);
    QTest::mouseClick(control<QPushButton>(form, "Button1"), Qt::LeftButton);
    boxes.expectOne("销售商品成功！");
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());

    ASSERT_EQ(ts.count(kSales), 1);
    // After the save the sale dataset's bookmark is the new row, which gives the rowid to read
    // back from 表3.
    const qint64 saleId = form->saleTarget().bookmark();
    const QString date = ts.cell(kSales, saleId, QStringLiteral("销售日期")).toString();
    // The stored date is text whose date part is in yyyy/M/d form and is followed by a space, so
    // only that prefix is compared.
    EXPECT_TRUE(date.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy/M/d "))))
        << date.toStdString();
    const QMap<QString, QVariant> saleRow{{QStringLiteral("商品编码"), QStringLiteral("A1")},
                                          {QStringLiteral("单位"), "支"},
                                          {QStringLiteral("销售单价"), 12.5},
                                          {QStringLiteral("销售数量"), 3.0},
                                          {QStringLiteral("销售金额"), 37.5},
                                          {QStringLiteral("客户姓名"), "张三"},
                                          {QStringLiteral("联系电话"), QStringLiteral("123")}};
    for (auto it = saleRow.begin(); it != saleRow.end(); ++it)
        EXPECT_EQ(ts.cell(kSales, saleId, it.key()), it.value()) << it.key().toStdString();
    const QMap<QString, QVariant> goodsRow{
        {QStringLiteral("销售单价"), 12.5}, {QStringLiteral("销售数量"), 3.0},
        {QStringLiteral("销售金额"), 37.5}, {QStringLiteral("销售利润"), 13.5},
        {QStringLiteral("库存数量"), 7.0},  {QStringLiteral("库存金额"), 56.0}};
    // Worked numbers: amount 3 × 12.5 = 37.5, profit 37.5 − 3 × 8 = 13.5, stock 10 − 3 = 7, stock
    // amount 7 × 8 = 56.
    for (auto it = goodsRow.begin(); it != goodsRow.end(); ++it)
        EXPECT_EQ(ts.cell(kGoods, a, it.key()), it.value()) << it.key().toStdString();
    // B2 is untouched even though it was the grid's current row when 确定 was pressed.
    EXPECT_EQ(ts.cell(kGoods, b, QStringLiteral("库存数量")), QVariant(5.0));

    // In place, without a reload: the row, the current row and the four sums.
    EXPECT_EQ(reloads, 0);
    // The current row stays on B2 after the save, which shows the list was not repositioned by a
    // reload.
    EXPECT_EQ(form->goods().bookmark(), b);
    const auto cell = [&](int column) { return grid->model()->index(0, column).data().toString(); };
    EXPECT_EQ(QStringList({cell(SalePrice), cell(SoldQuantity), cell(SoldAmount), cell(Profit),
                           cell(Stock), cell(StockAmount)}),
              (QStringList{"12.5", "3", "37.5", "13.5", "7", "56"}));
    EXPECT_EQ(QStringList({grid->footerText(Code), grid->footerText(BoughtAmount),
                           grid->footerText(SoldAmount), grid->footerText(Profit),
                           grid->footerText(StockAmount)}),
              (QStringList{"合计", "90", "37.5", "13.5", "66"}));
    // 表3 was not loaded to append to it.
    EXPECT_EQ(form->saleTarget().rowCount(), 1);
}

// Stock 7 at a typed price of 1.5; each case retypes the quantity and expects either the amount or
// a refusal.
TEST_F(SalesWindowTest, StockCheckAtEveryKeyReleaseInTheQuantity) {
    goods(QStringLiteral("S"), 2, 7);
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    // The price is set once and must survive every refusal below, which resets only the quantity
    // and the amount.
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("1.5"));

    struct Case {
        const char* typed;
        const char* quantity;  // afterwards
        const char* amount;
        bool refused;
    };
    // 7 equals the stock and passes (7 × 1.5 = 10.5); 8 and 7.01 exceed it and reset both fields
    // to 0; 6.5 gives 9.75; an empty quantity keeps the last amount, which is 0 after the refusal
    // of 7.01.
    for (const Case& c : {Case{"7", "7", "10.5", false}, Case{"8", "0", "0", true},
                          Case{"6.5", "6.5", "9.75", false}, Case{"7.01", "0", "0", true},
                          Case{"", "", "0", false}}) {
        SCOPED_TRACE(c.typed);
        retype(control<QLineEdit>(form, "Edit9"), QString::fromUtf8(c.typed));
        if (c.refused)
            boxes.expectOne("库存数量不足，请重新输入！");
        else
            boxes.expectNone();
        EXPECT_EQ(control<QLineEdit>(form, "Edit9")->text(), QString::fromUtf8(c.quantity));
        EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QString::fromUtf8(c.amount));
        EXPECT_EQ(control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("1.5"));
    }
    // An arrow key is a key release too: the check runs on what the field holds.
    control<QLineEdit>(form, "Edit9")->setText(QStringLiteral("9"));  // pasted, no key released yet
    boxes.expectNone();
    EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QStringLiteral("13.5"));
    // The left arrow releases a key in the field, so the check now sees 9 > 7 and refuses.
    QTest::keyClick(control<QLineEdit>(form, "Edit9"), Qt::Key_Left);
    boxes.expectOne("库存数量不足，请重新输入！");
    EXPECT_EQ(control<QLineEdit>(form, "Edit9")->text(), QStringLiteral("0"));
    EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QStringLiteral("0"));
}

// The panel shows a stock of 6.996 as 7; both checks go by the stored 6.996
// and refuse 7 alike, with the same message and the same reset.
TEST_F(SalesWindowTest, StockChecksCompareWithTheStoredStockAlike) {
    // A stock of 6.996 is displayed rounded, so the text of the stock field differs from the
    // number the checks use.
    const qint64 id = goods(QStringLiteral("R"), 2, 6.996);
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    ASSERT_EQ(control<QLineEdit>(form, "Edit7")->text(), QStringLiteral("7"));
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("3"));

    // A refusal resets quantity and amount to 0, keeps the price of 3, leaves the panel open and
    // stores no sale.
    auto expectRefused = [&] {
        boxes.expectOne("库存数量不足，请重新输入！");
        EXPECT_EQ(control<QLineEdit>(form, "Edit9")->text(), QStringLiteral("0"));
        EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QStringLiteral("0"));
        EXPECT_EQ(control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("3"));
        EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
        EXPECT_EQ(ts.count(kSales), 0);
    };
    // Typed: refused at the key release.
    retype(control<QLineEdit>(form, "Edit9"), QStringLiteral("7"));
    expectRefused();
    // Pasted (no key released): refused at 确定.
    control<QLineEdit>(form, "Edit9")->setText(QStringLiteral("7"));
    boxes.expectNone();
    control<QPushButton>(form, "Button1")->click();
    expectRefused();

    // Exactly the stored stock is accepted and brings the stock down to 0.
    retype(control<QLineEdit>(form, "Edit9"), QStringLiteral("6.996"));
    boxes.expectNone();
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("销售商品成功！");
    EXPECT_EQ(ts.count(kSales), 1);
    EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("库存数量")), QVariant(0.0));
}

// The selling panel opens with the focus in the date; one Tab leaves the
// date for the next field, the arrow keys still go from year to month.
TEST_F(SalesWindowTest, TheDateTakesTheFocusFirstAndOneTabLeavesIt) {
    goods(QStringLiteral("T"), 2, 5);
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    auto* date = control<QDateEdit>(form, "DateTimePicker1");
    ASSERT_EQ(QApplication::focusWidget(), date);

    // Starts at the year section so the Right presses can be checked to move to the month within
    // the same widget.
    date->setCurrentSectionIndex(0);
    ASSERT_EQ(date->currentSection(), QDateTimeEdit::YearSection);
    // The press count is capped at 8 so the loop ends even if the section never changes; the next
    // check then fails instead of hanging.
    for (int i = 0; i < 8 && date->currentSection() == QDateTimeEdit::YearSection; ++i)
        QTest::keyClick(date, Qt::Key_Right);
    EXPECT_EQ(date->currentSection(), QDateTimeEdit::MonthSection);
    EXPECT_EQ(QApplication::focusWidget(), date);

    // A single Tab leaves the date from its month section, not only after stepping through every
    // section.
    QTest::keyClick(date, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(form, "Edit1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), date);
}

// The amount follows the texts however they change, and holds while they
// are not numbers; nothing else is said about half-typed numbers.
TEST_F(SalesWindowTest, AmountFollowsEveryChangeOfPriceAndQuantity) {
    goods(QStringLiteral("P"), 1, 100);
    open();
    // The popup menu's action is used here; it opens the same panel as the toolbar button.
    control<QAction>(form, "N1")->trigger();
    struct Case {
        QLineEdit* edit;
        const char* text;
        bool typed;
        const char* amount;
    };
    // Cases run in order and each amount depends on the earlier ones; typed cases go through key
    // events, the others replace the text as a paste does.
    for (const Case& c :
         {Case{control<QLineEdit>(form, "Edit9"), "4", true, "0"},
          Case{control<QLineEdit>(form, "Edit8"), "2.5", true, "10"},
          Case{control<QLineEdit>(form, "Edit8"), "0.1", false, "0.4"},  // pasted
          Case{control<QLineEdit>(form, "Edit9"), "3", false, "0.3"},
          Case{control<QLineEdit>(form, "Edit8"), "", true, "0.3"},  // emptied: stays
          Case{control<QLineEdit>(form, "Edit8"), "abc", false, "0.3"},
          Case{control<QLineEdit>(form, "Edit8"), ".", true, "0"},
          Case{control<QLineEdit>(form, "Edit8"), "7", true, "21"}}) {
        SCOPED_TRACE(std::string(c.text) + " into " + c.edit->objectName().toStdString());
        if (c.typed) {
            retype(c.edit, QString::fromUtf8(c.text));
        } else {
            // selectAll followed by insert replaces the whole text without key events, the way the
            // context menu's paste does.
            c.edit->selectAll();
            c.edit->insert(QString::fromUtf8(c.text));  // as the context menu pastes
        }
        EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QString::fromUtf8(c.amount));
    }
    boxes.expectNone();
    // The filter keeps letters and a second point out of typing.
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("1.2.3x"));
    EXPECT_EQ(control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("1.23"));
}

TEST_F(SalesWindowTest, ConfirmingWhatIsNotANumberOrAboveTheStoredStockStoresNothing) {
    const qint64 id = goods(QStringLiteral("N"), 8, 10);
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    // An emptied quantity passes the key-release check but is not a number at 确定.
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("12"));
    retype(control<QLineEdit>(form, "Edit9"), QString());
    boxes.expectNone();
    control<QPushButton>(form, "Button1")->click();
    // Unlike the other messages, this one is checked with its buttons and a critical icon and
    // carries both a local and an English line.
    boxes.expectOne(
        QStringLiteral("销售数量“”不是有效的数字。\n'' is not a valid floating point value"),
        Buttons::Ok, Icon::Critical);
    EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());

    // Another copy of the program sells some of the stock meanwhile; this
    // window's list and panel still show 10, so the key release passes.
    ts.exec(QStringLiteral("UPDATE 表1 SET 库存数量 = 4 WHERE rowid = %1").arg(id));
    retype(control<QLineEdit>(form, "Edit9"), QStringLiteral("5"));
    boxes.expectNone();
    // 确定 compares with the stored stock of 4, so 5 is refused there even though the key release
    // let it through.
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("库存数量不足，请重新输入！");
    EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    // Refused as at a key release: quantity and amount back to 0, the price kept.
    EXPECT_EQ(control<QLineEdit>(form, "Edit9")->text(), QStringLiteral("0"));
    EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QStringLiteral("0"));
    EXPECT_EQ(control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("12"));
    EXPECT_EQ(ts.count(kSales), 0);
    // The goods row's sold quantity is unchanged, so neither the sale nor the stock update was
    // written.
    EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("销售数量")), QVariant(0.0));
}

TEST_F(SalesWindowTest, TheThreeWaysToOpenTheSellingPanelAgree) {
    goods(QStringLiteral("A"), 1, 1);
    open();
    struct Way {
        const char* name;
        std::function<void()> open;
    };
    // Each way is run after the search panel is opened and the selling panel is moved and dirtied,
    // so all three must do the same resetting.
    const Way ways[] = {
        {"toolbar", [&] { control<QToolButton>(form, "SpeedButton1")->click(); }},
        {"popup", [&] { control<QAction>(form, "N1")->trigger(); }},
        {"double click", [&] { doubleClickRow(grid, 0); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        control<QToolButton>(form, "SpeedButton3")->click();
        ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel6")->isVisible());
        // Moved by hand to stand for a user drag; opening must put the panel back at its fixed
        // spot.
        control<listui::FloatingPanel>(form, "Panel2")->move(10, 10);  // dragged away
        control<QLineEdit>(form, "Edit11")->setText(QStringLiteral("old"));
        w.open();
        boxes.expectNone();
        EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
        EXPECT_EQ(control<listui::FloatingPanel>(form, "Panel2")->pos(), QPoint(642, 46));
        EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel6")->isVisible());
        EXPECT_EQ(control<QLineEdit>(form, "Edit1")->text(), QStringLiteral("A"));
        // Opening the panel clears the customer fields, so texts from an earlier sale do not carry
        // into the next one.
        EXPECT_TRUE(control<QLineEdit>(form, "Edit11")->text().isEmpty());
        EXPECT_TRUE(control<QComboBox>(form, "ComboBox1")->currentText().isEmpty());
    }
}

TEST_F(SalesWindowTest, SearchPanelAndTheSellingPanelAfterASearchWithoutHits) {
    goods(QStringLiteral("A100"), 1, 1, {{QStringLiteral("商品名称"), "中性笔"}});
    goods(QStringLiteral("B200"), 1, 1, {{QStringLiteral("商品名称"), "铅笔"}});
    goods(QStringLiteral("C100"), 1, 1, {{QStringLiteral("商品名称"), "橡皮"}});
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    control<QAction>(form, "N4")->trigger();
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel6")->isVisible());
    // The search panel has its own fixed position, and opening it hides the selling panel.
    EXPECT_EQ(control<listui::FloatingPanel>(form, "Panel6")->pos(), QPoint(224, 168));

    struct Case {
        const char* code;
        const char* name;
        QStringList listed;
    };
    // The code matches anywhere in the code (100 finds A100 and C100) and the name anywhere in the
    // name; with both fields filled, or both empty, the list keeps the previous result.
    const Case cases[] = {
        {"100", "", {"A100", "C100"}},
        {"", "笔", {"A100", "B200"}},
        {"A", "笔", {"A100", "B200"}},  // both filled: the list stays
        {"Z", "", {}},
        {"", "铅", {"B200"}},  // also right after a search without hits
        {"", "", {"B200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.name);
        control<QLineEdit>(form, "Edit15")->setText(QString::fromUtf8(c.code));
        control<QLineEdit>(form, "Edit16")->setText(QString::fromUtf8(c.name));
        QTest::mouseClick(control<QPushButton>(form, "Button2"), Qt::LeftButton);
        EXPECT_EQ(columnTexts(grid, Code), c.listed);
        EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel6")->isVisible());
    }
    boxes.expectNone();

    control<QLineEdit>(form, "Edit15")->setText(QStringLiteral("nothing"));
    control<QPushButton>(form, "Button2")->click();
    // With no row left there is no current goods record for the selling panel to show.
    ASSERT_EQ(grid->model()->rowCount(), 0);
    const std::function<void()> ways[] = {
        [&] { control<QToolButton>(form, "SpeedButton1")->click(); },
        [&] { control<QAction>(form, "N1")->trigger(); }, [&] { emit grid->rowDoubleClicked(); }};
    for (const auto& way : ways) {
        way();
        // Each way refuses with the same message and leaves the search panel open so the user can
        // search again.
        boxes.expectOne("当前销售商品信息为空!");
        EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
        EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel6")->isVisible());
    }
    // Opening the search panel empties its fields.
    control<QToolButton>(form, "SpeedButton3")->click();
    EXPECT_TRUE(control<QLineEdit>(form, "Edit15")->text().isEmpty());
}

TEST_F(SalesWindowTest, CustomerBoxListsEachCustomerOnceAndTheLookupFillsTheRest) {
    goods(QStringLiteral("A"), 1, 10);
    // 张三 appears twice and one sale has no name; the box must list each distinct name once, the
    // empty one included.
    sale("张三", QStringLiteral("123"), "西湖路1号", "月结");
    sale("张三", QStringLiteral("123"), "西湖路1号", "月结");
    sale("李四", QStringLiteral("456"), "解放路", QString());
    sale(QString());
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    QStringList listed;
    for (int i = 0; i < control<QComboBox>(form, "ComboBox1")->count(); ++i)
        listed << control<QComboBox>(form, "ComboBox1")->itemText(i);
    // Sorted before comparing, so the test does not depend on the order of the listed names.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"", "张三", "李四"}));
    EXPECT_TRUE(control<QComboBox>(form, "ComboBox1")->currentText().isEmpty());
    EXPECT_TRUE(control<QLineEdit>(form, "Edit11")->text().isEmpty());

    const auto fields = [&] {
        return QStringList{control<QLineEdit>(form, "Edit11")->text(),
                           control<QLineEdit>(form, "Edit12")->text(),
                           control<QLineEdit>(form, "Edit13")->text()};
    };
    // Typing only 张 is enough here to fill in 张三's phone, address and remark.
    type(control<QComboBox>(form, "ComboBox1")->lineEdit(), "张");
    EXPECT_EQ(fields(), (QStringList{"123", "西湖路1号", "月结"}));
    control<QComboBox>(form, "ComboBox1")
        ->setCurrentIndex(
            control<QComboBox>(form, "ComboBox1")->findText("李四"));  // chosen from the list
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->currentText(), "李四");
    // 李四's sale had an empty remark, so choosing him also clears the remark left by 张三.
    EXPECT_EQ(fields(), (QStringList{"456", "解放路", ""}));
    retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), "王");
    // A name with no sales clears all three fields rather than leaving the last customer's data.
    EXPECT_EQ(fields(), (QStringList{"", "", ""}));
    // A miss does not end the lookups until the panel opens again.
    control<QComboBox>(form, "ComboBox1")
        ->setCurrentIndex(control<QComboBox>(form, "ComboBox1")->findText("张三"));
    EXPECT_EQ(fields(), (QStringList{"123", "西湖路1号", "月结"}));
    // Emptying the name leaves the fields as they are.
    retype(control<QComboBox>(form, "ComboBox1")->lineEdit(), QString());
    EXPECT_EQ(fields(), (QStringList{"123", "西湖路1号", "月结"}));
    boxes.expectNone();
}

TEST_F(SalesWindowTest, TheFirstSaleOfAnEmptySalesTableLooksNothingUp) {
    goods(QStringLiteral("A"), 1, 10);
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    // With 表3 empty the box lists nothing and typing a name must not touch the phone the user
    // entered.
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->count(), 0);
    control<QLineEdit>(form, "Edit11")->setText(QStringLiteral("typed"));
    type(control<QComboBox>(form, "ComboBox1")->lineEdit(), "张三");
    EXPECT_EQ(control<QLineEdit>(form, "Edit11")->text(), QStringLiteral("typed"));
    // The phone "typed" and the name 张三 are stored with this sale, which the second opening relies
    // on.
    retype(control<QLineEdit>(form, "Edit9"), QStringLiteral("1"));
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("销售商品成功！");

    // The next opening lists the new customer.
    control<QToolButton>(form, "SpeedButton1")->click();
    ASSERT_EQ(control<QComboBox>(form, "ComboBox1")->count(), 1);
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->itemText(0), "张三");
    type(control<QComboBox>(form, "ComboBox1")->lineEdit(), "张");
    // The phone field is cleared on opening, so "typed" here comes from the lookup of the sale
    // stored above.
    EXPECT_EQ(control<QLineEdit>(form, "Edit11")->text(), QStringLiteral("typed"));
}

TEST_F(SalesWindowTest, PanelsHideWhenTheWindowBecomesActiveAndKeepTheirStateOnRefresh) {
    goods(QStringLiteral("A"), 1, 10);
    sale("张三");
    open();
    // Reloads seen since the last look.
    int goodsReloads = 0, stagingReloads = 0;
    QObject::connect(&form->goods(), &store::Dataset::reset, [&] { ++goodsReloads; });
    QObject::connect(&form->exportStaging(), &store::Dataset::reset, [&] { ++stagingReloads; });
    // Returns whether the counter moved since the last call and resets it to 0, so each check only
    // sees the step just taken.
    const auto reloaded = [](int& count) { return std::exchange(count, 0) > 0; };

    control<QToolButton>(form, "SpeedButton1")->click();
    retype(control<QLineEdit>(form, "Edit9"), QStringLiteral("2"));
    // The menu's refresh reloads the goods list only; the toolbar's below reloads the staging set
    // too.
    control<QAction>(form, "N5")->trigger();  // the menu's refresh: 表1 only
    EXPECT_TRUE(reloaded(goodsReloads));
    EXPECT_FALSE(reloaded(stagingReloads));
    control<QToolButton>(form, "SpeedButton4")->click();  // the toolbar's: 表1, 表3 and 表5
    EXPECT_TRUE(reloaded(goodsReloads));
    EXPECT_TRUE(reloaded(stagingReloads));
    // A refresh keeps the selling panel open with the quantity the user typed.
    EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_EQ(control<QLineEdit>(form, "Edit9")->text(), QStringLiteral("2"));
    // 表3 is reopened without its rows.
    EXPECT_EQ(form->saleTarget().statement(), store::Statement::emptyOf(kSales));
    EXPECT_EQ(form->saleTarget().rowCount(), 0);

    // Becoming active reloads both datasets like the toolbar refresh, but also hides the panels.
    form->becomeActive();
    EXPECT_TRUE(reloaded(goodsReloads));
    EXPECT_TRUE(reloaded(stagingReloads));
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_EQ(control<QLineEdit>(form, "Edit9")->text(),
              QStringLiteral("2"));  // hidden, texts kept
    control<QToolButton>(form, "SpeedButton3")->click();
    // Both panels are hidden on activation, whichever one was open.
    form->becomeActive();
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel6")->isVisible());
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_EQ(form->saleTarget().rowCount(), 0);
    boxes.expectNone();
}

TEST_F(SalesWindowTest, CtrlDeleteDeletesTheCurrentGoodsRecord) {
    goods(QStringLiteral("A"), 1, 1);
    const qint64 b = goods(QStringLiteral("B"), 1, 1);
    open();
    clickRow(grid, 1);
    // With the selection cleared, the delete must still act on the current record B.
    grid->clearSelection();
    // The first confirmation is answered with Cancel, so the record count must stay at 2.
    boxes.answer = false;
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    boxes.expectOne(QStringLiteral("Delete record?"), Buttons::OkCancel, Icon::Warning);
    EXPECT_EQ(ts.count(kGoods), 2);
    boxes.answer = true;
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    boxes.expectOne(QStringLiteral("Delete record?"), Buttons::OkCancel, Icon::Warning);
    EXPECT_EQ(ts.count(kGoods), 1);
    // The helper gives "<no row>" for a rowid that is no longer in the table, which shows B itself
    // was deleted.
    EXPECT_EQ(ts.cell(kGoods, b, QStringLiteral("商品编码")), QVariant("<no row>"));
    EXPECT_EQ(columnTexts(grid, Code), QStringList{"A"});
}

TEST_F(SalesWindowTest, GroupNumbersKeepClearOfTheCaptions) {
    // Kept alive for the whole test, since the check runs on the panel built after it.
    const PanelFonts fonts;
    goods(QStringLiteral("G"), 2, 5);
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    expectGroupNumbersClear(control<listui::FloatingPanel>(form, "Panel2"));
}

TEST_F(SalesWindowTest, SellingPanelLayout) {
    open();
    auto* p = control<listui::FloatingPanel>(form, "Panel2");
    EXPECT_EQ(p->size(), QSize(308, 425));
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(control<QLabel>(form, "Image2")->geometry(), QRect(283, 5, 16, 16));
    EXPECT_EQ(control<QLabel>(form, "Image2")->toolTip(), "关闭");
    auto* title = p->findChild<QLabel*>(QStringLiteral("Label2"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "【销售商品】");
    EXPECT_TRUE(title->font().bold());
    EXPECT_GE(title->font().pixelSize(), 16);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::red));

    QStringList hints;
    for (QLabel* l : p->findChildren<QLabel*>())
        if (QStringLiteral("①②③④").contains(l->text()) && l->text().size() == 1) {
            EXPECT_EQ(l->x(), 8);
            EXPECT_TRUE(l->font().bold());
            EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(Qt::red));
            hints << l->text() + l->toolTip();
        }
    EXPECT_EQ(hints, (QStringList{"①商品信息", "②进货及库存信息", "③销售信息", "④客户信息"}));
    QList<int> rules;
    // Only the panel's direct children are searched, so horizontal rules inside nested widgets are
    // not counted.
    for (QFrame* f : p->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (f->frameShape() == QFrame::HLine) {
            EXPECT_EQ(f->height(), 2);
            EXPECT_EQ(f->width(), 308);
            rules << f->y();
        }
    // The three rules sit in the gaps between the field rows: 200 is between the row at 176 and
    // the one at 208, 232 between 208 and 240, and 288 between 264 and 296.
    EXPECT_EQ(rules, (QList<int>{200, 232, 288}));

    struct Field {
        QWidget* w;
        QRect at;
        bool readOnly;
    };
    const QColor face = form->palette().color(QPalette::Button);
    for (const Field& f :
         {Field{control<QDateEdit>(form, "DateTimePicker1"), {80, 56, 209, 21}, false},
          Field{control<QLineEdit>(form, "Edit1"), {80, 80, 209, 21}, true},
          Field{control<QLineEdit>(form, "Edit5"), {80, 176, 209, 21}, true},
          Field{control<QLineEdit>(form, "Edit6"), {80, 208, 73, 21}, true},
          Field{control<QLineEdit>(form, "Edit7"), {216, 208, 73, 21}, true},
          Field{control<QLineEdit>(form, "Edit8"), {80, 240, 73, 21}, false},
          Field{control<QLineEdit>(form, "Edit9"), {216, 240, 73, 21}, false},
          Field{control<QLineEdit>(form, "Edit10"), {80, 264, 209, 21}, true},
          Field{control<QComboBox>(form, "ComboBox1"), {80, 296, 209, 21}, false},
          Field{control<QLineEdit>(form, "Edit13"), {80, 368, 209, 21}, false},
          Field{control<QPushButton>(form, "Button1"), {125, 395, 57, 22}, false}}) {
        SCOPED_TRACE(f.w->objectName().toStdString());
        EXPECT_EQ(f.w->geometry(), f.at);
        if (auto* e = qobject_cast<QLineEdit*>(f.w)) {
            EXPECT_EQ(e->isReadOnly(), f.readOnly);
            // A read-only edit shows the button face colour as its background, and an editable one
            // any other colour.
            EXPECT_EQ(e->palette().color(QPalette::Base) == face, f.readOnly);
        }
    }
    EXPECT_EQ(control<QPushButton>(form, "Button1")->text(), "确定");
    EXPECT_TRUE(control<QDateEdit>(form, "DateTimePicker1")->calendarPopup());
    EXPECT_EQ(control<QDateEdit>(form, "DateTimePicker1")->displayedSections() &
                  QDateTimeEdit::TimeSections_Mask,
              0);
    EXPECT_TRUE(control<QComboBox>(form, "ComboBox1")->isEditable());

    // Read-only fields take no typing, even where the key filter would pass it.
    goods(QStringLiteral("A"), 1, 1);
    control<QToolButton>(form, "SpeedButton4")->click();
    control<QToolButton>(form, "SpeedButton1")->click();
    QTest::keyClicks(control<QLineEdit>(form, "Edit7"), QStringLiteral("5"));
    QTest::keyClicks(control<QLineEdit>(form, "Edit10"), QStringLiteral("5"));
    // Stock stays at A's 1 and the amount at 0, although the filter would let a digit through.
    EXPECT_EQ(control<QLineEdit>(form, "Edit7")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QLineEdit>(form, "Edit10")->text(), QStringLiteral("0"));

    // Tab: the date, the thirteen fields top to bottom, 确定, the name box last.
    QApplication::setActiveWindow(form.get());
    control<QDateEdit>(form, "DateTimePicker1")->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    // At most 20 Tab presses, collecting up to 16 distinct widget names.
    for (int i = 0; i < 20 && order.size() < 16; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        while (w && w->parentWidget() != p) w = w->parentWidget();  // the inner line edits
        // Tab first steps through the date's sections, as Qt's date fields do.
        if (w && order.last() != w->objectName()) order << w->objectName();
    }
    // Sixteen stops: the date, Edit1 to Edit13, 确定, then the name box last, though it sits above
    // Edit13 on the panel.
    EXPECT_EQ(order, (QStringList{"DateTimePicker1", "Edit1", "Edit2", "Edit3", "Edit4", "Edit5",
                                  "Edit6", "Edit7", "Edit8", "Edit9", "Edit10", "Edit11", "Edit12",
                                  "Edit13", "Button1", "ComboBox1"}));

    // The search panel is checked from its fixed layout, without being opened.
    auto* s = control<listui::FloatingPanel>(form, "Panel6");
    EXPECT_EQ(s->size(), QSize(481, 89));
    EXPECT_EQ(control<QLabel>(form, "Image3")->geometry(), QRect(456, 8, 16, 16));
    EXPECT_EQ(control<QLineEdit>(form, "Edit15")->geometry(), QRect(80, 48, 121, 21));
    EXPECT_EQ(control<QLineEdit>(form, "Edit16")->geometry(), QRect(272, 48, 121, 21));
    EXPECT_EQ(control<QPushButton>(form, "Button2")->geometry(), QRect(400, 48, 57, 22));
    EXPECT_EQ(control<QPushButton>(form, "Button2")->text(), "查询");
}

}  // namespace
