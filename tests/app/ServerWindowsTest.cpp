// The main window on a server ledger: lantong.conf in the working folder
// names the test server, and adding, modifying, searching, deleting,
// exporting, backing up and restoring work there as on the file.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "Connection.h"
#include "Controls.h"
#include "DataFile.h"
#include "Dataset.h"
#include "FileDialogAnswer.h"
#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "Schema.h"
#include "WorkbookReader.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

const QString kGoods = QStringLiteral("表1");

class ServerWindows : public MainWindowFixture {
protected:
    ServerWindows() : MainWindowFixture(Ledger::Server) {}
    void SetUp() override { SKIP_WITHOUT_SERVER(Ledger::Server); }

    // Reads column 0 of every row of the grid's model, so the list holds the codes of the shown
    // records in display order; the tests compare it with the codes they inserted or searched for.
    QStringList shownCodes() const {
        QStringList out;
        const QAbstractItemModel* m = control<listui::RecordGrid>(main, "DBGridEh1")->model();
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
        return out;
    }
    // Returns an empty string when no message was requested, so a comparison with an expected text
    // fails plainly instead of reading from an empty list.
    QString lastMessage() const {
        return messages.requests.isEmpty() ? QString() : messages.requests.last().text;
    }
    // The FileDialogAnswer is armed with the path before the command runs, because the command
    // opens the file dialog itself; the check afterwards fails when the command never asked for a
    // file.
    void answerFile(const std::function<void()>& command, const QString& name) {
        FileDialogAnswer answer(name);
        command();
        EXPECT_TRUE(answer.seen().answered);
    }
};

TEST_F(ServerWindows, AddModifySearchAndDeleteWriteTheServer) {
    // The id of the first record, kept for the modify step, which checks this row after its
    // quantity changes.
    const qint64 a = store.insertGoods(u8("A1"), u8("圆规"), 2.5, 10);
    store.insertGoods(u8("B1"), u8("直尺"), 1, 2);
    start();
    EXPECT_EQ(shownCodes(), QStringList({"A1", "B1"}));

    // Add.
    control<QToolButton>(main, "SpeedButton1")->click();
    QTest::keyClicks(control<QLineEdit>(main, "Edit1"), u8("C1"));
    typeText(control<QLineEdit>(main, "Edit2"), u8("中性笔"));
    // One backspace removes the single character the field is expected to hold before the typed
    // value goes in.
    QTest::keyClick(control<QLineEdit>(main, "Edit6"), Qt::Key_Backspace);
    QTest::keyClicks(control<QLineEdit>(main, "Edit6"), u8("0.1"));
    QTest::keyClick(control<QLineEdit>(main, "Edit7"), Qt::Key_Backspace);
    QTest::keyClicks(control<QLineEdit>(main, "Edit7"), u8("3"));
    control<QPushButton>(main, "Button1")->click();
    EXPECT_EQ(lastMessage(), u8("进货信息添加成功！"));
    ASSERT_EQ(store.count(kGoods), 3);
    // The added record is the third row written to the fresh table, so its id is 3; its amount 0.3
    // is the typed price 0.1 times the typed quantity 3, worked out by the window.
    const qint64 c = 3;
    EXPECT_EQ(store.cell(kGoods, c, u8("进货金额")), QVariant(0.3));
    EXPECT_EQ(store.cell(kGoods, c, u8("商品名称")), QVariant(u8("中性笔")));

    // Modify the first record.
    clickRow(0);
    control<QToolButton>(main, "SpeedButton2")->click();
    QLineEdit* quantity = control<QLineEdit>(main, "Edit7");
    // The cursor goes to the end so the backspaces clear the whole text; quantity 8 at price 2.5
    // then gives the amount 20 checked below.
    quantity->end(false);
    while (!quantity->text().isEmpty()) QTest::keyClick(quantity, Qt::Key_Backspace);
    QTest::keyClicks(quantity, u8("8"));
    control<QPushButton>(main, "Button3")->click();
    EXPECT_EQ(lastMessage(), u8("修改进货信息成功！"));
    EXPECT_EQ(store.cell(kGoods, a, u8("进货数量")), QVariant(8.0));
    EXPECT_EQ(store.cell(kGoods, a, u8("进货金额")), QVariant(20.0));

    // Search, then delete the one row found.
    control<QToolButton>(main, "SpeedButton4")->click();
    typeText(control<QLineEdit>(main, "Edit13"), u8("b"));
    QTest::mouseClick(control<QPushButton>(main, "Button4"), Qt::LeftButton);
    EXPECT_EQ(shownCodes(), QStringList({"B1"}));
    // The click selects the found row, and the two control-clicks toggle it off and on again, so
    // the delete acts on a selection reached through toggling; of the three records only B1 goes,
    // and the filtered grid is left empty.
    clickRow(0);
    clickRow(0, Qt::ControlModifier);
    clickRow(0, Qt::ControlModifier);
    control<QToolButton>(main, "SpeedButton3")->click();
    EXPECT_EQ(store.count(kGoods), 2);
    EXPECT_TRUE(shownCodes().isEmpty());
}

TEST_F(ServerWindows, ExportBackupAndRestoreWorkOnTheServer) {
    // The amount 10.005 overrides the price times quantity, and B2 gets a null quantity, so the
    // export and backup must carry both an exact decimal and an empty value.
    store.insertGoods(u8("0012"), u8("铅笔"), 12.5, 4, {{u8("进货金额"), 10.005}});
    store.insertGoods(u8("B2"), u8("橡皮"), 1, 2, {{u8("进货数量"), QVariant()}});
    start();
    QTemporaryDir out;

    answerFile([&] { control<QToolButton>(main, "SpeedButton7")->click(); },
               out.path() + u8("/进货表"));
    EXPECT_EQ(lastMessage(), u8("成功导出全部数据!"));
    // The export adds .xls to the chosen name; row 0 of the sheet is the header, so the first
    // record is row 1, with columns 2 to 4 empty.
    const auto sheets = readWorkbook(out.path() + u8("/进货表.xls"));
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(sheets[0].rows.size(), 3);
    EXPECT_EQ(sheets[0].rows[1].mid(0, 8),
              (QList<QVariant>{u8("0012"), u8("铅笔"), {}, {}, {}, 12.5, 4.0, 10.005}));
    EXPECT_FALSE(sheets[0].rows[2][6].isValid());

    // The backup is a data file of the program's own format.
    answerFile([&] { control<QAction>(main, "N8")->trigger(); }, out.path() + u8("/服务器"));
    EXPECT_EQ(lastMessage(), u8("数据备份成功！"));
    const QString backup = out.path() + u8("/服务器.bak");
    EXPECT_NO_THROW(store::DataFile::verify(backup));
    {
        store::Connection file;
        file.setConnectionString(store::Connection::connectionStringFor(backup));
        store::Dataset goods(file, store::Statement::table(kGoods));
        goods.open();
        ASSERT_EQ(goods.rowCount(), 2);
        // Read back as text, the amount keeps all of 10.005.
        EXPECT_EQ(goods.textAt(0, goods.columnIndex(u8("进货金额"))), u8("10.005"));
    }

    // Another till empties the list; the restore brings the backup's rows back.
    store.exec(u8("DELETE FROM \"表1\""));
    QSignalSpy closed(main.get(), &PurchaseWindow::closed);
    answerFile([&] { control<QAction>(main, "N9")->trigger(); }, backup);
    EXPECT_EQ(lastMessage(), u8("数据恢复成功！"));
    EXPECT_EQ(store.count(kGoods), 2);
    // The restore keeps the backup's ids, so the first record is 1 and B2, still without a
    // quantity, is 2.
    EXPECT_EQ(store.cell(kGoods, 1, u8("商品名称")), QVariant(u8("铅笔")));
    EXPECT_FALSE(store.cell(kGoods, 2, u8("进货数量")).isValid());
    // The numbering goes on after the restored rows.
    EXPECT_EQ(store.insertGoods(u8("D4"), u8("新"), 1, 1), 3);
}

}  // namespace
