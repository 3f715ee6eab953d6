/*
 * Checks NumericKeyFilter on a QLineEdit. Typed or input-method text gets through only as digits
 * with at most one decimal point. The clipboard, select-all and undo shortcuts are swallowed.
 * Entering a field by click or Tab selects its whole text. Each typed-sequence Case gets a fresh
 * field, has the filter attached, and replays its Steps through run as real key events. Later
 * tests share one filter among several fields and drive focus in a shown, active panel.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <variant>

#include "NumericKeyFilter.h"

namespace {

// One step typed into the field: characters as typed, or one key with modifiers.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};
using Step = std::variant<QString, Key>;

// One table row: start is set before the filter is attached, steps are replayed in order, and name
// labels any failure.
struct Case {
    const char* name;
    QString start;
    std::vector<Step> steps;
    QString expected;
};

// A QString step goes through keyClicks, one key event per character, and a Key step goes through
// a single keyClick with its modifiers, so the filter sees the events a user would cause.
void run(QLineEdit& edit, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (auto* chars = std::get_if<QString>(&s))
            QTest::keyClicks(&edit, *chars);
        else
            QTest::keyClick(&edit, std::get<Key>(s).key, std::get<Key>(s).mods);
    }
}

const Key Left{Qt::Key_Left};
const Key Home{Qt::Key_Home};
const Key End{Qt::Key_End};
const Key Del{Qt::Key_Delete};
const Key Backspace{Qt::Key_Backspace};
const Key CtrlA{Qt::Key_A, Qt::ControlModifier};
const Key CtrlV{Qt::Key_V, Qt::ControlModifier};
const Key CtrlX{Qt::Key_X, Qt::ControlModifier};
const Key CtrlZ{Qt::Key_Z, Qt::ControlModifier};
const Key ShiftEnd{Qt::Key_End, Qt::ShiftModifier};

}  // namespace

TEST(NumericKeyFilter, TypedSequences) {
    // For "1.2.3" the first point is kept and the second refused, so "3" follows "2" and the
    // result is "1.23". In the selected-point case, Shift+End selects all of "1.5", the "." is
    // still refused, and "7" then replaces the selection, leaving "7".
    const std::vector<Case> cases{
        {"second point refused", "", {QString("1.2.3")}, "1.23"},
        {"point may come first", "", {QString(".5")}, ".5"},
        {"minus refused", "", {QString("-7")}, "7"},
        {"blank refused", "", {QString("1 2")}, "12"},
        {"letters refused", "", {QString("a1b2E3")}, "123"},
        {"other symbols refused", "", {QString("1,5+2")}, "152"},
        {"backspace works", "", {QString("123"), Backspace}, "12"},
        {"arrows move the caret", "", {QString("12"), Left, Left, QString("3")}, "312"},
        {"home and end", "", {QString("12"), Home, QString("0"), End, QString("9")}, "0129"},
        {"delete works", "", {QString("123"), Home, Del}, "23"},
        {"point refused before an existing one", "", {QString("1.5"), Home, QString(".")}, "1.5"},
        {"point refused even over a selected point",
         "",
         {QString("1.5"), Home, ShiftEnd, QString("."), QString("7")},
         "7"},
        {"ctrl+a selects nothing", "", {QString("12"), CtrlA, QString("3")}, "123"},
        {"ctrl+x cuts nothing", "", {QString("12"), Home, ShiftEnd, CtrlX}, "12"},
        {"ctrl+z undoes nothing", "", {QString("12"), CtrlZ}, "12"},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        edit.setText(c.start);
        listui::NumericKeyFilter::attachTo(&edit);
        run(edit, c.steps);
        EXPECT_EQ(edit.text(), c.expected) << c.name;
    }
}

TEST(NumericKeyFilter, ClipboardShortcutsDoNothing) {
    // A known clipboard text makes any paste or copy visible in the checks below.
    QGuiApplication::clipboard()->setText(QStringLiteral("99"));
    QLineEdit edit;
    listui::NumericKeyFilter filter;
    filter.attach(&edit);
    QTest::keyClicks(&edit, QStringLiteral("12"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("12"));

    // Ctrl+C with the text selected copies nothing either.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("99"));

    // The field's own paste (its context menu's) is not filtered.
    edit.setCursorPosition(edit.text().size());
    edit.paste();
    EXPECT_EQ(edit.text(), QStringLiteral("1299"));
}

TEST(NumericKeyFilter, OneFilterServesSeveralFieldsAndReadsEachOwnText) {
    QLineEdit price, quantity;
    listui::NumericKeyFilter filter;
    filter.attach(&price);
    filter.attach(&quantity);
    // The point rule reads each field's own text: price's point does not stop quantity's first
    // one, while quantity's second point is refused.
    QTest::keyClicks(&price, QStringLiteral("1.5"));
    QTest::keyClicks(&quantity, QStringLiteral("2.5."));
    EXPECT_EQ(price.text(), QStringLiteral("1.5"));
    EXPECT_EQ(quantity.text(), QStringLiteral("2.5"));
}

TEST(NumericKeyFilter, InputMethodTextIsFilteredLikeTyping) {
    QLineEdit edit;
    listui::NumericKeyFilter::attachTo(&edit);
    edit.setText(QStringLiteral("1."));
    edit.setCursorPosition(2);
    // Committed after "1.": 5 is kept, a is a letter, the point would be a second one, the
    // full-width digit is refused and 7 is kept, giving "1.57".
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("5a.６7"));
    QCoreApplication::sendEvent(&edit, &commit);
    EXPECT_EQ(edit.text(), QStringLiteral("1.57"));
}

// A number field entered by click or Tab holds its whole text selected, so
// typing 5 into a field showing "0" gives "5", not "50" or "05".
TEST(NumericKeyFilter, EnteringAFieldByClickOrTabSelectsItsWholeText) {
    // before comes first in tab order and has no filter; price and quantity are stacked 30 px
    // apart so that each click lands in one field.
    QWidget panel;
    auto* before = new QLineEdit(&panel);
    auto* price = new QLineEdit(QStringLiteral("0"), &panel);
    auto* quantity = new QLineEdit(QStringLiteral("12.5"), &panel);
    before->setGeometry(0, 0, 121, 21);
    price->setGeometry(0, 30, 121, 21);
    quantity->setGeometry(0, 60, 121, 21);
    listui::NumericKeyFilter filter;
    filter.attach(price);
    filter.attach(quantity);
    panel.show();
    // Focus-in events only arrive in an active window, so the test waits for activation before
    // clicking.
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));

    // A click left of the "0" would put the caret before it.
    QTest::mouseClick(price, Qt::LeftButton, {}, QPoint(2, 10));
    QApplication::processEvents();
    EXPECT_EQ(price->selectedText(), QStringLiteral("0"));
    QTest::keyClicks(price, QStringLiteral("5"));
    EXPECT_EQ(price->text(), QStringLiteral("5"));

    QTest::keyClick(price, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_TRUE(quantity->hasFocus());
    EXPECT_EQ(quantity->selectedText(), QStringLiteral("12.5"));
    // Shift+Tab back into price selects its new text "5" the same way.
    QTest::keyClick(quantity, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    ASSERT_TRUE(price->hasFocus());
    EXPECT_EQ(price->selectedText(), QStringLiteral("5"));

    // Focus given by the program leaves the text as it is.
    quantity->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(quantity->selectedText().isEmpty());
}

// Keys typed fast behind the click come before the event loop turns: they
// still replace the "0", and none of them is lost to a late selection.
TEST(NumericKeyFilter, KeysTypedRightBehindTheClickReplaceTheWholeText) {
    QWidget panel;
    auto* date = new QLineEdit(&panel);
    auto* price = new QLineEdit(QStringLiteral("0"), &panel);
    date->setGeometry(0, 0, 121, 21);
    price->setGeometry(0, 30, 121, 21);
    listui::NumericKeyFilter filter;
    filter.attach(price);
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    date->setFocus();

    // x = 2 puts the caret before the "0" and x = 100 puts it past the end; both must end as
    // typed.
    for (const QPoint at : {QPoint(2, 10), QPoint(100, 10)}) {
        price->setText(QStringLiteral("0"));
        date->setFocus();
        QApplication::processEvents();
        QTest::mouseClick(price, Qt::LeftButton, {}, at);
        // No events are processed between the click and the keys, so the first key must already
        // replace the "0" while the queued selection is still pending.
        QTest::keyClicks(price, QStringLiteral("199.9"));
        EXPECT_EQ(price->text(), QStringLiteral("199.9")) << at.x();
        QApplication::processEvents();  // the queued selection changes nothing now
        QTest::keyClicks(price, QStringLiteral("5"));
        EXPECT_EQ(price->text(), QStringLiteral("199.95")) << at.x();
    }
}
