// The sales details window: correcting a sale's customer, deleting sales,
// searching, and the two panels.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "Controls.h"
#include "FloatingPanel.h"
#include "ListCommands.h"
#include "PanelInk.h"
#include "RecordGrid.h"
#include "SalesDetailsWindow.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"
#include "TempStore.h"
#include "WindowTestSupport.h"

namespace {

using namespace salestest;

// The goods and sales tables, checked directly with ts.cell and ts.count.
const QString kGoods = QStringLiteral("表1");
const QString kSales = QStringLiteral("表3");

// Columns of the details grid.
enum SaleColumn { Date = 0, Code = 1, Amount = 8, Customer = 9, Phone = 10 };

// One sale's own values; add() fills model, spec, unit, address and remark with the same fixed
// texts for every sale.
struct Sale {
    const char* code;
    const char* name;
    double price, quantity, amount;
    const char* customer;
    const char* phone;
};

// Uses the file ledger by default; SalesDetailsLedgers passes its test parameter instead.
class SalesDetailsWindowTest : public WindowFixture<sales::SalesDetailsWindow> {
protected:
    explicit SalesDetailsWindowTest(Ledger ledger = Ledger::File) : WindowFixture(ledger) {}

    // Returns the new row's ID, which the tests then pass to ts.cell to read that sale back.
    qint64 add(const Sale& s) {
        return ts.insert(kSales,
                         {{QStringLiteral("销售日期"), QStringLiteral("2024/5/17 10:30:05")},
                          {QStringLiteral("商品编码"), QString::fromUtf8(s.code)},
                          {QStringLiteral("商品名称"), QString::fromUtf8(s.name)},
                          {QStringLiteral("商品型号"), QStringLiteral("M1")},
                          {QStringLiteral("商品规格"), QStringLiteral("12支/盒")},
                          {QStringLiteral("单位"), QStringLiteral("盒")},
                          {QStringLiteral("销售单价"), s.price},
                          {QStringLiteral("销售数量"), s.quantity},
                          {QStringLiteral("销售金额"), s.amount},
                          {QStringLiteral("客户姓名"), QString::fromUtf8(s.customer)},
                          {QStringLiteral("联系电话"), QString::fromUtf8(s.phone)},
                          {QStringLiteral("详细地址"), QStringLiteral("西湖路1号")},
                          {QStringLiteral("备注"), QStringLiteral("月结")}});
    }

    // The eleven correction-panel fields in order: code, name, model, spec, unit, price, quantity,
    // customer, phone, address and remark, as the comparison in the first test shows.
    QStringList panelTexts() const {
        QStringList out;
        for (QLineEdit* e : {control<QLineEdit>(form, "Edit1"), control<QLineEdit>(form, "Edit2"),
                             control<QLineEdit>(form, "Edit3"), control<QLineEdit>(form, "Edit4"),
                             control<QLineEdit>(form, "Edit5"), control<QLineEdit>(form, "Edit6"),
                             control<QLineEdit>(form, "Edit7"), control<QLineEdit>(form, "Edit8"),
                             control<QLineEdit>(form, "Edit9"), control<QLineEdit>(form, "Edit10"),
                             control<QLineEdit>(form, "Edit11")})
            out << e->text();
        return out;
    }
};

// What runs on the server ledger too.
class SalesDetailsLedgers : public SalesDetailsWindowTest,
                            public ::testing::WithParamInterface<Ledger> {
protected:
    SalesDetailsLedgers() : SalesDetailsWindowTest(GetParam()) {}
    // Server-ledger runs are skipped where no server is available.
    void SetUp() override { SKIP_WITHOUT_SERVER(GetParam()); }
};

INSTANTIATE_ON_BOTH_LEDGERS(SalesDetailsLedgers);

TEST_P(SalesDetailsLedgers, CorrectingOnlyTheCustomerNameKeepsTheAmountAndTheGoods) {
    const qint64 goods = ts.insertGoods(QStringLiteral("A1"), QStringLiteral("笔"), 2, 10);
    // 3.333 × 3 = 9.999, so price, quantity and amount agree.
    const qint64 first = add({"A1", "笔", 3.333, 3, 9.999, "张三", "123"});
    const qint64 second = add({"A1", "笔", 4, 1, 4, "李四", "456"});
    open();
    int reloads = 0;
    // Every reload of the sales list is counted, to show that the correction updates its row in
    // place.
    QObject::connect(&form->saleRecords(), &store::Dataset::aboutToReset, [&] { ++reloads; });

    doubleClickRow(grid, 0);
    boxes.expectNone();
    ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_EQ(control<listui::FloatingPanel>(form, "Panel2")->pos(), QPoint(256, 88));
    // The panel shows the price as 3.33, two decimals, while the stored 3.333 stays untouched
    // below.
    EXPECT_EQ(panelTexts(), (QStringList{"A1", "笔", "M1", "12支/盒", "盒", "3.33", "3", "张三",
                                         "123", "西湖路1号", "月结"}));
    EXPECT_EQ(form->changedFlags(), (sales::CustomerFlags{false, false, false, false}));

    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("王五"));
    // Retyping the customer field sets only the first of the four flags.
    EXPECT_EQ(form->changedFlags(), (sales::CustomerFlags{true, false, false, false}));
    // Another row becomes current meanwhile; the correction stays with the panel's.
    clickRow(grid, 1);
    // Button1 is 修改. The correction goes to row 0, the sale the panel was filled from, even though
    // row 1 is now current.
    QTest::mouseClick(control<QPushButton>(form, "Button1"), Qt::LeftButton);
    boxes.expectOne("修改进货信息成功！");
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());

    // Only the customer name changes. Phone, amount 9.999 and price 3.333 stay as stored and are
    // not recomputed from the shown 3.33. The goods keep stock 10 and sold quantity 0.
    EXPECT_EQ(ts.cell(kSales, first, QStringLiteral("客户姓名")), QVariant("王五"));
    EXPECT_EQ(ts.cell(kSales, first, QStringLiteral("联系电话")), QVariant("123"));
    EXPECT_EQ(ts.cell(kSales, first, QStringLiteral("销售金额")), QVariant(9.999));
    EXPECT_EQ(ts.cell(kSales, first, QStringLiteral("销售单价")), QVariant(3.333));
    EXPECT_EQ(ts.cell(kSales, second, QStringLiteral("客户姓名")), QVariant("李四"));
    EXPECT_EQ(ts.cell(kGoods, goods, QStringLiteral("库存数量")), QVariant(10.0));
    EXPECT_EQ(ts.cell(kGoods, goods, QStringLiteral("销售数量")), QVariant(0.0));

    // In place: the row shows the new name, the list was not reloaded.
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(columnTexts(grid, Customer), (QStringList{"王五", "李四"}));
    // The grid stays on the second sale, the row clicked before storing.
    EXPECT_EQ(form->saleRecords().bookmark(), second);

    // Reopened, the flags are clear again and the program's texts count for nothing.
    control<QToolButton>(form, "SpeedButton1")->click();
    EXPECT_EQ(control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("李四"));
    EXPECT_EQ(form->changedFlags(), (sales::CustomerFlags{false, false, false, false}));
}

TEST_F(SalesDetailsWindowTest, TheFooterShowsTheTotalInFull) {
    add({"A", "笔", 3.333, 3, 9.999, "张三", ""});
    add({"B", "尺", 0.001, 1, 0.001, "李四", ""});
    open();
    EXPECT_EQ(grid->footerText(Date), QStringLiteral("合计"));
    // 9.999 + 0.001 gives a footer of "10". With a third decimal present it would show, as the
    // next footer check does.
    EXPECT_EQ(grid->footerText(Amount), QStringLiteral("10"));
    clickRow(grid, 1);
    // The delete confirmation is answered with OK.
    boxes.answer = true;
    control<QToolButton>(form, "SpeedButton2")->click();
    boxes.expectOne("确定要删除选中的记录？", Buttons::OkCancel, Icon::Warning);
    // The footer keeps all three decimals (9.999), while the row itself shows "10".
    EXPECT_EQ(grid->footerText(Amount), QStringLiteral("9.999"));
    // The rows themselves show two decimals.
    EXPECT_EQ(columnTexts(grid, Amount), QStringList{"10"});
}

// A correction writes 销售金额 again from the unit price and quantity; the
// footer follows in place, also where a large amount leaves a small total.
TEST_F(SalesDetailsWindowTest, TheFooterFollowsACorrectedAmount) {
    // The footer adds 10000.01 + 0.001 = 10000.011.
    add({"A", "笔", 0, 1, 10000.01, "张三", ""});  // an amount its figures do not give
    add({"B", "尺", 0.001, 1, 0.001, "李四", ""});
    open();
    EXPECT_EQ(grid->footerText(Amount), QStringLiteral("10000.011"));
    doubleClickRow(grid, 0);
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("修改进货信息成功！");
    // Storing the unchanged panel writes the amount as 0 × 1 = 0 for sale ID 1, and the footer
    // drops to the other sale's 0.001.
    EXPECT_EQ(ts.cell(kSales, 1, QStringLiteral("销售金额")), QVariant(0.0));
    EXPECT_EQ(grid->footerText(Amount), QStringLiteral("0.001"));
    // And a correction of a sale whose figures agree leaves the total alone.
    doubleClickRow(grid, 1);
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("王五"));
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("修改进货信息成功！");
    // 0.001 × 1 gives the stored 0.001 again, so the total is unchanged.
    EXPECT_EQ(grid->footerText(Amount), QStringLiteral("0.001"));
}

TEST_F(SalesDetailsWindowTest, DeletingSalesLeavesTheGoodsRecord) {
    // The goods start with stock 7 and a sold quantity of 3.
    const qint64 goods = ts.insertGoods(QStringLiteral("A"), QStringLiteral("笔"), 1, 7,
                                        {{QStringLiteral("销售数量"), 3.0}});
    const qint64 a = add({"A", "笔", 2, 3, 6, "张三", ""});
    const qint64 b = add({"A", "笔", 2, 1, 2, "李四", ""});
    add({"A", "笔", 2, 1, 2, "王五", ""});
    open();

    // Nothing selected: the hint, from the toolbar and from the menu alike.
    for (const std::function<void()>& del : std::initializer_list<std::function<void()>>{
             [&] { control<QToolButton>(form, "SpeedButton2")->click(); },
             [&] { control<QAction>(form, "N2")->trigger(); }}) {
        del();
        boxes.expectOne(QStringLiteral("请单击左边的序号选中一条记录或拖选一段记录，\r\n"
                                       "也可以用Ctrl及Shift来进行多选，然后再删除信息。"),
                        Buttons::Ok, Icon::Information);
    }
    EXPECT_EQ(ts.count(kSales), 3);

    clickRow(grid, 0);
    // A Ctrl-click on row 1 adds it to the selection, so rows 0 and 1 are both selected.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      grid->visualRect(grid->model()->index(1, 1)).center());
    ASSERT_EQ(grid->selectedRowIndexes(), (QList<int>{0, 1}));
    // Answering Cancel leaves all three sales.
    boxes.answer = false;
    control<QAction>(form, "N2")->trigger();
    boxes.expectOne("确定要删除选中的记录？", Buttons::OkCancel, Icon::Warning);
    EXPECT_EQ(ts.count(kSales), 3);

    boxes.answer = true;
    control<QToolButton>(form, "SpeedButton2")->click();
    boxes.expectOne("确定要删除选中的记录？", Buttons::OkCancel, Icon::Warning);
    EXPECT_EQ(ts.count(kSales), 1);
    // A deleted sale reads back as "<no row>".
    EXPECT_EQ(ts.cell(kSales, a, QStringLiteral("客户姓名")), QVariant("<no row>"));
    EXPECT_EQ(ts.cell(kSales, b, QStringLiteral("客户姓名")), QVariant("<no row>"));
    EXPECT_EQ(columnTexts(grid, Customer), QStringList{"王五"});
    // Deleting sales with quantities 3 and 1 gives back no stock: it stays 7, and the sold
    // quantity stays 3.
    EXPECT_EQ(ts.cell(kGoods, goods, QStringLiteral("库存数量")), QVariant(7.0));
    EXPECT_EQ(ts.cell(kGoods, goods, QStringLiteral("销售数量")), QVariant(3.0));
}

TEST_F(SalesDetailsWindowTest, SearchByEachField) {
    add({"A100", "中性笔", 1, 1, 1, "张三", "13800001111"});
    add({"B200", "铅笔", 1, 1, 1, "李四", "0571-8888"});
    add({"C100", "橡皮", 1, 1, 1, "张小花", "13900002222"});
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    // Menu action N4 opens the search panel and hides the correction panel that SpeedButton1
    // opened.
    control<QAction>(form, "N4")->trigger();
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    EXPECT_EQ(control<listui::FloatingPanel>(form, "Panel5")->pos(), QPoint(224, 168));

    struct Case {
        QLineEdit* field;
        const char* text;
        QLineEdit* second;  // a second field filled: nothing happens
        QStringList listed;
    };
    // By their hits: Edit12 searches codes, Edit13 names, Edit14 customers and Edit15 phones. With
    // two fields filled, or none, the list keeps the previous case's result. So 李 plus A keeps
    // B200, and the empty case keeps C100.
    const Case cases[] = {
        {control<QLineEdit>(form, "Edit12"), "100", nullptr, {"A100", "C100"}},
        {control<QLineEdit>(form, "Edit13"), "笔", nullptr, {"A100", "B200"}},
        {control<QLineEdit>(form, "Edit14"), "张", nullptr, {"A100", "C100"}},
        {control<QLineEdit>(form, "Edit15"), "0571", nullptr, {"B200"}},
        {control<QLineEdit>(form, "Edit14"), "李", control<QLineEdit>(form, "Edit12"), {"B200"}},
        {control<QLineEdit>(form, "Edit12"), "Z", nullptr, {}},
        {control<QLineEdit>(form, "Edit15"),
         "139",
         nullptr,
         {"C100"}},  // right after a search without hits
        {nullptr, "", nullptr, {"C100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // All four fields are cleared before each case, so only that case's fields are filled.
        for (QLineEdit* e :
             {control<QLineEdit>(form, "Edit12"), control<QLineEdit>(form, "Edit13"),
              control<QLineEdit>(form, "Edit14"), control<QLineEdit>(form, "Edit15")})
            e->clear();
        if (c.field) c.field->setText(QString::fromUtf8(c.text));
        if (c.second) c.second->setText(QStringLiteral("A"));
        QTest::mouseClick(control<QPushButton>(form, "Button3"), Qt::LeftButton);
        EXPECT_EQ(columnTexts(grid, Code), c.listed);
        EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    }
    boxes.expectNone();

    // Refresh brings the whole table back and leaves the panel open.
    control<QAction>(form, "N5")->trigger();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    control<QToolButton>(form, "SpeedButton3")->click();
    EXPECT_TRUE(control<QLineEdit>(form, "Edit15")->text().isEmpty());
}

TEST_F(SalesDetailsWindowTest, DoubleClickLeavesTheSearchPanelTheCommandsHideIt) {
    add({"A", "笔", 1, 1, 1, "张三", ""});
    open();
    // SpeedButton3 opens the search panel; the double-click then opens the correction panel beside
    // it.
    control<QToolButton>(form, "SpeedButton3")->click();
    doubleClickRow(grid, 0);
    EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    for (const std::function<void()>& cmd : std::initializer_list<std::function<void()>>{
             [&] { control<QToolButton>(form, "SpeedButton1")->click(); },
             [&] { control<QAction>(form, "N1")->trigger(); }}) {
        // Opening the search panel hides the correction panel. The correction panel is then moved,
        // to show that each command puts it back at 256,88.
        control<QToolButton>(form, "SpeedButton3")->click();
        EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
        control<listui::FloatingPanel>(form, "Panel2")->move(0, 0);
        cmd();
        EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
        EXPECT_EQ(control<listui::FloatingPanel>(form, "Panel2")->pos(), QPoint(256, 88));
        EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    }
    // 取消 and the close picture hide it, texts kept, nothing stored.
    retype(control<QLineEdit>(form, "Edit9"), QStringLiteral("999"));
    control<QPushButton>(form, "Button2")->click();
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_EQ(control<QLineEdit>(form, "Edit9")->text(), QStringLiteral("999"));
    control<QToolButton>(form, "SpeedButton1")->click();
    QTest::mouseClick(control<QLabel>(form, "Image2"), Qt::LeftButton);
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    // Edit9 is the phone field; 999 never reached the stored sale, whose phone stays empty.
    EXPECT_EQ(ts.cell(kSales, 1, QStringLiteral("联系电话")), QVariant(""));
    boxes.expectNone();
}

TEST_F(SalesDetailsWindowTest, NothingToCorrect) {
    open();
    // An empty list: OK and Cancel with a warning, whichever way it opens.
    const std::function<void()> ways[] = {
        [&] { control<QToolButton>(form, "SpeedButton1")->click(); },
        [&] { control<QAction>(form, "N1")->trigger(); },
        [&] { emit control<listui::RecordGrid>(form, "DBGridEh1")->rowDoubleClicked(); }};
    for (const auto& way : ways) {
        way();
        boxes.expectOne("当前修改销售信息为空！", Buttons::OkCancel, Icon::Warning);
        EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    }

    // The sale is deleted while its panel is open: OK only, nothing stored.
    add({"A", "笔", 1, 1, 1, "张三", ""});
    // After SpeedButton4 the new sale is in the list, so SpeedButton1 opens the panel without the
    // warning.
    control<QToolButton>(form, "SpeedButton4")->click();
    control<QToolButton>(form, "SpeedButton1")->click();
    boxes.expectNone();
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("王五"));
    clickRow(grid, 0);
    control<QToolButton>(form, "SpeedButton2")->click();
    boxes.expectOne("确定要删除选中的记录？", Buttons::OkCancel, Icon::Warning);
    // The panel's sale is gone. The message comes with OK only, and the panel stays open.
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("当前修改销售信息为空！");
    EXPECT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_EQ(ts.count(kSales), 0);
}

// A search after the panel was filled may leave its sale out of the list;
// the correction still goes to that sale, and the list stays narrowed.
TEST_F(SalesDetailsWindowTest, CorrectionWritesTheBoundSaleAfterANarrowingSearch) {
    const qint64 a = add({"A100", "中性笔", 3.333, 3, 9.999, "张三", "138"});
    const qint64 b = add({"B200", "铅笔", 2, 5, 10, "李四", "139"});
    open();
    auto* panel = control<listui::FloatingPanel>(form, "Panel2");
    // Opens the search panel, fills the correction panel from `row`, then searches by customer.
    // The list must shrink to one row while the correction panel stays open.
    auto fillThenSearch = [&](int row, const QString& customer) {
        control<QToolButton>(form, "SpeedButton3")->click();
        doubleClickRow(grid, row);
        retype(control<QLineEdit>(form, "Edit14"), customer);
        control<QPushButton>(form, "Button3")->click();
        ASSERT_EQ(grid->model()->rowCount(), 1);
        ASSERT_TRUE(panel->isVisible());
    };
    // The panel holds A100 (张三), but searching for 李 lists only B200.
    fillThenSearch(0, QStringLiteral("李"));
    boxes.requests.clear();
    // The panel opened with the focus in its first field the user may edit.
    doubleClickRow(grid, 0);
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(form, "Edit8"));
    EXPECT_EQ(control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("李四"));
    control<QPushButton>(form, "Button2")->click();
    // After cancelling, SpeedButton4 brings back both sales, so row 0 is again A100 for the next
    // fill.
    control<QToolButton>(form, "SpeedButton4")->click();
    fillThenSearch(0, QStringLiteral("李"));
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("王五"));
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("修改进货信息成功！");
    // The correction reached A100. Its amount stays 9.999, and the list still shows only 李四.
    EXPECT_EQ(ts.cell(kSales, a, QStringLiteral("客户姓名")), QVariant(QStringLiteral("王五")));
    EXPECT_EQ(ts.cell(kSales, a, QStringLiteral("销售金额")), QVariant(9.999));
    EXPECT_EQ(ts.cell(kSales, b, QStringLiteral("客户姓名")), QVariant(QStringLiteral("李四")));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(columnTexts(grid, Customer), QStringList{QStringLiteral("李四")});

    // A sale gone from the table: the message, nothing stored.
    control<QToolButton>(form, "SpeedButton4")->click();
    // Row 1 is B200. Searching for 王 now lists only A100, whose customer became 王五, and then B200
    // is deleted behind the panel's back.
    fillThenSearch(1, QStringLiteral("王"));
    ts.exec(QStringLiteral("DELETE FROM 表3 WHERE ID = %1").arg(b));
    boxes.requests.clear();
    retype(control<QLineEdit>(form, "Edit8"), QStringLiteral("赵六"));
    control<QPushButton>(form, "Button1")->click();
    boxes.expectOne("当前修改销售信息为空！");
    EXPECT_EQ(ts.cell(kSales, a, QStringLiteral("客户姓名")), QVariant(QStringLiteral("王五")));
    EXPECT_EQ(ts.count(kSales), 1);
}

TEST_F(SalesDetailsWindowTest, PanelsHideWhenTheWindowBecomesActive) {
    add({"A", "笔", 1, 1, 1, "张三", ""});
    open();
    control<QToolButton>(form, "SpeedButton3")->click();
    doubleClickRow(grid, 0);
    ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible() &&
                control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    // A sale stored through the test store, which the window has not read yet.
    ts.insert(kSales, {{QStringLiteral("商品编码"), QStringLiteral("B")}});
    form->becomeActive();
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    // Becoming active hides both panels and reads the list again, now 2 rows. The correction
    // fields keep their texts.
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(control<QLineEdit>(form, "Edit8")->text(), QStringLiteral("张三"));
    boxes.expectNone();
}

TEST_F(SalesDetailsWindowTest, GroupNumbersKeepClearOfTheCaptions) {
    const PanelFonts fonts;
    add({"A", "笔", 1, 1, 1, "张三", ""});
    open();
    control<QToolButton>(form, "SpeedButton1")->click();
    expectGroupNumbersClear(control<listui::FloatingPanel>(form, "Panel2"));
}

TEST_F(SalesDetailsWindowTest, PanelLayout) {
    open();
    struct Box {
        QWidget* w;
        QRect at;
    };
    // Each geometry is relative to its parent: the panels within the window, the fields and
    // buttons within their panel.
    for (const Box& b : {Box{control<listui::FloatingPanel>(form, "Panel2"), {256, 88, 417, 265}},
                         Box{control<QLabel>(form, "Image2"), {392, 8, 16, 16}},
                         Box{control<QLineEdit>(form, "Edit1"), {80, 40, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit2"), {272, 40, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit5"), {80, 88, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit6"), {80, 120, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit7"), {272, 120, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit8"), {80, 152, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit9"), {272, 152, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit10"), {80, 176, 313, 21}},
                         Box{control<QLineEdit>(form, "Edit11"), {80, 200, 313, 21}},
                         Box{control<QPushButton>(form, "Button1"), {136, 232, 57, 22}},
                         Box{control<QPushButton>(form, "Button2"), {224, 232, 57, 22}},
                         Box{control<listui::FloatingPanel>(form, "Panel5"), {224, 168, 481, 97}},
                         Box{control<QLabel>(form, "Image3"), {456, 8, 16, 16}},
                         Box{control<QLineEdit>(form, "Edit12"), {80, 40, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit13"), {264, 40, 121, 21}},
                         Box{control<QPushButton>(form, "Button3"), {400, 40, 57, 22}},
                         Box{control<QLineEdit>(form, "Edit14"), {80, 64, 121, 21}},
                         Box{control<QLineEdit>(form, "Edit15"), {264, 64, 121, 21}}}) {
        SCOPED_TRACE(b.w->objectName().toStdString());
        EXPECT_EQ(b.w->geometry(), b.at);
    }
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
    EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel5")->isVisible());
    EXPECT_EQ((QStringList{control<QPushButton>(form, "Button1")->text(),
                           control<QPushButton>(form, "Button2")->text(),
                           control<QPushButton>(form, "Button3")->text()}),
              (QStringList{"修改", "取消", "查询"}));

    // Read-only fields use the button face as their base colour.
    const QColor face = form->palette().color(QPalette::Button);
    int field = 1;
    for (QLineEdit* e : {control<QLineEdit>(form, "Edit1"), control<QLineEdit>(form, "Edit2"),
                         control<QLineEdit>(form, "Edit3"), control<QLineEdit>(form, "Edit4"),
                         control<QLineEdit>(form, "Edit5"), control<QLineEdit>(form, "Edit6"),
                         control<QLineEdit>(form, "Edit7"), control<QLineEdit>(form, "Edit8"),
                         control<QLineEdit>(form, "Edit9"), control<QLineEdit>(form, "Edit10"),
                         control<QLineEdit>(form, "Edit11")}) {
        // The first seven fields (goods and sale details) are read-only and painted with the
        // button face. The customer fields Edit8 to Edit11 are editable and painted otherwise.
        const bool readOnly = field++ <= 7;
        EXPECT_EQ(e->isReadOnly(), readOnly) << e->objectName().toStdString();
        EXPECT_EQ(e->palette().color(QPalette::Base) == face, readOnly)
            << e->objectName().toStdString();
    }
    QStringList hints;
    // The group numbers are the one-character labels ①, ② and ③. Each sits at x 8, and its tooltip
    // names the group.
    for (QLabel* l : control<listui::FloatingPanel>(form, "Panel2")->findChildren<QLabel*>())
        if (l->text().size() == 1 && QStringLiteral("①②③").contains(l->text())) {
            EXPECT_EQ(l->x(), 8);
            hints << l->text() + l->toolTip();
        }
    EXPECT_EQ(hints, (QStringList{"①商品信息", "②销售信息", "③客户信息"}));
    QList<int> rules;
    // The panel's own horizontal lines, at y 112 and 144, separate the groups.
    for (QFrame* f : control<listui::FloatingPanel>(form, "Panel2")
                         ->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (f->frameShape() == QFrame::HLine) rules << f->y();
    EXPECT_EQ(rules, (QList<int>{112, 144}));
}

}  // namespace

// The rows are read when the window is first shown, not when it is made; a
// missing table still fails at once.
TEST_F(SalesDetailsWindowTest, RowsAreReadWhenTheWindowIsFirstShown) {
    add({"A", "笔", 1, 1, 1, "张三", ""});
    // The window is built but not shown, so its dataset is not yet open.
    form = std::make_unique<sales::SalesDetailsWindow>();
    EXPECT_FALSE(form->saleRecords().isOpen());
    showSettled(form.get());
    grid = control<listui::RecordGrid>(form, "DBGridEh1");
    EXPECT_EQ(columnTexts(grid, Customer), QStringList{"张三"});
    form.reset();

    ts.exec(QStringLiteral("DROP TABLE 表3"));
    // With 表3 dropped, the constructor itself throws store::Error.
    EXPECT_THROW(sales::SalesDetailsWindow(), store::Error);
}

// Becoming active with nothing changed shows what a reload shows, without
// resetting the grid's model (over a million rows that costs a relayout); a
// sale stored meanwhile through another connection shows up.
TEST_F(SalesDetailsWindowTest, BecomingActiveShowsWhatAReloadShows) {
    add({"A", "笔", 1, 1, 1, "张三", ""});
    add({"B", "尺", 2, 1, 2, "李四", ""});
    add({"C", "本", 3, 1, 3, "王五", ""});
    open();
    int modelResets = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::modelAboutToBeReset,
                     [&] { ++modelResets; });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "unchanged" : "a sale stored elsewhere");
        clickRow(grid, 2);
        doubleClickRow(grid, 2);
        ASSERT_TRUE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
        if (round == 1) add({"D", "刀", 4, 1, 4, "赵六", ""});
        form->becomeActive();
        // std::exchange reads the count and sets it back to 0. Only round 1, where a sale was
        // added, resets the model.
        EXPECT_EQ(std::exchange(modelResets, 0) > 0, round == 1);
        // The dataset's current row counts from 1, so 1 is the grid's row 0, and the selection is
        // cleared.
        EXPECT_EQ(form->saleRecords().currentRow(), 1);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 0));
        EXPECT_TRUE(grid->selectionModel()->selectedRows().isEmpty());
        EXPECT_TRUE(grid->selectionModel()->selectedIndexes().isEmpty());
        EXPECT_FALSE(control<listui::FloatingPanel>(form, "Panel2")->isVisible());
        // Any search is dropped; the list reads the whole sales table again.
        EXPECT_EQ(form->saleRecords().statement(), store::Statement::table(kSales));
        // 1 + 2 + 3 = 6; the added sale's 4 makes 10.
        EXPECT_EQ(grid->footerText(Amount),
                  round == 0 ? QStringLiteral("6") : QStringLiteral("10"));
        EXPECT_EQ(columnTexts(grid, Customer), round == 0
                                                   ? QStringList({"张三", "李四", "王五"})
                                                   : QStringList({"张三", "李四", "王五", "赵六"}));
    }
    boxes.expectNone();
}
