// The main window's list commands: deleting the selected goods records,
// searching and refreshing.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "AppTestSupport.h"
#include "Controls.h"
#include "FloatingPanel.h"
#include "MainWindowFixture.h"
#include "PurchaseWindow.h"
#include "QtPrinters.h"
#include "RecordGrid.h"
#include "TempStore.h"

namespace {

using Buttons = listui::Messages::Buttons;
using Icon = listui::Messages::Icon;
const QString kGoods = QStringLiteral("表1");

class PurchaseList : public MainWindowFixture {
protected:
    // The codes of the rows the list shows, in order.
    QStringList shownCodes() const {
        QStringList out;
        const QAbstractItemModel* m = control<listui::RecordGrid>(main, "DBGridEh1")->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
        return out;
    }
    QStringList storedCodes() const {
        QStringList out;
        for (qint64 id = 1; id <= 20; ++id) {
            const QVariant code = store.cell(kGoods, id, QStringLiteral("商品编码"));
            if (code != QStringLiteral("<no row>")) out << code.toString();
        }
        return out;
    }
    void search(QLineEdit* field, const QString& text) {
        control<QToolButton>(main, "SpeedButton4")->click();
        typeText(field, text);
        QTest::mouseClick(control<QPushButton>(main, "Button4"), Qt::LeftButton);
    }
};

// --- delete ------------------------------------------------------------

TEST_F(PurchaseList, DeleteRemovesTheSelectedRowsNotTheCurrentOne) {
    // Four goods rows are stored, plus one record in the second table that points at B. This
    // checks that deleting B does not remove records that refer to it.
    for (const char* code : {"A", "B", "C", "D"})
        store.insertGoods(QString::fromLatin1(code), QStringLiteral("货"), 1, 1);
    store.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), QStringLiteral("B")}});
    start();
    // Opening the entry panel and typing into it leaves unsaved text. The end of the test checks
    // that a delete leaves this text alone.
    control<QToolButton>(main, "SpeedButton1")->click();
    typeText(control<QLineEdit>(main, "Edit2"), QStringLiteral("未存"));

    // Clicking 0, then Ctrl-clicking 1 and 2, selects A, B and C. The final Ctrl-click on 0
    // removes A from the selection but leaves A as the current row. This is why the selection and
    // the current index differ below.
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    clickRow(2, Qt::ControlModifier);
    clickRow(0, Qt::ControlModifier);  // A current, no longer selected
    ASSERT_EQ(control<listui::RecordGrid>(main, "DBGridEh1")->selectedRowIndexes(),
              QList<int>({1, 2}));
    ASSERT_EQ(main->goods().currentIndex(), 0);

    // The toolbar delete must act on the selection {1, 2}, which is B and C, and not on the
    // current row A. The fixture's default recorder answers the confirmation, so the delete goes
    // ahead.
    control<QToolButton>(main, "SpeedButton3")->click();
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].text, "确定要删除选中的记录？");
    EXPECT_EQ(messages.requests[0].title, "提示");
    EXPECT_EQ(messages.requests[0].buttons, Buttons::OkCancel);
    EXPECT_EQ(messages.requests[0].icon, Icon::Warning);
    EXPECT_EQ(storedCodes(), QStringList({"A", "D"}));
    EXPECT_EQ(shownCodes(), QStringList({"A", "D"}));
    EXPECT_TRUE(control<listui::RecordGrid>(main, "DBGridEh1")->selectedRowIndexes().isEmpty());
    // Column 7's footer reads 2 for two rows of (1, 1). The refresh test reads 8 for (1, 1), (1,
    // 1) and (2, 3). Both match a total of each row's two numbers multiplied: 1×1 + 1×1 + 2×3 = 8.
    EXPECT_EQ(control<listui::RecordGrid>(main, "DBGridEh1")->footerText(7), "2");
    // Sale records stay; the entry panel stays with its texts.
    EXPECT_EQ(store.count(QStringLiteral("表3")), 1);
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_EQ(control<QLineEdit>(main, "Edit2")->text(), "未存");
}

TEST_F(PurchaseList, DeleteWithinASearchResultKeepsTheResult) {
    // Only C gets the other name, so a search for the shared character shows A, B and D, with C
    // hidden.
    for (const char* code : {"A", "B", "C", "D"})
        store.insertGoods(
            QString::fromLatin1(code),
            QString::fromLatin1(code) == "C" ? QStringLiteral("胶水") : QStringLiteral("铅笔"), 1,
            1);
    start();
    search(control<QLineEdit>(main, "Edit14"), QStringLiteral("笔"));
    ASSERT_EQ(shownCodes(), QStringList({"A", "B", "D"}));
    // The plain click anchors on row 0. Shift-clicking row 2 selects rows 0 to 2, and
    // Ctrl-clicking row 1 drops B. That leaves A and D selected.
    clickRow(0);
    clickRow(2, Qt::ShiftModifier);
    clickRow(1, Qt::ControlModifier);
    ASSERT_EQ(control<listui::RecordGrid>(main, "DBGridEh1")->selectedRowIndexes(),
              QList<int>({0, 2}));

    {
        // The inner scope ensures this refusing recorder is the one in force while it lives. A
        // declined confirmation must leave all four stored rows in place.
        MessageRecorder refusing(false);
        control<QAction>(main, "N3")->trigger();
        ASSERT_EQ(refusing.requests.size(), 1);
        EXPECT_EQ(storedCodes(), QStringList({"A", "B", "C", "D"}));
    }
    // With an answering recorder the same popup action deletes A and D. B and C remain stored, but
    // only B is shown. This proves the search filter is kept after the delete.
    MessageRecorder answering;
    control<QAction>(main, "N3")->trigger();
    ASSERT_EQ(answering.requests.size(), 1);
    EXPECT_EQ(answering.requests[0].text, "确定要删除选中的记录？");
    EXPECT_EQ(storedCodes(), QStringList({"B", "C"}));
    EXPECT_EQ(shownCodes(), QStringList({"B"}));
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
}

TEST_F(PurchaseList, DeleteWithNothingSelectedOnlyHints) {
    store.insertGoods(QStringLiteral("A"), QStringLiteral("货"), 1, 1);
    start();
    // Each way of deleting pairs a trigger with its own second hint line. The two lines differ
    // only in their last word.
    const struct {
        const char* way;
        std::function<void()> trigger;
        const char* secondLine;
    } ways[] = {
        {"toolbar", [&] { control<QToolButton>(main, "SpeedButton3")->click(); },
         "也可以用Ctrl及Shift来进行多选，然后再删除信息。"},
        {"popup", [&] { control<QAction>(main, "N3")->trigger(); },
         "也可以用Ctrl及Shift来进行多选，然后再删除记录。"},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        // The shared recorder is cleared on each pass, so the count of 1 below belongs to that
        // pass's trigger alone.
        messages.requests.clear();
        ASSERT_TRUE(control<listui::RecordGrid>(main, "DBGridEh1")->selectedRowIndexes().isEmpty());
        w.trigger();
        ASSERT_EQ(messages.requests.size(), 1);
        EXPECT_EQ(messages.requests[0].title, "提示");
        EXPECT_EQ(messages.requests[0].text,
                  QStringLiteral("请单击左边的序号选中一条记录或拖选一段记录，\r\n") +
                      QString::fromUtf8(w.secondLine));
        EXPECT_EQ(messages.requests[0].buttons, Buttons::Ok);
        EXPECT_EQ(messages.requests[0].icon, Icon::Information);
        // A hint alone must not delete anything, so the single stored row is still there.
        EXPECT_EQ(store.count(kGoods), 1);
    }
}

// --- search ------------------------------------------------------------

TEST_F(PurchaseList, SearchShowsTheRowsWhoseColumnContainsTheText) {
    const QString phone = QStringLiteral("联系电话");
    const QString contact = QStringLiteral("联系人");
    // The rows cover several edge cases for the search. One code holds a literal %, and one name
    // holds a double quote. One contact has a leading blank. One phone is an empty string, and one
    // phone is null.
    store.insertGoods(
        QStringLiteral("6901"), QStringLiteral("中性笔 0.5mm"), 1, 1,
        {{contact, QStringLiteral("王伟")}, {phone, QStringLiteral("0571-85052319")}});
    store.insertGoods(QStringLiteral("6902"), QStringLiteral("铅笔"), 1, 1,
                      {{contact, QStringLiteral("张娜")}, {phone, QStringLiteral("13800001111")}});
    store.insertGoods(QStringLiteral("A-100%"), QStringLiteral("iPad 10.2\" 保护套"), 1, 1,
                      {{contact, QStringLiteral(" 张三")}, {phone, QString()}});
    store.insertGoods(QStringLiteral("6904"), QStringLiteral("笔记本"), 1, 1,
                      {{contact, QStringLiteral("赵六")}, {phone, QVariant()}});
    start();
    // Searching never writes, so at the end the store must still hold exactly these four codes.
    const QStringList all{"6901", "6902", "A-100%", "6904"};
    const struct {
        const char* what;
        QLineEdit* field;
        QString text;
        QStringList shown;
    } cases[] = {
        {"code", control<QLineEdit>(main, "Edit13"), "690", {"6901", "6902", "6904"}},
        {"name, anywhere in it",
         control<QLineEdit>(main, "Edit14"),
         "笔",
         {"6901", "6902", "6904"}},
        {"contact", control<QLineEdit>(main, "Edit15"), "张", {"6902", "A-100%"}},
        {"leading blank is searched", control<QLineEdit>(main, "Edit15"), " 张", {"A-100%"}},
        {"phone", control<QLineEdit>(main, "Edit16"), "0571", {"6901"}},
        {"% alone: every row not null",
         control<QLineEdit>(main, "Edit16"),
         "%",
         {"6901", "6902", "A-100%"}},
        {"% keeps its meaning", control<QLineEdit>(main, "Edit13"), "69%4", {"6904"}},
        {"_ keeps its meaning",
         control<QLineEdit>(main, "Edit13"),
         "6_0",
         {"6901", "6902", "6904"}},
        {"double quote is a character", control<QLineEdit>(main, "Edit14"), "10.2\"", {"A-100%"}},
        {"quote trick finds nothing", control<QLineEdit>(main, "Edit14"), "\" or \"\"=\"", {}},
        {"only blanks count as text", control<QLineEdit>(main, "Edit15"), "   ", {}},
        {"case follows the engine", control<QLineEdit>(main, "Edit14"), "IPAD", {"A-100%"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refreshing before each case restores the whole table. Each search therefore starts from
        // all four rows.
        control<QToolButton>(main, "SpeedButton5")->click();
        search(c.field, c.text);
        EXPECT_EQ(shownCodes(), c.shown);
        EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
        // After a search, the field still shows the text that was searched for.
        EXPECT_EQ(c.field->text(), c.text);
    }
    EXPECT_TRUE(messages.requests.isEmpty());
    EXPECT_EQ(storedCodes(), all);
}

TEST_F(PurchaseList, SearchNeedsExactlyOneFilledField) {
    store.insertGoods(QStringLiteral("A1"), QStringLiteral("铅笔"), 1, 1,
                      {{QStringLiteral("联系人"), QStringLiteral("王伟")}});
    store.insertGoods(QStringLiteral("B1"), QStringLiteral("胶水"), 1, 1);
    start();
    search(control<QLineEdit>(main, "Edit14"), QStringLiteral("胶"));
    ASSERT_EQ(shownCodes(), QStringList({"B1"}));

    // None or two: the list stays as it is.
    control<QToolButton>(main, "SpeedButton4")->click();
    // Opening the search panel empties its fields. Because of this, search() always ends with
    // exactly one field filled.
    EXPECT_EQ(control<QLineEdit>(main, "Edit14")->text(), "");
    // With no field filled, the search button leaves the earlier result as it is. The same holds
    // with two fields filled, as the next three lines show.
    control<QPushButton>(main, "Button4")->click();
    EXPECT_EQ(shownCodes(), QStringList({"B1"}));
    typeText(control<QLineEdit>(main, "Edit13"), QStringLiteral("A"));
    typeText(control<QLineEdit>(main, "Edit15"), QStringLiteral("王"));
    control<QPushButton>(main, "Button4")->click();
    EXPECT_EQ(shownCodes(), QStringList({"B1"}));

    // A search without hits does not stop the next one.
    search(control<QLineEdit>(main, "Edit14"), QStringLiteral("不存在"));
    EXPECT_EQ(shownCodes(), QStringList());
    search(control<QLineEdit>(main, "Edit14"), QStringLiteral("铅"));
    EXPECT_EQ(shownCodes(), QStringList({"A1"}));

    // The close picture hides the panel; the list keeps the result.
    QTest::mouseClick(control<QLabel>(main, "Image3"), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    EXPECT_EQ(shownCodes(), QStringList({"A1"}));
    EXPECT_TRUE(messages.requests.isEmpty());
}

TEST_F(PurchaseList, SearchOpensEmptyInPlaceOfTheEntryPanel) {
    start();
    control<QToolButton>(main, "SpeedButton1")->click();
    // Opening the search from the menu hides the entry panel.
    control<QAction>(main, "N11")->trigger();
    EXPECT_FALSE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    typeText(control<QLineEdit>(main, "Edit13"), QStringLiteral("x"));
    typeText(control<QLineEdit>(main, "Edit16"), QStringLiteral("1"));
    // The panel is moved away and two fields are filled. Reopening it below must put it back at
    // its set position and empty all four fields.
    control<listui::FloatingPanel>(main, "Panel5")->move(10, 10);
    control<QToolButton>(main, "SpeedButton4")->click();
    EXPECT_EQ(control<listui::FloatingPanel>(main, "Panel5")->pos(), QPoint(224, 168));
    for (QLineEdit* e : {control<QLineEdit>(main, "Edit13"), control<QLineEdit>(main, "Edit14"),
                         control<QLineEdit>(main, "Edit15"), control<QLineEdit>(main, "Edit16")})
        EXPECT_TRUE(e->text().isEmpty());
    // On an empty table too, quietly.
    search(control<QLineEdit>(main, "Edit13"), QStringLiteral("x"));
    // A search on an empty table shows no rows and raises no message.
    EXPECT_EQ(gridRows(main.get()), 0);
    EXPECT_TRUE(messages.requests.isEmpty());
}

// --- refresh -----------------------------------------------------------

TEST_F(PurchaseList, RefreshReloadsTheWholeTableAndLeavesThePanels) {
    store.insertGoods(QStringLiteral("A1"), QStringLiteral("铅笔"), 1, 1);
    store.insertGoods(QStringLiteral("B1"), QStringLiteral("胶水"), 1, 1);
    start();
    control<QToolButton>(main, "SpeedButton1")->click();
    typeText(control<QLineEdit>(main, "Edit1"), QStringLiteral("C1"));
    typeText(control<QLineEdit>(main, "Edit2"), QStringLiteral("尚未添加"));
    // D1 is added straight to the store after start(). Only a reload can make it appear in the
    // list.
    store.insertGoods(QStringLiteral("D1"), QStringLiteral("别处添加"), 2, 3);

    control<QToolButton>(main, "SpeedButton5")->click();
    EXPECT_EQ(shownCodes(), QStringList({"A1", "B1", "D1"}));
    EXPECT_EQ(control<listui::RecordGrid>(main, "DBGridEh1")->footerText(7), "8");
    // Refresh leaves the entry panel, its button and its texts as they were. The changed-flag
    // raised by typing stays set.
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel2")->isVisible());
    EXPECT_TRUE(control<QPushButton>(main, "Button1")->isVisible());
    EXPECT_EQ(control<QLineEdit>(main, "Edit1")->text(), "C1");
    EXPECT_EQ(control<QLineEdit>(main, "Edit2")->text(), "尚未添加");
    EXPECT_TRUE(main->changedFlags()[purchase::Code]);

    search(control<QLineEdit>(main, "Edit14"), QStringLiteral("胶"));
    ASSERT_EQ(shownCodes(), QStringList({"B1"}));
    store.insertGoods(QStringLiteral("E1"), QStringLiteral("胶带"), 1, 1);
    // The popup refresh reloads the whole table, so E1 appears and the search filter is dropped.
    // The search panel and its text are kept.
    control<QAction>(main, "N12")->trigger();
    EXPECT_EQ(shownCodes(), QStringList({"A1", "B1", "D1", "E1"}));
    EXPECT_TRUE(control<listui::FloatingPanel>(main, "Panel5")->isVisible());
    EXPECT_EQ(control<QLineEdit>(main, "Edit14")->text(), "胶");
    // A refresh only reads, so the store still holds the four inserted rows.
    EXPECT_EQ(store.count(kGoods), 4);
    EXPECT_TRUE(messages.requests.isEmpty());
}

}  // namespace
