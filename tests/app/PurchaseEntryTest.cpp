// The main window's entry panel: its layout, adding a goods record and
// correcting one, driven through the window's own controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "AppTestSupport.h"
#include "Controls.h"
#include "FloatingPanel.h"
#include "ListFrame.h"
#include "MainWindowFixture.h"
#include "PanelInk.h"
#include "PurchaseWindow.h"
#include "QtPrinters.h"
#include "RecordGrid.h"
#include "TempStore.h"

using app::PurchaseWindow;

namespace {

using Buttons = listui::Messages::Buttons;
using Icon = listui::Messages::Icon;
// The goods table that the entry panel writes to; store.count and cell read from it.
const QString kGoods = QStringLiteral("表1");

// Empties a field with Backspace, as a user would.
void erase(QLineEdit* edit) {
    // Moves the cursor to the end so that each Backspace removes the last character. Real key
    // presses go through the field's own handling, so the window sees them as user edits.
    edit->end(false);
    while (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
}

// Checks every pixel and returns true at the first strongly red one, with red above 200 and green
// and blue below 60. An image with no such pixel is scanned completely and returns false.
bool hasRedInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
        }
    return false;
}

// Every box these tests expect has the title 提示; text, buttons and icon vary by case.
void expectBox(const listui::Messages::Request& r, const QString& text, Buttons buttons,
               Icon icon) {
    EXPECT_EQ(r.title, "提示");
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.buttons, buttons);
    EXPECT_EQ(r.icon, icon);
}

class PurchaseEntry : public MainWindowFixture {
protected:
    // Edit1 to Edit12 in order: the twelve fields of the entry panel. Edit13 to Edit16 belong to
    // the search panel and are left out.
    QList<QLineEdit*> entry() const {
        return {control<QLineEdit>(main, "Edit1"),  control<QLineEdit>(main, "Edit2"),
                control<QLineEdit>(main, "Edit3"),  control<QLineEdit>(main, "Edit4"),
                control<QLineEdit>(main, "Edit5"),  control<QLineEdit>(main, "Edit6"),
                control<QLineEdit>(main, "Edit7"),  control<QLineEdit>(main, "Edit8"),
                control<QLineEdit>(main, "Edit9"),  control<QLineEdit>(main, "Edit10"),
                control<QLineEdit>(main, "Edit11"), control<QLineEdit>(main, "Edit12")};
    }
    QStringList entryTexts() const {
        QStringList out;
        for (QLineEdit* e : entry()) out << e->text();
        return out;
    }
    // Counts the set entries of changedFlags. For example, after typing into all twelve fields the
    // count is 12, and after the program fills the panel it is 0.
    int flagged() const {
        int n = 0;
        for (bool f : main->changedFlags()) n += f;
        return n;
    }
    // Reads one column of one row of 表1 by ID, straight from the store rather than from the grid.
    QVariant cell(qint64 id, const char* column) const {
        return store.cell(kGoods, id, QString::fromUtf8(column));
    }
};

// --- layout ------------------------------------------------------------

TEST_F(PurchaseEntry, PanelsAreLaidOutInTheListArea) {
    start();
    QWidget* area = main->findChild<listui::ListFrame*>()->listArea();
    // Both panels stay hidden after start; only their commands open them.
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    control<QToolButton>(main, "SpeedButton1")->click();
    ASSERT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_EQ(control<listui::FloatingPanel>(main, "Panel2")->parentWidget(), area);
    // The entry panel is a child of the list area, and its geometry is given in that area's
    // coordinates.
    EXPECT_EQ(control<listui::FloatingPanel>(main, "Panel2")->geometry(), QRect(240, 88, 425, 289));

    // Edit1 to Edit12 sit on the entry panel; Edit13 to Edit16 sit on the search panel, so their
    // rectangles are relative to a different parent.
    const struct {
        QLineEdit* edit;
        const char* name;
        const char* label;
        QRect rect;
    } fields[] = {
        {control<QLineEdit>(main, "Edit1"), "Edit1", "商品编码", {80, 40, 121, 21}},
        {control<QLineEdit>(main, "Edit2"), "Edit2", "商品名称", {280, 40, 121, 21}},
        {control<QLineEdit>(main, "Edit3"), "Edit3", "商品型号", {80, 64, 121, 21}},
        {control<QLineEdit>(main, "Edit4"), "Edit4", "商品规格", {280, 64, 121, 21}},
        {control<QLineEdit>(main, "Edit5"), "Edit5", "单位", {80, 88, 121, 21}},
        {control<QLineEdit>(main, "Edit6"), "Edit6", "进货单价", {80, 120, 121, 21}},
        {control<QLineEdit>(main, "Edit7"), "Edit7", "进货数量", {280, 120, 121, 21}},
        {control<QLineEdit>(main, "Edit8"), "Edit8", "供货单位", {80, 152, 121, 21}},
        {control<QLineEdit>(main, "Edit9"), "Edit9", "联系人", {280, 152, 121, 21}},
        {control<QLineEdit>(main, "Edit10"), "Edit10", "联系电话", {80, 176, 321, 21}},
        {control<QLineEdit>(main, "Edit11"), "Edit11", "详细地址", {80, 200, 321, 21}},
        {control<QLineEdit>(main, "Edit12"), "Edit12", "备注", {80, 224, 321, 21}},
        {control<QLineEdit>(main, "Edit13"), "Edit13", "商品编码", {80, 40, 121, 21}},
        {control<QLineEdit>(main, "Edit14"), "Edit14", "商品名称", {272, 40, 121, 21}},
        {control<QLineEdit>(main, "Edit15"), "Edit15", "联系人", {80, 64, 121, 21}},
        {control<QLineEdit>(main, "Edit16"), "Edit16", "联系电话", {272, 64, 121, 21}},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.edit->objectName(), f.name);
        EXPECT_EQ(f.edit->geometry(), f.rect);
        // The label just left of the field, on its line.
        QLabel* label = nullptr;
        // A label matches when its right edge lies at most 12 pixels left of the field and its top
        // equals the field's top. For Edit1 at x 80, the right edge must fall in 68 to 79. When
        // several labels match, the last one wins.
        for (QLabel* l : f.edit->parentWidget()->findChildren<QLabel*>()) {
            const QRect g = l->geometry();
            if (g.right() < f.rect.left() && g.right() >= f.rect.left() - 12 &&
                g.top() == f.rect.top())
                label = l;
        }
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QString::fromUtf8(f.label));
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    }

    // Each group number sits at x 8, on the same line as the first field of its group: 40, 120 and
    // 152.
    const struct {
        const char* number;
        const char* hint;
        int top;
    } groups[] = {{"①", "商品信息", 40}, {"②", "进货信息", 120}, {"③", "供货商信息", 152}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.number);
        QLabel* number = nullptr;
        for (QLabel* l : control<listui::FloatingPanel>(main, "Panel2")->findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(g.number)) number = l;
        ASSERT_TRUE(number);
        EXPECT_EQ(number->pos(), QPoint(8, g.top));
        EXPECT_EQ(number->toolTip(), QString::fromUtf8(g.hint));
        EXPECT_TRUE(number->font().bold());
        // The number is rendered to an image, so the check covers the colour it is actually drawn
        // in, whatever the stylesheet says.
        EXPECT_TRUE(hasRedInk(number->grab().toImage()));
    }
    // Only horizontal-line frames that are direct children of the panel count. The two rules at y
    // 112 and 144 lie between the three groups.
    QList<QRect> rules;
    for (QFrame* f : control<listui::FloatingPanel>(main, "Panel2")
                         ->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
        if (f->frameShape() == QFrame::HLine) rules << f->geometry();
    EXPECT_EQ(rules, QList<QRect>({{0, 112, 425, 2}, {0, 144, 425, 2}}));

    EXPECT_EQ(control<QPushButton>(main, "Button1")->text(), "添加");
    EXPECT_EQ(control<QPushButton>(main, "Button3")->text(), "修改");
    EXPECT_EQ(control<QPushButton>(main, "Button2")->text(), "取消");
    // Add and modify share one rectangle; the later tests show that only one of them is visible at
    // a time, depending on the mode.
    EXPECT_EQ(control<QPushButton>(main, "Button1")->geometry(), QRect(136, 256, 57, 22));
    EXPECT_EQ(control<QPushButton>(main, "Button3")->geometry(), QRect(136, 256, 57, 22));
    EXPECT_EQ(control<QPushButton>(main, "Button2")->geometry(), QRect(224, 256, 57, 22));
    EXPECT_EQ(control<QLabel>(main, "Image2")->geometry(), QRect(400, 8, 16, 16));
    EXPECT_EQ(control<QLabel>(main, "Image2")->toolTip(), "关闭");
    EXPECT_EQ(control<QLabel>(main, "Image2")->objectName(), "Image2");

    // Opening the search panel hides the entry panel.
    control<QToolButton>(main, "SpeedButton4")->click();
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    ASSERT_TRUE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    EXPECT_EQ(control<listui::FloatingPanel>(main, "Panel5")->parentWidget(), area);
    EXPECT_EQ(control<listui::FloatingPanel>(main, "Panel5")->geometry(), QRect(224, 168, 481, 97));
    EXPECT_EQ(control<QPushButton>(main, "Button4")->text(), "查询");
    EXPECT_EQ(control<QPushButton>(main, "Button4")->geometry(), QRect(400, 38, 57, 22));
    EXPECT_EQ(control<QLabel>(main, "Image3")->geometry(), QRect(456, 8, 16, 16));
    EXPECT_EQ(control<QLabel>(main, "Image3")->toolTip(), "关闭");
    EXPECT_TRUE(messages.requests.isEmpty());
}

// --- add ---------------------------------------------------------------

TEST_F(PurchaseEntry, GroupNumbersKeepClearOfTheCaptions) {
    // The fonts object is constructed before start() and lives to the end of the test, so it
    // exists while the window and panel are built and checked.
    const PanelFonts fonts;
    start();
    control<QToolButton>(main, "SpeedButton1")->click();
    expectGroupNumbersClear(control<listui::FloatingPanel>(main, "Panel2"));
}

TEST_F(PurchaseEntry, AddStoresTheTypedRecordAndStaysOpenForTheNext) {
    // One existing record, so the new record is expected with ID 2, and the grid and footer
    // include X1.
    store.insertGoods(QStringLiteral("X1"), QStringLiteral("旧货"), 1, 1);
    start();
    control<QToolButton>(main, "SpeedButton1")->click();
    EXPECT_TRUE(control<QPushButton>(main, "Button1")->isVisible());
    EXPECT_FALSE(control<QPushButton>(main, "Button3")->isVisible());
    // In add mode the price and quantity fields start at "0" and the other ten start empty.
    EXPECT_EQ(entryTexts(), QStringList({"", "", "", "", "", "0", "0", "", "", "", "", ""}));

    // The trailing space in "A001 " and the leading space in " 杭州市" are expected back unchanged in
    // the table, so nothing is trimmed.
    QTest::keyClicks(control<QLineEdit>(main, "Edit1"), QStringLiteral("A001 "));
    typeText(control<QLineEdit>(main, "Edit2"), QStringLiteral("中性笔"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit3"), QStringLiteral("GP-1008"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit4"), QStringLiteral("0.5mm"));
    typeText(control<QLineEdit>(main, "Edit5"), QStringLiteral("盒"));
    // A single Backspace removes the "0" already in the field before the price is typed.
    QTest::keyClick(control<QLineEdit>(main, "Edit6"), Qt::Key_Backspace);
    QTest::keyClicks(control<QLineEdit>(main, "Edit6"), QStringLiteral("12.5"));
    QTest::keyClick(control<QLineEdit>(main, "Edit7"), Qt::Key_Backspace);
    QTest::keyClicks(control<QLineEdit>(main, "Edit7"), QStringLiteral("4"));
    typeText(control<QLineEdit>(main, "Edit8"), QStringLiteral("晨光文具"));
    typeText(control<QLineEdit>(main, "Edit9"), QStringLiteral("王伟"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit10"), QStringLiteral("0571-85052319"));
    typeText(control<QLineEdit>(main, "Edit11"), QStringLiteral(" 杭州市"));
    typeText(control<QLineEdit>(main, "Edit12"), QStringLiteral("首批"));
    // All twelve fields were changed through keys, so every flag is set.
    EXPECT_EQ(flagged(), 12);

    QTest::mouseClick(control<QPushButton>(main, "Button1"), Qt::LeftButton);

    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], "进货信息添加成功！", Buttons::Ok, Icon::None);
    ASSERT_EQ(store.count(kGoods), 2);
    const qint64 id = 2;
    // The amount is derived: 12.5 × 4 = 50. Stock quantity and amount start equal to the purchase
    // values, and all sales columns start at 0.
    const QMap<const char*, QVariant> expected{
        {"商品编码", "A001 "},
        {"商品名称", "中性笔"},
        {"商品型号", "GP-1008"},
        {"商品规格", "0.5mm"},
        {"单位", "盒"},
        {"进货单价", 12.5},
        {"进货数量", 4.0},
        {"进货金额", 50.0},
        {"供货单位", "晨光文具"},
        {"联系人", "王伟"},
        {"联系电话", "0571-85052319"},
        {"详细地址", " 杭州市"},
        {"备注", "首批"},
        {"销售单价", 0.0},
        {"销售数量", 0.0},
        {"销售金额", 0.0},
        {"销售利润", 0.0},
        {"库存数量", 4.0},
        {"库存金额", 50.0},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key());
        EXPECT_EQ(cell(id, it.key()), it.value());
    }
    // Ready for the next entry; the list shows the new record.
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_TRUE(control<QPushButton>(main, "Button1")->isVisible());
    EXPECT_FALSE(control<QPushButton>(main, "Button3")->isVisible());
    EXPECT_EQ(entryTexts(), QStringList({"", "", "", "", "", "0", "0", "", "", "", "", ""}));
    EXPECT_EQ(flagged(), 0);
    EXPECT_EQ(gridRows(main.get()), 2);
    // Footer column 7 sums the amounts in the list: 1 for X1 (1 × 1) plus 50 gives "51".
    EXPECT_EQ(control<listui::RecordGrid>(main, "DBGridEh1")->footerText(7), "51");
}

TEST_F(PurchaseEntry, AddComputesTheAmountsFromTheTwoFields) {
    const struct {
        const char* name;
        const char* price;  // nullptr: left at "0"
        const char* quantity;
        double amount;
    } cases[] = {
        {"铅笔", "0.1", "3", 0.3},  // not 0.30000000000000004
        {"橡皮", nullptr, nullptr, 0},
        {"胶水", "2.675", "100", 267.5},
    };
    start();
    // The table starts empty, so the three adds are expected to take IDs 1, 2 and 3 in turn.
    qint64 id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The N1 menu action reopens add mode for each case after the previous add.
        control<QAction>(main, "N1")->trigger();
        typeText(control<QLineEdit>(main, "Edit2"), QString::fromUtf8(c.name));
        // A null price leaves both fields at "0", so the amounts are 0.
        if (c.price) {
            erase(control<QLineEdit>(main, "Edit6"));
            QTest::keyClicks(control<QLineEdit>(main, "Edit6"), QString::fromUtf8(c.price));
            erase(control<QLineEdit>(main, "Edit7"));
            QTest::keyClicks(control<QLineEdit>(main, "Edit7"), QString::fromUtf8(c.quantity));
        }
        messages.requests.clear();
        control<QPushButton>(main, "Button1")->click();
        ASSERT_EQ(messages.requests.size(), 1);
        expectBox(messages.requests[0], "进货信息添加成功！", Buttons::Ok, Icon::None);
        ++id;
        EXPECT_EQ(cell(id, "商品名称"), QString::fromUtf8(c.name));
        // Edit1 is never typed into, so the code is stored as an empty string.
        EXPECT_EQ(cell(id, "商品编码"), QString());
        // Exact comparison: 0.1 × 3 as a raw double is 0.30000000000000004, so storing exactly 0.3
        // requires the window to round the product.
        EXPECT_EQ(cell(id, "进货金额").toDouble(), c.amount);
        EXPECT_EQ(cell(id, "库存金额").toDouble(), c.amount);
        // Stock quantity must equal the purchase quantity, including when both are 0.
        EXPECT_EQ(cell(id, "库存数量"), cell(id, "进货数量"));
        for (const char* col : {"销售单价", "销售数量", "销售金额", "销售利润"})
            EXPECT_EQ(cell(id, col).toDouble(), 0) << col;
    }
    EXPECT_EQ(store.count(kGoods), 3);
}

// Each refusal shows a single box and stores nothing. The panel stays open in add mode with every
// text as typed.
TEST_F(PurchaseEntry, RefusedAddsStoreNothingAndKeepTheTexts) {
    const struct {
        const char* what;
        std::function<void(PurchaseWindow&)> fill;
        QString message;
        Icon icon;
    } cases[] = {
        {"all twelve fields empty",
         [](PurchaseWindow& m) {
             erase(control<QLineEdit>(m, "Edit6"));
             erase(control<QLineEdit>(m, "Edit7"));
         },
         "进货信息不能为空！", Icon::None},
        {"quantity emptied",
         [](PurchaseWindow& m) {
             typeText(control<QLineEdit>(m, "Edit2"), QStringLiteral("铅笔"));
             // Edit6 still holds its "0", so ".5" makes the price "0.5". Only the emptied quantity
             // is invalid, and the box quotes its empty text.
             QTest::keyClicks(control<QLineEdit>(m, "Edit6"), QStringLiteral(".5"));
             erase(control<QLineEdit>(m, "Edit7"));
         },
         "进货数量“”不是有效的数字。\n'' is not a valid floating point value", Icon::Critical},
        {"price pasted with a comma",
         [](PurchaseWindow& m) {
             typeText(control<QLineEdit>(m, "Edit2"), QStringLiteral("铅笔"));
             // selectAll followed by insert replaces the text the way a paste does. It bypasses
             // the key filter that PriceAndQuantityTakeOnlyNumberKeys shows, so "1,5" gets into
             // the field.
             control<QLineEdit>(m, "Edit6")->selectAll();
             control<QLineEdit>(m, "Edit6")
                 ->insert(QStringLiteral("1,5"));  // the field's own paste
         },
         "进货单价“1,5”不是有效的数字。\n'1,5' is not a valid floating point value",
         Icon::Critical},
    };
    // One record exists throughout, so each refused case must leave exactly one stored record and
    // one grid row.
    store.insertGoods(QStringLiteral("X1"), QStringLiteral("旧货"), 1, 1);
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control<QToolButton>(main, "SpeedButton1")->click();
        c.fill(*main);
        // The texts are taken before the click; a refusal must leave every field exactly as it
        // was.
        const QStringList typed = entryTexts();
        messages.requests.clear();
        control<QPushButton>(main, "Button1")->click();
        ASSERT_EQ(messages.requests.size(), 1);
        expectBox(messages.requests[0], c.message, Buttons::Ok, c.icon);
        EXPECT_EQ(store.count(kGoods), 1);
        EXPECT_EQ(gridRows(main.get()), 1);
        EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
        EXPECT_TRUE(control<QPushButton>(main, "Button1")->isVisible());
        EXPECT_EQ(entryTexts(), typed);
    }
    // A later good add is not disturbed by a refused one.
    erase(control<QLineEdit>(main, "Edit6"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit6"), QStringLiteral("3"));
    erase(control<QLineEdit>(main, "Edit7"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit7"), QStringLiteral("2"));
    control<QPushButton>(main, "Button1")->click();
    EXPECT_EQ(store.count(kGoods), 2);
    EXPECT_EQ(cell(2, "商品名称"), "铅笔");
    EXPECT_EQ(cell(2, "进货金额").toDouble(), 6);
}

TEST_F(PurchaseEntry, AddShowsTheWholeTableAgainAfterASearch) {
    store.insertGoods(QStringLiteral("A1"), QStringLiteral("中性笔"), 1, 1);
    store.insertGoods(QStringLiteral("B1"), QStringLiteral("胶水"), 1, 1);
    store.insertGoods(QStringLiteral("C1"), QStringLiteral("铅笔"), 1, 1);
    start();
    auto searchName = [&](const QString& text) {
        control<QToolButton>(main, "SpeedButton4")->click();
        typeText(control<QLineEdit>(main, "Edit14"), text);
        control<QPushButton>(main, "Button4")->click();
    };
    searchName(QStringLiteral("胶"));
    ASSERT_EQ(gridRows(main.get()), 1);
    control<QToolButton>(main, "SpeedButton1")->click();
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    erase(control<QLineEdit>(main, "Edit6"));
    erase(control<QLineEdit>(main, "Edit7"));
    // Even a refused add reloads the whole table: 3 rows, not the one found by the search.
    control<QPushButton>(main, "Button1")->click();  // refused
    EXPECT_EQ(gridRows(main.get()), 3);

    searchName(QStringLiteral("胶"));
    ASSERT_EQ(gridRows(main.get()), 1);
    // Both 胶水 and 胶带 match "胶", so a list still narrowed would show 2 rows. Four rows proves the
    // whole table was shown after the stored add.
    control<QAction>(main, "N1")->trigger();
    typeText(control<QLineEdit>(main, "Edit2"), QStringLiteral("胶带"));
    control<QPushButton>(main, "Button1")->click();  // stored
    EXPECT_EQ(gridRows(main.get()), 4);
}

// --- modify ------------------------------------------------------------

TEST_F(PurchaseEntry, ModifyOpensOnTheCurrentRecordWithRoundedFigures) {
    // A price of 2.006 and a quantity of 10.123 show rounded to two places, as "2.01" and "10.12";
    // 12.5 shows as "12.5".
    store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2.006, 3,
                      {{QStringLiteral("供货单位"), QStringLiteral("文具厂")}});
    store.insertGoods(QStringLiteral("B1"), QStringLiteral("直尺"), 12.5, 10.123);
    start();
    // Modify fills the panel from the current row; clicking row 1 makes B1 current.
    clickRow(1);
    control<QToolButton>(main, "SpeedButton2")->click();
    ASSERT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_FALSE(control<QPushButton>(main, "Button1")->isVisible());
    EXPECT_TRUE(control<QPushButton>(main, "Button3")->isVisible());
    EXPECT_EQ(control<QLineEdit>(main, "Edit1")->text(), "B1");
    EXPECT_EQ(control<QLineEdit>(main, "Edit6")->text(), "12.5");
    EXPECT_EQ(control<QLineEdit>(main, "Edit7")->text(), "10.12");
    // Filling the panel from the record sets no change flags.
    EXPECT_EQ(flagged(), 0);

    clickRow(0);
    // The popup's N2 also opens modify, now on row 0.
    control<QAction>(main, "N2")->trigger();
    EXPECT_EQ(control<QLineEdit>(main, "Edit2")->text(), "圆规");
    EXPECT_EQ(control<QLineEdit>(main, "Edit6")->text(), "2.01");
    EXPECT_EQ(control<QLineEdit>(main, "Edit7")->text(), "3");
    EXPECT_EQ(control<QLineEdit>(main, "Edit8")->text(), "文具厂");

    // From modify mode back to add mode by the popup menu.
    control<QAction>(main, "N1")->trigger();
    // Switching to add mode by N1 swaps the modify button back to add, while cancel stays.
    EXPECT_TRUE(control<QPushButton>(main, "Button1")->isVisible());
    EXPECT_FALSE(control<QPushButton>(main, "Button3")->isVisible());
    EXPECT_TRUE(control<QPushButton>(main, "Button2")->isVisible());
    EXPECT_TRUE(messages.requests.isEmpty());
}

// Sales and stock values are stored that differ from the purchase figures, so any rewrite of them
// would show.
TEST_F(PurchaseEntry, ModifyWritesOnlyEditedFieldsAndTheAmount) {
    const qint64 id = store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2.5, 10,
                                        {{QStringLiteral("销售数量"), 3.0},
                                         {QStringLiteral("销售金额"), 12.0},
                                         {QStringLiteral("库存数量"), 7.0},
                                         {QStringLiteral("库存金额"), 17.5}});
    start();
    control<QToolButton>(main, "SpeedButton2")->click();
    // Another window renames the record meanwhile; the name field is not edited here.
    store.exec(QStringLiteral("update 表1 set 商品名称 = '三角尺', 备注 = '别处改的' where ID = %1")
                   .arg(id));
    // The quantity changed to 8 and the contact typed: exactly two flags.
    erase(control<QLineEdit>(main, "Edit7"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit7"), QStringLiteral("8"));
    typeText(control<QLineEdit>(main, "Edit9"), QStringLiteral("李"));
    EXPECT_EQ(flagged(), 2);
    control<QPushButton>(main, "Button3")->click();

    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], "修改进货信息成功！", Buttons::Ok, Icon::None);
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    // The amount is recomputed from the price and the new quantity: 2.5 × 8 = 20.
    EXPECT_EQ(cell(id, "进货数量").toDouble(), 8);
    EXPECT_EQ(cell(id, "进货金额").toDouble(), 20);
    EXPECT_EQ(cell(id, "联系人"), "李");
    // Only flagged fields are written, so the name and remark set by the other writer survive.
    EXPECT_EQ(cell(id, "商品名称"), "三角尺");
    EXPECT_EQ(cell(id, "备注"), "别处改的");
    // Stock and sales stay: a modify is no stock correction.
    EXPECT_EQ(cell(id, "库存数量").toDouble(), 7);
    EXPECT_EQ(cell(id, "库存金额").toDouble(), 17.5);
    EXPECT_EQ(cell(id, "销售数量").toDouble(), 3);
    EXPECT_EQ(cell(id, "销售金额").toDouble(), 12);
    // Shown in place, not reloaded.
    EXPECT_EQ(
        control<listui::RecordGrid>(main, "DBGridEh1")->model()->index(0, 6).data().toString(),
        "8");
    // The grid row is updated in place: the quantity shows 8, while the name still shows the
    // list's own 圆规, not the renamed value.
    EXPECT_EQ(
        control<listui::RecordGrid>(main, "DBGridEh1")->model()->index(0, 1).data().toString(),
        "圆规");
    // The footer amount column follows the in-place update: 20.
    EXPECT_EQ(control<listui::RecordGrid>(main, "DBGridEh1")->footerText(7), "20");
}

// The stored amount 6.018 is 2.006 × 3. The field shows 2.01, and 2.01 × 3 would be 6.03, so an
// unedited modify must keep both the stored amount and the price 2.006.
TEST_F(PurchaseEntry, ModifyWithoutChangesKeepsAStoredAmount) {
    // As an add stores it: the product in the general form.
    const qint64 id = store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2.006, 3,
                                        {{QStringLiteral("进货金额"), 6.018}});
    const QVariant amount = cell(id, "进货金额");
    start();
    // A double-click on a row opens modify on it.
    QTest::mouseDClick(control<listui::RecordGrid>(main, "DBGridEh1")->viewport(), Qt::LeftButton,
                       {}, rowPoint(0));
    ASSERT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_EQ(control<QLineEdit>(main, "Edit6")->text(), "2.01");
    control<QPushButton>(main, "Button3")->click();
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], "修改进货信息成功！", Buttons::Ok, Icon::None);
    EXPECT_EQ(cell(id, "进货金额"), amount);
    EXPECT_EQ(cell(id, "进货单价").toDouble(), 2.006);
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
}

// The panel stays bound to A, even after the list moves to B. A is written with 4 × 5 = 20, and B
// keeps 3 × 7 = 21.
TEST_F(PurchaseEntry, ModifyGoesToTheRecordThePanelWasFilledFrom) {
    const qint64 a = store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2, 5);
    const qint64 b = store.insertGoods(QStringLiteral("B1"), QStringLiteral("直尺"), 3, 7);
    start();
    clickRow(0);
    control<QToolButton>(main, "SpeedButton2")->click();
    clickRow(1);  // the list moves on; the panel stays with 圆规
    ASSERT_EQ(main->goods().currentIndex(), 1);
    erase(control<QLineEdit>(main, "Edit6"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit6"), QStringLiteral("4"));
    QTest::mouseClick(control<QPushButton>(main, "Button3"), Qt::LeftButton);

    EXPECT_EQ(cell(a, "进货单价").toDouble(), 4);
    EXPECT_EQ(cell(a, "进货金额").toDouble(), 20);
    EXPECT_EQ(cell(b, "进货单价").toDouble(), 3);
    EXPECT_EQ(cell(b, "进货金额").toDouble(), 21);
    // The modify does not move the list: both the dataset and the grid stay on row 1.
    EXPECT_EQ(main->goods().currentIndex(), 1);
    EXPECT_EQ(control<listui::RecordGrid>(main, "DBGridEh1")->currentIndex().row(), 1);
}

// A search after the panel was filled may leave its record out of the list;
// the record is still the one written, and the list stays narrowed.
// Every entry starts from the keyboard: opening a panel and a stored add
// leave the focus in the panel's first field.
TEST_F(PurchaseEntry, FocusStartsInTheFirstFieldOfAnOpenedPanelAndAfterAnAdd) {
    store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2, 5);
    start();
    auto focused = [&] { return QApplication::focusWidget(); };
    control<QToolButton>(main, "SpeedButton1")->click();
    EXPECT_EQ(focused(), control<QLineEdit>(main, "Edit1"));

    typeText(control<QLineEdit>(main, "Edit2"), QStringLiteral("胶带"));
    // Focus is moved to the add button first, so the check below shows that the add itself returns
    // focus to Edit1.
    control<QPushButton>(main, "Button1")->setFocus();
    control<QPushButton>(main, "Button1")->click();
    ASSERT_EQ(store.count(kGoods), 2);
    EXPECT_EQ(focused(), control<QLineEdit>(main, "Edit1"));

    control<QToolButton>(main, "SpeedButton4")->click();
    // The search panel puts its own first field, Edit13, in focus.
    EXPECT_EQ(focused(), control<QLineEdit>(main, "Edit13"));
    control<QToolButton>(main, "SpeedButton2")->click();
    EXPECT_EQ(focused(), control<QLineEdit>(main, "Edit1"));
}

TEST_F(PurchaseEntry, ModifyWritesTheBoundRecordAfterANarrowingSearch) {
    const qint64 a = store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2, 5);
    const qint64 b = store.insertGoods(QStringLiteral("B1"), QStringLiteral("直尺"), 3, 7);
    start();
    auto* entryPanel = control<listui::FloatingPanel>(main, "Panel2");
    // The search panel open, a double-click fills the entry panel, then a
    // search narrows the list to the other record; both panels stay open.
    auto fillThenSearch = [&](int row, const QString& search) {
        control<QToolButton>(main, "SpeedButton4")->click();
        clickRow(row);
        emit control<listui::RecordGrid>(main, "DBGridEh1")->rowDoubleClicked();
        typeText(control<QLineEdit>(main, "Edit14"), search);
        control<QPushButton>(main, "Button4")->click();
        ASSERT_EQ(gridRows(main.get()), 1);
        ASSERT_TRUE(entryPanel->isVisible());
    };
    // 圆规 (row 0) is filled, and the list is narrowed to 直尺.
    fillThenSearch(0, QStringLiteral("直尺"));
    ASSERT_EQ(control<QLineEdit>(main, "Edit2")->text(), QStringLiteral("圆规"));

    erase(control<QLineEdit>(main, "Edit6"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit6"), QStringLiteral("4"));
    messages.requests.clear();
    control<QPushButton>(main, "Button3")->click();
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], "修改进货信息成功！", Buttons::Ok, Icon::None);
    // The bound record A is written: 4 × 5 = 20. B, the only row in the list, keeps 3 and 21.
    EXPECT_EQ(cell(a, "进货单价").toDouble(), 4);
    EXPECT_EQ(cell(a, "进货金额").toDouble(), 20);
    EXPECT_EQ(cell(b, "进货单价").toDouble(), 3);
    EXPECT_EQ(cell(b, "进货金额").toDouble(), 21);
    EXPECT_FALSE(entryPanel->isVisible());
    // Not reloaded: the list still shows the search result.
    EXPECT_EQ(gridRows(main.get()), 1);
    // The list's current record is still B.
    EXPECT_EQ(main->goods().bookmark(), b);

    // A record gone from the table: the message, nothing stored.
    control<QToolButton>(main, "SpeedButton5")->click();
    fillThenSearch(1, QStringLiteral("圆规"));
    ASSERT_EQ(control<QLineEdit>(main, "Edit2")->text(), QStringLiteral("直尺"));
    // B is deleted directly in the store, so the window learns of it only at 修改. The box has Ok
    // and no icon, and the panel stays open.
    store.exec(QStringLiteral("DELETE FROM 表1 WHERE ID = %1").arg(b));
    erase(control<QLineEdit>(main, "Edit6"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit6"), QStringLiteral("9"));
    messages.requests.clear();
    control<QPushButton>(main, "Button3")->click();
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], "当前修改进货信息为空！", Buttons::Ok, Icon::None);
    // A keeps the 4 written earlier, and no row is added.
    EXPECT_EQ(cell(a, "进货单价").toDouble(), 4);
    EXPECT_EQ(store.count(kGoods), 1);
    EXPECT_TRUE(entryPanel->isVisible());
}

TEST_F(PurchaseEntry, ModifyWithNothingToModifyIsRefused) {
    start();
    // An empty list: the warning, the panel stays hidden.
    const std::function<void()> ways[] = {
        [&] { control<QToolButton>(main, "SpeedButton2")->click(); },
        [&] { control<QAction>(main, "N2")->trigger(); },
        [&] { emit control<listui::RecordGrid>(main, "DBGridEh1")->rowDoubleClicked(); }};
    // Each of the three ways to open modify on an empty list shows the same warning, with OkCancel
    // and a warning icon. This differs from the Ok-only box shown when the record vanishes at 修改.
    for (const auto& open : ways) {
        messages.requests.clear();
        open();
        ASSERT_EQ(messages.requests.size(), 1);
        expectBox(messages.requests[0], "当前修改进货信息为空！", Buttons::OkCancel, Icon::Warning);
        EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    }

    // The record the panel was filled from is gone by the time of "修改".
    const qint64 a = store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2, 5);
    const qint64 b = store.insertGoods(QStringLiteral("B1"), QStringLiteral("直尺"), 3, 7);
    control<QToolButton>(main, "SpeedButton5")->click();
    control<QToolButton>(main, "SpeedButton2")->click();
    clickRow(0);
    // The recorder answers every box OK, which confirms the delete.
    control<QToolButton>(main, "SpeedButton3")->click();  // confirmed: 圆规 deleted
    ASSERT_EQ(store.count(kGoods), 1);
    erase(control<QLineEdit>(main, "Edit6"));
    QTest::keyClicks(control<QLineEdit>(main, "Edit6"), QStringLiteral("9"));
    messages.requests.clear();
    control<QPushButton>(main, "Button3")->click();
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], "当前修改进货信息为空！", Buttons::Ok, Icon::None);
    EXPECT_EQ(cell(b, "进货单价").toDouble(), 3);
    EXPECT_EQ(cell(b, "进货金额").toDouble(), 21);
    // For an ID with no row, cell returns the text "<no row>".
    EXPECT_EQ(cell(a, "进货单价"), "<no row>");
    EXPECT_EQ(store.count(kGoods), 1);
}

TEST_F(PurchaseEntry, ModifyWithAFieldThatIsNoNumberStoresNothing) {
    const qint64 id = store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2, 5);
    start();
    control<QToolButton>(main, "SpeedButton2")->click();
    // The typed text is appended, so the name field becomes 圆规改, while the stored name stays 圆规.
    typeText(control<QLineEdit>(main, "Edit2"), QStringLiteral("改"));
    erase(control<QLineEdit>(main, "Edit7"));
    control<QPushButton>(main, "Button3")->click();
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0],
              "进货数量“”不是有效的数字。\n'' is not a valid floating point value", Buttons::Ok,
              Icon::Critical);
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_EQ(control<QLineEdit>(main, "Edit2")->text(), "圆规改");
    EXPECT_EQ(cell(id, "商品名称"), "圆规");
    EXPECT_EQ(cell(id, "进货数量").toDouble(), 5);
    // Nothing half-written waits in the list to be posted later.
    EXPECT_EQ(main->goods().state(), store::Dataset::State::Browse);
    EXPECT_EQ(
        control<listui::RecordGrid>(main, "DBGridEh1")->model()->index(0, 1).data().toString(),
        "圆规");
}

// --- opening and closing ------------------------------------------------

TEST_F(PurchaseEntry, PanelsOpenAndCloseAsTheirCommandsSay) {
    store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2, 5);
    store.insertGoods(QStringLiteral("B1"), QStringLiteral("直尺"), 3, 7);
    start();
    // The double click leaves the search panel open ...
    control<QAction>(main, "N11")->trigger();
    ASSERT_TRUE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    // Double-clicking row 1 fills the entry panel with B1 in modify mode and leaves search open.
    QTest::mouseDClick(control<listui::RecordGrid>(main, "DBGridEh1")->viewport(), Qt::LeftButton,
                       {}, rowPoint(1));
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    EXPECT_EQ(control<QLineEdit>(main, "Edit1")->text(), "B1");
    EXPECT_TRUE(control<QPushButton>(main, "Button3")->isVisible());
    // ... the toolbar and the popup do not.
    control<QToolButton>(main, "SpeedButton2")->click();
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    control<QAction>(main, "N11")->trigger();
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    control<QAction>(main, "N2")->trigger();
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    control<QToolButton>(main, "SpeedButton4")->click();
    control<QAction>(main, "N1")->trigger();
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());

    // "取消" and the close picture hide the panel and keep its texts.
    for (auto close :
         {std::function<void()>([&] { control<QPushButton>(main, "Button2")->click(); }),
          std::function<void()>([&] {
              // The point (8, 8) lies inside the 16 × 16 close picture.
              QTest::mouseClick(control<QLabel>(main, "Image2"), Qt::LeftButton, {}, QPoint(8, 8));
          })}) {
        control<QToolButton>(main, "SpeedButton1")->click();
        typeText(control<QLineEdit>(main, "Edit1"), QStringLiteral("C1"));
        close();
        EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
        // Closing keeps the typed C1, and nothing is stored: the count stays 2.
        EXPECT_EQ(control<QLineEdit>(main, "Edit1")->text(), "C1");
        EXPECT_EQ(store.count(kGoods), 2);
    }
    // A panel dragged away comes back to its place.
    control<QToolButton>(main, "SpeedButton1")->click();
    // The panel is moved, closed with the picture and reopened; it must come back at its laid-out
    // position, (240, 88).
    control<listui::FloatingPanel>(main, "Panel2")->move(700, 400);
    QTest::mouseClick(control<QLabel>(main, "Image2"), Qt::LeftButton, {}, QPoint(8, 8));
    control<QToolButton>(main, "SpeedButton1")->click();
    EXPECT_EQ(control<listui::FloatingPanel>(main, "Panel2")->pos(), QPoint(240, 88));
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST_F(PurchaseEntry, OnlyTheUsersEditsCountAsChanges) {
    store.insertGoods(QStringLiteral("A1"), QStringLiteral("圆规"), 2, 5);
    start();
    control<QToolButton>(main, "SpeedButton2")->click();
    EXPECT_EQ(flagged(), 0);
    // Both typing and pasting set a flag. A Backspace in an empty field changes nothing, so the
    // remark stays unflagged.
    QTest::keyClicks(control<QLineEdit>(main, "Edit1"), QStringLiteral("x"));
    control<QLineEdit>(main, "Edit8")->selectAll();
    control<QLineEdit>(main, "Edit8")->insert(QStringLiteral("贴上的"));
    QTest::keyClick(control<QLineEdit>(main, "Edit12"),
                    Qt::Key_Backspace);  // nothing to erase: no change
    EXPECT_TRUE(main->changedFlags()[purchase::Code]);
    EXPECT_TRUE(main->changedFlags()[purchase::Supplier]);
    EXPECT_FALSE(main->changedFlags()[purchase::Remark]);
    EXPECT_EQ(flagged(), 2);
    // Refilling the panel by modify clears every flag, and so does switching to add mode.
    control<QToolButton>(main, "SpeedButton2")->click();  // filled again by the program
    EXPECT_EQ(flagged(), 0);
    EXPECT_EQ(control<QLineEdit>(main, "Edit1")->text(), "A1");
    QTest::keyClicks(control<QLineEdit>(main, "Edit1"), QStringLiteral("y"));
    control<QToolButton>(main, "SpeedButton1")->click();
    EXPECT_EQ(flagged(), 0);
}

TEST_F(PurchaseEntry, PriceAndQuantityTakeOnlyNumberKeys) {
    start();
    control<QToolButton>(main, "SpeedButton1")->click();
    for (QLineEdit* e : {control<QLineEdit>(main, "Edit6"), control<QLineEdit>(main, "Edit7")}) {
        SCOPED_TRACE(e->objectName().toStdString());
        erase(e);
        // Only digits and the first point are kept. In "1.2.3a -x" the second and third points,
        // the letters, the minus and the space are dropped, leaving "1.23".
        QTest::keyClicks(e, QStringLiteral("1.2.3a -x"));
        EXPECT_EQ(e->text(), "1.23");
    }
    // The code field has no such filter and keeps every character typed.
    QTest::keyClicks(control<QLineEdit>(main, "Edit1"), QStringLiteral("a-1.2.3"));
    EXPECT_EQ(control<QLineEdit>(main, "Edit1")->text(), "a-1.2.3");
}

}  // namespace
