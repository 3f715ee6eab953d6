// The main window's export, backup and restore, through their real file
// dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "Controls.h"
#include "DataFile.h"
#include "FileDialogAnswer.h"
#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "WorkbookReader.h"

namespace {

using Buttons = listui::Messages::Buttons;
using Icon = listui::Messages::Icon;
using Request = listui::Messages::Request;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// A file that cannot be read shows as "<missing>" in a failed comparison rather than as an empty
// array.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed open ends only this helper through ASSERT_TRUE; the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden files are listed too and sorted by name, so a stray temporary file left by a failed write
// shows in list comparisons whatever the directory order.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A plain notice: title 提示, only an OK button, and by default no icon.
void expectBox(const Request& r, const QString& text, Icon icon = Icon::None) {
    EXPECT_EQ(r.title, u8("提示"));
    EXPECT_EQ(r.text, text);
    EXPECT_EQ(r.buttons, Buttons::Ok);
    EXPECT_EQ(r.icon, icon);
}

class ExportBackup : public MainWindowFixture {
protected:
    // The first record carries a three-decimal amount (10.005) and the second a null quantity, so
    // the export must keep both exactly. start() comes after the inserts so that the list shows
    // all three.
    void SetUp() override {
        store.insertGoods(u8("0012"), u8("铅笔"), 12.5, 4, {{u8("进货金额"), 10.005}});
        store.insertGoods(u8("B2"), u8("橡皮"), 1, 2, {{u8("进货数量"), QVariant()}});
        store.insertGoods(u8("C3"), u8("尺子"), 3, 1);
        start();
    }
    // Runs a command whose file dialog is answered with `name`.
    FileDialogSeen run(const std::function<void()>& command, const QString& name) {
        FileDialogAnswer answer(name);
        command();
        EXPECT_TRUE(answer.seen().answered);
        return answer.seen();
    }
    // Checks the export's dialog: a save dialog named SaveDialog1 with no default suffix and no
    // overwrite question. The seen dialog is kept in lastDialog.
    void exportList(const QString& name) {
        const FileDialogSeen a = run([&] { button(u8("SpeedButton7"))->click(); }, name);
        EXPECT_EQ(a.objectName, u8("SaveDialog1"));
        EXPECT_EQ(a.acceptMode, QFileDialog::AcceptSave);
        // No filter: the dialog's own "all files" entry only.
        EXPECT_TRUE(a.filters.isEmpty() ||
                    (a.filters.size() == 1 && a.filters[0].endsWith(u8("(*)"))))
            << a.filters.join(u8(";")).toStdString();
        EXPECT_TRUE(a.defaultSuffix.isEmpty());
        EXPECT_FALSE(a.confirmsOverwrite);
        lastDialog = a;
    }
    QToolButton* button(const QString& name) { return main->findChild<QToolButton*>(name); }
    QAction* action(const QString& name) { return main->findChild<QAction*>(name); }

    QTemporaryDir out;
    FileDialogSeen lastDialog;
};

// One export writes exactly 进货表.xls, leaves the current folder alone, and writes a header row plus
// one row per record (3 + 1 = 4).
TEST_F(ExportBackup, ExportWritesTheWholeListAndRemembersTheName) {
    const QString cwd = QDir::currentPath();
    const QString chosen = out.path() + u8("/进货表");
    exportList(chosen);
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], u8("成功导出全部数据!"));
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(filesIn(out.path()), QStringList{u8("进货表.xls")});

    const auto sheets = readWorkbook(chosen + u8(".xls"));
    ASSERT_EQ(sheets.size(), 1);
    ASSERT_EQ(sheets[0].rows.size(), 4);
    EXPECT_EQ(sheets[0].rows[0].first(), QVariant(u8("商品编码")));
    // Columns 3 to 5 stay empty. Price and quantity come back as numbers (4 as 4.0), and 10.005 is
    // written unrounded.
    EXPECT_EQ(sheets[0].rows[1].mid(0, 8),
              (QList<QVariant>{u8("0012"), u8("铅笔"), {}, {}, {}, 12.5, 4.0, 10.005}));
    // A null quantity stays an empty cell rather than becoming 0.
    EXPECT_FALSE(sheets[0].rows[2][6].isValid());  // the null quantity
    EXPECT_EQ(store.count(u8("表4")), 3);

    // The menu item runs the same export; its dialog offers the last name,
    // and a name ending in .xls still gets .xls.
    messages.requests.clear();
    // The second dialog offers the last name without its suffix and the last folder. Choosing
    // "a.xls" still gets ".xls" appended, giving "a.xls.xls".
    const FileDialogSeen again =
        run([&] { action(u8("N7"))->trigger(); }, out.path() + u8("/a.xls"));
    EXPECT_EQ(again.shownName, u8("进货表"));
    EXPECT_EQ(again.directory, out.path());
    EXPECT_EQ(filesIn(out.path()), (QStringList{u8("a.xls.xls"), u8("进货表.xls")}));
    EXPECT_EQ(QDir::currentPath(), cwd);
}

// The list is read again for the export only when the table changed since
// it was read: a goods record another connection added is in both the list
// and the workbook.
TEST_F(ExportBackup, TheExportShowsAndWritesWhatAnotherConnectionAdded) {
    // The first export leaves 3 list rows and 3 + 1 workbook rows. The record inserted afterwards
    // must then appear in both: 4 list rows, 5 workbook rows, the new one last.
    exportList(out.path() + u8("/first"));
    EXPECT_EQ(gridRows(main.get()), 3);
    EXPECT_EQ(readWorkbook(out.path() + u8("/first.xls"))[0].rows.size(), 4);
    store.insertGoods(u8("D4"), u8("本子"), 2, 5);
    exportList(out.path() + u8("/second"));
    EXPECT_EQ(gridRows(main.get()), 4);
    const auto rows = readWorkbook(out.path() + u8("/second.xls"))[0].rows;
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[4].first(), QVariant(u8("D4")));
    EXPECT_EQ(store.count(u8("表4")), 4);
}

// The list is first narrowed to B2 (1 row). A cancelled export (empty name) says nothing and
// writes no file, yet the staging table holds all 3 records and the list shows all 3 again.
TEST_F(ExportBackup, CancellingStillLeavesTheStagingTableFilledAndTheListWhole) {
    button(u8("SpeedButton4"))->click();
    typeText(control<QLineEdit>(main, "Edit13"), u8("B2"));
    QTest::mouseClick(control<QPushButton>(main, "Button4"), Qt::LeftButton);
    ASSERT_EQ(gridRows(main.get()), 1);
    exportList(QString());
    EXPECT_TRUE(messages.requests.isEmpty());
    EXPECT_EQ(store.count(u8("表4")), 3);
    EXPECT_EQ(gridRows(main.get()), 3);
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
}

// The failed write names the folder in a critical box. The earlier a.xls keeps its bytes, and no
// other file, hidden ones included, is left beside it.
TEST_F(ExportBackup, AnUnwritableFolderShowsTheErrorAndKeepsTheEarlierFile) {
    writeBytes(out.path() + u8("/a.xls"), "earlier");
    UnwritableFolder locked(out.path());
    if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
    exportList(out.path() + u8("/a"));
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_EQ(messages.requests[0].icon, Icon::Critical);
    EXPECT_TRUE(messages.requests[0].text.contains(out.path()))
        << messages.requests[0].text.toStdString();
    EXPECT_EQ(bytesOf(out.path() + u8("/a.xls")), QByteArray("earlier"));
    EXPECT_EQ(filesIn(out.path()), QStringList{u8("a.xls")});
}

// A damaged staging table shows first at an export: the message says what
// to do, in the shop's words only, and no workbook is left behind.
TEST_F(ExportBackup, ADamagedStagingTableIsToldWithWhatToDo) {
    // The recursive count runs 0..3000, inserting 3001 rows, each with 120 hex characters from 60
    // random bytes. The table then spans many pages, so a page four fifths in can be damaged.
    store.exec(
        u8("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "INSERT INTO 表4 (商品编码, 商品名称) SELECT 'X', hex(randomblob(60)) FROM n"));
    store.damageAPageFourFifthsIn();
    {
        // The staging table is filled before the file name is asked for.
        FileDialogAnswer answer(out.path() + u8("/a"));
        button(u8("SpeedButton7"))->click();
        // The damage is met while filling, before any file name is asked for, so the dialog never
        // appears.
        EXPECT_FALSE(answer.seen().answered);
    }
    ASSERT_EQ(messages.requests.size(), 1);
    const QString text = messages.requests[0].text;
    EXPECT_EQ(messages.requests[0].icon, Icon::Critical);
    EXPECT_TRUE(text.contains(u8("已经损坏"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u8("【数据恢复】"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u8("lantong-cli check"))) << text.toStdString();
    EXPECT_FALSE(text.contains(u8("malformed"))) << text.toStdString();
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
}

// ".bak" is always appended: "2024年3月" gives "2024年3月.bak" and "x.bak" gives "x.bak.bak". Each
// backup equals the data file byte for byte.
TEST_F(ExportBackup, BackupAppendsBakAndReplacesAnEarlierBackup) {
    const FileDialogSeen first =
        run([&] { action(u8("N8"))->trigger(); }, out.path() + u8("/2024年3月"));
    EXPECT_EQ(first.acceptMode, QFileDialog::AcceptSave);
    EXPECT_FALSE(first.confirmsOverwrite);
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], u8("数据备份成功！"));
    const QString backup = out.path() + u8("/2024年3月.bak");
    EXPECT_EQ(bytesOf(backup), bytesOf(store.dbPath()));

    store.insertGoods(u8("D4"), u8("新"), 1, 1);
    const FileDialogSeen second =
        run([&] { action(u8("N8"))->trigger(); }, out.path() + u8("/2024年3月"));
    // chopped(4) drops ".bak", so the dialog offers the last name without its suffix.
    EXPECT_EQ(second.shownName, u8("2024年3月.bak").chopped(4));
    // The second backup, taken after a new record, silently replaces the first one under the same
    // name.
    EXPECT_EQ(bytesOf(backup), bytesOf(store.dbPath()));
    run([&] { action(u8("N8"))->trigger(); }, out.path() + u8("/x.bak"));
    EXPECT_EQ(filesIn(out.path()), (QStringList{u8("2024年3月.bak"), u8("x.bak.bak")}));
}

// The failure message starts with a fixed first line, then a newline and the reason. The earlier
// a.bak keeps its bytes.
TEST_F(ExportBackup, AFailedBackupSaysWhyAndKeepsTheEarlierBackup) {
    writeBytes(out.path() + u8("/a.bak"), "earlier");
    UnwritableFolder locked(out.path());
    if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
    run([&] { action(u8("N8"))->trigger(); }, out.path() + u8("/a"));
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.requests[0].text.startsWith(u8("数据备份失败，请重试！\n")));
    EXPECT_EQ(bytesOf(out.path() + u8("/a.bak")), QByteArray("earlier"));
}

// Four names are refused in turn: a text file, a name that does not exist, the data file itself,
// and a symbolic link to it. Each leaves the data file and the 3-row list unchanged, and the
// window never closes.
TEST_F(ExportBackup, RestoreRefusesAForeignFileAndClosesNothing) {
    writeBytes(out.path() + u8("/notes.txt"), "not a backup");
    const QByteArray before = bytesOf(store.dbPath());
    QSignalSpy closed(main.get(), &PurchaseWindow::closed);
    // The data file itself too, by its own name or through a link.
    ASSERT_TRUE(QFile::link(store.dbPath(), out.path() + u8("/link.bak")));
    for (const QString& name : {out.path() + u8("/notes.txt"), out.path() + u8("/typed.bak"),
                                store.dbPath(), out.path() + u8("/link.bak")}) {
        SCOPED_TRACE(name.toStdString());
        messages.requests.clear();
        const FileDialogSeen a = run([&] { action(u8("N9"))->trigger(); }, name);
        EXPECT_EQ(a.acceptMode, QFileDialog::AcceptOpen);
        // AnyFile lets a typed name that does not exist through the dialog, so the refusal comes
        // from the restore itself.
        EXPECT_EQ(a.fileMode, QFileDialog::AnyFile);  // a typed name is taken
        ASSERT_EQ(messages.requests.size(), 1);
        EXPECT_TRUE(messages.requests[0].text.startsWith(u8("数据恢复失败，请重试！\n")))
            << messages.requests[0].text.toStdString();
        EXPECT_EQ(messages.requests[0].icon, Icon::None);
        EXPECT_EQ(bytesOf(store.dbPath()), before);
        EXPECT_EQ(gridRows(main.get()), 3);
    }
    EXPECT_EQ(closed.count(), 0);
}

// The restore replaces the data file with the backup's bytes, bringing back the 3 deleted goods.
// It then closes the window once, ending the program.
TEST_F(ExportBackup, RestoreFromABackupEndsTheProgramOnTheBackupsData) {
    store::DataFile::backup(store.dbPath(), out.path() + u8("/saved.bak"));
    store.exec(u8("DELETE FROM 表1"));
    QSignalSpy closed(main.get(), &PurchaseWindow::closed);
    run([&] { action(u8("N9"))->trigger(); }, out.path() + u8("/saved.bak"));
    ASSERT_EQ(messages.requests.size(), 1);
    expectBox(messages.requests[0], u8("数据恢复成功！"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(bytesOf(store.dbPath()), bytesOf(out.path() + u8("/saved.bak")));
    EXPECT_EQ(store.count(u8("表1")), 3);
}

// Restoring into a data folder that refuses the copy leaves the data file as it was. The list
// stays empty until a reload fills it with 3 rows again.
TEST_F(ExportBackup, ARestoreThatFailsLeavesTheListEmptyUntilItsNextReload) {
    store::DataFile::backup(store.dbPath(), out.path() + u8("/saved.bak"));
    const QByteArray before = bytesOf(store.dbPath());
    {
        // The data file's folder refuses the copy.
        UnwritableFolder locked(store.dir());
        if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
        // The block ends here, so the folder is writable again before the reload below.
        run([&] { action(u8("N9"))->trigger(); }, out.path() + u8("/saved.bak"));
    }
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.requests[0].text.startsWith(u8("数据恢复失败，请重试！\n")));
    EXPECT_EQ(bytesOf(store.dbPath()), before);
    EXPECT_EQ(gridRows(main.get()), 0);
    button(u8("SpeedButton5"))->click();  // 刷新信息
    EXPECT_EQ(gridRows(main.get()), 3);
}

}  // namespace

namespace {

// tests/xvfb/data-step.sh clicks 【数据备份】 and 数据导出 here.
TEST_F(ExportBackup, TheRealWindowScriptFindsItsMenuItemAndButton) {
    // The backup menu item must cover (230, 9) in the menu bar. The export button must cover (24 +
    // 630 + 52, 23) = (706, 23) in its parent, the points the script clicks.
    QMenuBar* bar = main->menuBar();
    const QRect backup = bar->actionGeometry(action(u8("N8")));
    EXPECT_TRUE(backup.contains(QPoint(230, 9))) << backup.x() << "," << backup.width();
    const QRect exportButton = button(u8("SpeedButton7"))->geometry();
    EXPECT_TRUE(exportButton.contains(QPoint(24 + 6 * 105 + 52, 7 + 16)))
        << exportButton.x() << "," << exportButton.y() << " in "
        << button(u8("SpeedButton7"))->parentWidget()->objectName().toStdString();
}

}  // namespace
