/*
 * Drives the company details dialog against a temporary ledger. The tests check that it loads only
 * the first row of table 表2 (or nothing), that saving creates or edits only that row, and that the
 * name and website fields are read-only. They also check that cancel and close store nothing, that
 * a refused save shows an error and stays open, and that the header's spacing is right. The
 * fixture records every message box and answers it with true, then removes that responder in its
 * destructor. Field index 0 to 5 picks both a column and its line edit.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "CompanyDialog.h"
#include "Messages.h"
#include "QtPrinters.h"
#include "TempStore.h"

using company::CompanyDialog;

namespace {

using Request = listui::Messages::Request;

// kColumns and kFields run in step: entry i is a table column and the name of the line edit that
// shows it.
const QString kCompany = QStringLiteral("表2");
const char* const kColumns[] = {"公司名称", "公司地址", "联系人", "联系电话", "网址", "备注"};
const char* const kFields[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6"};

class CompanyWindow : public ::testing::Test {
protected:
    CompanyWindow() {
        // Every box is recorded and answered as accepted, so no test blocks on a modal box.
        listui::Messages::setResponder([this](const Request& r) {
            boxes << r;
            return true;
        });
    }
    ~CompanyWindow() override { listui::Messages::setResponder(nullptr); }

    qint64 addRow(const QStringList& values) {
        QMap<QString, QVariant> row;
        for (int i = 0; i < 6; ++i) row[QString::fromUtf8(kColumns[i])] = values.value(i);
        return store.insert(kCompany, row);
    }
    QStringList stored(qint64 id) const {
        QStringList out;
        for (const char* c : kColumns)
            out << store.cell(kCompany, id, QString::fromUtf8(c)).toString();
        return out;
    }
    static QLineEdit* field(CompanyDialog& dialog, int i) {
        return dialog.findChild<QLineEdit*>(QString::fromUtf8(kFields[i]));
    }
    static QStringList shown(CompanyDialog& dialog) {
        QStringList out;
        for (int i = 0; i < 6; ++i) out << field(dialog, i)->text();
        return out;
    }
    // Selecting all first makes the typed text replace the field's content rather than add to it.
    static void type(CompanyDialog& dialog, int i, const QString& text) {
        QLineEdit* e = field(dialog, i);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    static void press(CompanyDialog& dialog, const char* button) {
        dialog.findChild<QPushButton*>(QString::fromUtf8(button))->click();
    }

    TempStore store;
    QList<Request> boxes;
};

TEST_F(CompanyWindow, LoadsTheFirstRowOrNothing) {
    {
        // Built in its own scope, so this dialog is gone before any row exists.
        CompanyDialog empty;
        EXPECT_EQ(shown(empty), QStringList(6, QString()));
    }
    addRow({"岚桐商行", "杭州市", "张三", "123", "www.x.cn", "无"});
    addRow({"别家", "宁波市", "李四", "456", "www.y.cn", "有"});
    CompanyDialog dialog;
    EXPECT_EQ(shown(dialog), QStringList({"岚桐商行", "杭州市", "张三", "123", "www.x.cn", "无"}));
}

TEST_F(CompanyWindow, SavingAnEmptyTableCreatesTheRow) {
    CompanyDialog dialog;
    dialog.show();
    type(dialog, 1, QStringLiteral("Xihu Road 1"));
    type(dialog, 2, QStringLiteral("Wang Wu"));
    type(dialog, 3, QStringLiteral("0571-88"));
    type(dialog, 5, QStringLiteral("note 1"));
    press(dialog, "Button1");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "提示");
    EXPECT_EQ(boxes[0].text, "基本资料保存成功！");
    EXPECT_EQ(boxes[0].buttons, listui::Messages::Buttons::Ok);
    EXPECT_EQ(boxes[0].icon, listui::Messages::Icon::None);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(store.count(kCompany), 1);
    // Row ID 1 is the first row of the fresh table; columns 0 and 4 were never typed into and so
    // come back empty.
    EXPECT_EQ(stored(1), QStringList({"", "Xihu Road 1", "Wang Wu", "0571-88", "", "note 1"}));
    // The dataset stays on the new row: a second save edits it.
    dialog.show();
    type(dialog, 1, QStringLiteral("Ningbo"));
    press(dialog, "Button1");
    EXPECT_EQ(store.count(kCompany), 1);
    // Still one row: the second save changed row 1 instead of adding a row.
    EXPECT_EQ(stored(1)[1], "Ningbo");
}

TEST_F(CompanyWindow, WithSeveralRowsOnlyTheFirstIsSavedAndNamesAreWrittenBack) {
    const qint64 first = addRow({"岚桐商行", "杭州市", "张三", "123", "www.x.cn", "无"});
    const qint64 second = addRow({"别家", "宁波市", "李四", "456", "www.y.cn", "有"});
    CompanyDialog dialog;
    dialog.show();
    type(dialog, 1, QStringLiteral("Wenzhou"));
    press(dialog, "Button1");
    // Only the first row takes the new address, and its name column keeps the stored text; the
    // second row is unchanged.
    EXPECT_EQ(stored(first), QStringList({"岚桐商行", "Wenzhou", "张三", "123", "www.x.cn", "无"}));
    EXPECT_EQ(stored(second), QStringList({"别家", "宁波市", "李四", "456", "www.y.cn", "有"}));
}

TEST_F(CompanyWindow, TheNameAndWebsiteCannotBeTypedInto) {
    addRow({"岚桐商行", "杭州市", "张三", "123", "www.x.cn", "无"});
    CompanyDialog dialog;
    dialog.show();
    // Indexes 0 and 4 are the name and website fields. Typed letters and Backspace at the end must
    // leave their text as loaded.
    for (int i : {0, 4}) {
        QLineEdit* e = field(dialog, i);
        EXPECT_TRUE(e->isReadOnly());
        e->setFocus();
        e->end(false);
        QTest::keyClicks(e, QStringLiteral("abc"));
        QTest::keyClick(e, Qt::Key_Backspace);
    }
    EXPECT_EQ(field(dialog, 0)->text(), "岚桐商行");
    EXPECT_EQ(field(dialog, 4)->text(), "www.x.cn");
}

TEST_F(CompanyWindow, CancelAndCloseKeepTheTypedTextsButStoreNothing) {
    const qint64 id = addRow({"岚桐商行", "杭州市", "张三", "123", "www.x.cn", "无"});
    CompanyDialog dialog;
    // The same checks run for the Button2 button and for closing the window.
    for (const char* how : {"Button2", "close"}) {
        SCOPED_TRACE(how);
        dialog.show();
        type(dialog, 1, QStringLiteral("unsaved address"));
        if (QByteArray(how) == "close")
            dialog.close();
        else
            press(dialog, how);
        EXPECT_FALSE(dialog.isVisible());
        dialog.show();
        EXPECT_EQ(field(dialog, 1)->text(), "unsaved address");
        dialog.hide();
        EXPECT_EQ(stored(id)[1], "杭州市");
        // The company dataset the reports read still holds the stored row.
        EXPECT_EQ(dialog.companyRecord().text(QStringLiteral("公司地址")), "杭州市");
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(CompanyWindow, ARefusedSaveShowsTheErrorAndStaysOpen) {
    const qint64 id = addRow({"岚桐商行", "杭州市", "张三", "123", "www.x.cn", "无"});
    CompanyDialog dialog;
    dialog.show();
    // Renaming the table makes the save fail while the dialog is open; the dialog must report the
    // failure with a Critical box.
    store.exec(QStringLiteral("ALTER TABLE 表2 RENAME TO 表2旧"));
    type(dialog, 1, QStringLiteral("Wenzhou"));
    press(dialog, "Button1");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, listui::Messages::Icon::Critical);
    EXPECT_NE(boxes[0].text, "基本资料保存成功！");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(field(dialog, 1)->text(), "Wenzhou");
    // The table must be renamed back before stored() can read 表2 again.
    store.exec(QStringLiteral("ALTER TABLE 表2旧 RENAME TO 表2"));
    EXPECT_EQ(stored(id)[1], "杭州市");
    // Once the table is back, the same save goes through.
    boxes.clear();
    // No retyping: the field still holds "Wenzhou" from before the refusal.
    press(dialog, "Button1");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "基本资料保存成功！");
    EXPECT_EQ(stored(id)[1], "Wenzhou");
}

// The header reads "基本资料 @ 保存": the at sign stands clear of both words
// in whichever faces stand in for SimSun and MS Sans Serif.
TEST_F(CompanyWindow, TheHeaderLeavesAGapOnEachSideOfTheAtSign) {
    CompanyDialog dialog;
    dialog.show();
    QWidget* header = dialog.findChild<QWidget*>(QStringLiteral("Panel1"));
    ASSERT_TRUE(header);
    // The header is rendered to an image. A column counts as inked when any pixel in rows 4 to 33
    // has a gray level below 110.
    const QImage image = header->grab().toImage();
    const auto inked = [&](int x) {
        for (int y = 4; y < 34; ++y)
            if (qGray(image.pixel(x, y)) < 110) return true;
        return false;
    };
    // The ink of one label: its first and last inked columns.
    const auto inkOf = [&](const char* name) {
        const QWidget* label = header->findChild<QWidget*>(QString::fromUtf8(name));
        EXPECT_TRUE(label) << name;
        int from = -1, to = -1;
        // Scans the columns across the label's own x range to find the first and last inked
        // columns.
        for (int x = label->x(); x < label->x() + label->width(); ++x) {
            if (!inked(x)) continue;
            if (from < 0) from = x;
            to = x;
        }
        EXPECT_GE(from, 0) << name << " shows nothing";
        return std::pair{from, to};
    };
    const auto words = inkOf("titleWords");
    const auto at = inkOf("titleAt");
    const auto save = inkOf("titleSave");
    // Counts the ink-free columns in [from, to), or gives -1 as soon as one is inked. For example,
    // words ending at 100 and the at sign starting at 105 give columns 101 to 104, which is 4.
    // Overlapping ink makes the range empty and gives 0, so it fails the check as well.
    const auto blank = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x) {
            if (inked(x)) return -1;
            ++n;
        }
        return n;
    };
    EXPECT_GE(blank(words.second + 1, at.first), 3);
    EXPECT_GE(blank(at.second + 1, save.first), 3);
    // 264 is a pixel column in header coordinates.
    EXPECT_LT(save.first, 264);  // clear of the 保存 button
}

}  // namespace
