// "数据导出" in the sales window and the sales details window, through the
// real save dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <optional>

#include "Controls.h"
#include "Dataset.h"
#include "FileDialogAnswer.h"
#include "ListExport.h"
#include "RecordGrid.h"
#include "SalesDetailsWindow.h"
#include "SalesWindow.h"
#include "Schema.h"
#include "WindowTestSupport.h"
#include "WorkbookReader.h"

namespace {

using namespace salestest;

// Every Chinese table name, column name and message text goes through this, so that it compares
// equal to the QString the window produces.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Builds the expected first row of a workbook: the table's column names in the order its schema
// definition lists them. Each name is a QVariant, so the list compares directly with a row read
// back from the file.
QList<QVariant> headerOf(const QString& table) {
    QList<QVariant> names;
    for (const store::ColumnDef& c : store::tableDef(table)->columns) names << QVariant(c.name);
    return names;
}

// Runs a command whose save dialog is answered with `name`.
FileDialogSeen answered(const std::function<void()>& command, const QString& name) {
    FileDialogAnswer answer(name);
    command();
    // A command that never opened the save dialog fails here, and not later when its file turns
    // out to be missing.
    EXPECT_TRUE(answer.seen().answered);
    return answer.seen();
}

// addSale stores a sale in 表3 with a fixed date, price 2.5, quantity 2 and amount 5.0 (2.5 × 2),
// so the rows differ only by code and customer. `out` is a temporary folder for the workbooks and
// goes away with the fixture.
class DetailsExport : public WindowFixture<sales::SalesDetailsWindow> {
protected:
    void addSale(const char* code, const char* customer) {
        ts.insert(u8("表3"), {{u8("销售日期"), u8("2024/5/17 10:30:05")},
                              {u8("商品编码"), u8(code)},
                              {u8("销售单价"), 2.5},
                              {u8("销售数量"), 2.0},
                              {u8("销售金额"), 5.0},
                              {u8("客户姓名"), u8(customer)}});
    }
    QTemporaryDir out;
};

TEST_F(DetailsExport, ASearchResultIsExportedAsItStandsWithIdFirst) {
    addSale("A100", "张三");
    addSale("B200", "李四");
    addSale("C100", "王五");
    open();
    control<QToolButton>(form, "SpeedButton4")->click();
    control<QLineEdit>(form, "Edit12")->setText(u8("100"));
    // Searching the code field for "100" keeps A100 and C100 and drops B200. The export must then
    // write this narrowed list, not the whole table.
    QTest::mouseClick(control<QPushButton>(form, "Button3"), Qt::LeftButton);
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // currentRow() counts from 1, as the becoming-active test shows against the grid's row 0. So 2
    // here is the second and last of the two found rows, although row 1 was current before the
    // export.
    clickRow(grid, 1);  // not the first row

    // The name is given without an extension; the workbook is read back from 明细.xls, so the export
    // adds ".xls" itself.
    const FileDialogSeen seen = answered(
        [&] { control<QToolButton>(form, "SpeedButton6")->click(); }, out.path() + u8("/明细"));
    EXPECT_EQ(seen.objectName, u8("SaveDialog1"));
    boxes.expectOne(u8("成功导出全部数据!"));
    const auto sheets = readWorkbook(out.path() + u8("/明细.xls"));
    ASSERT_EQ(sheets.size(), 1);
    // A header plus the two found sales; B200 is absent.
    ASSERT_EQ(sheets[0].rows.size(), 3);
    EXPECT_EQ(sheets[0].rows[0], headerOf(u8("表3")));
    // Column 0 is the ID, compared as a double. A100 was stored first and got 1; C100 was stored
    // third and got 3.
    EXPECT_EQ(sheets[0].rows[1].mid(0, 3),
              (QList<QVariant>{1.0, u8("2024/5/17 10:30:05"), u8("A100")}));
    EXPECT_EQ(sheets[0].rows[2].mid(0, 3),
              (QList<QVariant>{3.0, u8("2024/5/17 10:30:05"), u8("C100")}));
    EXPECT_EQ(form->saleRecords().currentRow(), 2);  // left on the last record

    // The menu's entry: the same export, the last name offered again.
    const FileDialogSeen again =
        answered([&] { control<QAction>(form, "N8")->trigger(); }, QString());
    EXPECT_EQ(again.shownName, u8("明细"));
    boxes.expectNone();
}

TEST_F(DetailsExport, ALongExportShowsItsProgressAndCanBeCancelled) {
    // One recursive statement stores 60000 sales: codes A1 to A60000, quantity i and amount 1.5 ×
    // i, and customers numbered by i % 100.
    ts.exec(
        u8("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
           "INSERT INTO 表3 (销售日期, 商品编码, 商品名称, 销售单价, 销售数量, 销售金额, "
           "客户姓名) SELECT '2024/5/17 10:30:05', 'A' || i, '中性笔', 1.5, i, 1.5 * i, "
           "'客户' || (i % 100) FROM n"));
    open();
    // A delay of 0 lets the progress dialog appear at once. It is set back to 500 after the
    // export.
    reports::ListExport::setProgressDelay(0);
    QString label;
    QTimer cancel;
    cancel.setInterval(0);
    // The timer fires on every pass of the event loop during the export. It skips dialogs that are
    // hidden or still at 0, so the cancel comes only after some rows were written. Then it presses
    // the dialog's button and stops itself.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QProgressDialog* p : form->findChildren<QProgressDialog*>()) {
            if (!p->isVisible() || p->value() <= 0) continue;
            label = p->labelText();
            if (auto* b = p->findChild<QPushButton*>()) b->click();
            cancel.stop();
        }
    });
    cancel.start();
    answered([&] { control<QToolButton>(form, "SpeedButton6")->click(); }, out.path() + u8("/big"));
    reports::ListExport::setProgressDelay(500);
    EXPECT_TRUE(label.startsWith(u8("正在导出…"))) << label.toStdString();
    boxes.expectNone();
    // Hidden files count too, so an empty folder shows that neither the workbook nor any partly
    // written file was left behind.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as "<missing>". The failure output then tells a vanished
    // file apart from changed content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failure says what happened in Chinese and nothing of success; a cancel
// while the workbook is compressed says nothing. The earlier file of that
// name stays byte for byte either way.
TEST_F(DetailsExport, AFailureOrACancelWhileCompressingKeepsTheOldFile) {
    // 3000 sales, each with a long remark, give the compression phase enough data to be caught by
    // the timer below.
    ts.exec(
        u8("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
           "INSERT INTO 表3 (客户姓名, 销售金额, 备注) SELECT '客户' || (i % 50), i * 1.5, "
           "printf('%.300c', 'x') FROM n"));
    open();
    const QByteArray old("the workbook of last week");
    reports::ListExport::setProgressDelay(0);
    // Each case pairs a trace name with the expected first line of the error box.
    const struct {
        const char* name;
        const char* firstLine;  // empty: a cancel
    } cases[] = {
        {"cancelled while compressing", ""},
        {"a folder that cannot be written", "该文件夹不能写入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString chosen = folder.path() + u8("/明细");
        {
            QFile f(chosen + u8(".xls"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        std::optional<UnwritableFolder> locked;
        QString label;
        QTimer cancel;
        // A non-empty first line selects the failure case: the folder is made unwritable. When
        // that cannot be arranged, ok() is false and the case is skipped without a check.
        if (*c.firstLine) {
            locked.emplace(folder.path());
            if (!locked->ok()) continue;
        } else {
            cancel.setInterval(0);
            // The cancel waits for the label that starts with 正在压缩…, so it lands in the
            // compression phase and not while rows are written.
            QObject::connect(&cancel, &QTimer::timeout, [&] {
                for (QProgressDialog* p : form->findChildren<QProgressDialog*>()) {
                    if (!p->isVisible() || !p->labelText().startsWith(u8("正在压缩…"))) continue;
                    label = p->labelText();
                    if (auto* b = p->findChild<QPushButton*>()) b->click();
                    cancel.stop();
                }
            });
            cancel.start();
        }
        answered([&] { control<QToolButton>(form, "SpeedButton6")->click(); }, chosen);
        // The folder's lock is undone before the checks, so the folder can be listed and removed
        // with the iteration's QTemporaryDir.
        locked.reset();
        if (*c.firstLine) {
            // Exactly one box. Only its first line is compared, and it must carry the critical
            // icon. The list is cleared so the next case starts empty.
            ASSERT_EQ(boxes.requests.size(), 1);
            EXPECT_TRUE(boxes.requests[0].text.section(u'\n', 0, 0).startsWith(u8(c.firstLine)))
                << boxes.requests[0].text.toStdString();
            EXPECT_EQ(boxes.requests[0].icon, MessageRecorder::Icon::Critical);
            boxes.requests.clear();
        } else {
            EXPECT_FALSE(label.isEmpty()) << "the compressing phase was never shown";
            boxes.expectNone();
        }
        // Both cases end the same way: the old bytes are unchanged and 明细.xls is the only file,
        // hidden ones included.
        EXPECT_EQ(contentOf(chosen + u8(".xls")), old);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{u8("明细.xls")});
    }
    reports::ListExport::setProgressDelay(500);
}

TEST_F(DetailsExport, ATextPastTheCellLimitIsCutAndSaidSoOnce) {
    addSale("A100", "张三");
    // A second sale with only a customer of 40000 characters and a remark of 33000. Both are past
    // the 32767 limit.
    ts.insert(u8("表3"),
              {{u8("客户姓名"), QString(40000, u'长')}, {u8("备注"), QString(33000, u'注')}});
    open();
    answered([&] { control<QToolButton>(form, "SpeedButton6")->click(); }, out.path() + u8("/长"));
    // One message covers both cut cells and gives their count, 2.
    boxes.expectOne(u8("成功导出全部数据!\n有 2 个单元格超过 32767 个字符，已截断。"));
    const auto rows = readWorkbook(out.path() + u8("/长.xls")).at(0).rows;
    ASSERT_EQ(rows.size(), 3);
    // Row 2 is the long sale; each of its long texts is cut to exactly 32767 characters.
    EXPECT_TRUE(rows[2].contains(QVariant(QString(32767, u'长'))));
    EXPECT_TRUE(rows[2].contains(QVariant(QString(32767, u'注'))));
}

class SalesListExport : public WindowFixture<sales::SalesWindow> {
protected:
    QTemporaryDir out;
};

TEST_F(SalesListExport, TheGoodsGoThroughTheirStagingTable) {
    ts.insertGoods(u8("0012"), u8("铅笔"), 12.5, 4);
    ts.insertGoods(u8("B2"), u8("橡皮"), 1, 2);
    open();
    // The toolbar button is clicked and the menu action N8 is triggered; each writes its own file,
    // named after the control.
    for (const char* control_ : {"SpeedButton6", "N8"}) {
        SCOPED_TRACE(control_);
        const QString chosen = out.path() + u8("/") + u8(control_);
        if (QLatin1String(control_) == QLatin1String("N8"))
            answered([&] { control<QAction>(form, u8(control_))->trigger(); }, chosen);
        else
            answered([&] { control<QToolButton>(form, u8(control_))->click(); }, chosen);
        boxes.expectOne(u8("成功导出全部数据!"));
        const auto rows = readWorkbook(chosen + u8(".xls")).at(0).rows;
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0], headerOf(u8("表5")));
        EXPECT_EQ(rows[1].mid(0, 2), (QList<QVariant>{u8("0012"), u8("铅笔")}));
        // Columns 12 and 13 hold the stock count 4 and the stock value 50, which is 12.5 × 4 from
        // insertGoods.
        EXPECT_EQ(rows[1].mid(12, 2), (QList<QVariant>{4.0, 50.0}));  // 库存数量, 库存金额
        // 表5 holds exactly the two goods after each export, so the second export does not add to
        // what the first one left there.
        EXPECT_EQ(ts.count(u8("表5")), 2);
    }
}

// The goods list is read again for the export only when the table changed
// since it was read: a goods record another connection added is in both the
// list and the workbook, and an unchanged list is left as it is.
TEST_F(SalesListExport, TheGoodsListIsReadAgainOnlyWhenTheTableChanged) {
    ts.insertGoods(u8("A1"), u8("铅笔"), 12.5, 4);
    open();
    // The dataset behind the goods grid; each aboutToReset counts as one read of the list.
    store::Dataset& goods = control<listui::RecordGrid>(form, "DBGridEh1")->dataset();
    int reads = 0;
    QObject::connect(&goods, &store::Dataset::aboutToReset, [&] { ++reads; });
    const auto exportTo = [&](const char* name) {
        const QString chosen = out.path() + u8("/") + u8(name);
        answered([&] { control<QToolButton>(form, "SpeedButton6")->click(); }, chosen);
        boxes.expectOne(u8("成功导出全部数据!"));
        return readWorkbook(chosen + u8(".xls")).at(0).rows;
    };
    // A header plus the one goods. No read happened, because the table is as it was when the
    // window opened.
    EXPECT_EQ(exportTo("first").size(), 2);
    EXPECT_EQ(reads, 0);

    // Stored through the test store and not through the window, so only the table's change can
    // make the list show it.
    ts.insertGoods(u8("B2"), u8("橡皮"), 1, 2);
    const auto rows = exportTo("second");
    EXPECT_GT(reads, 0);
    EXPECT_EQ(goods.rowCount(), 2);
    ASSERT_EQ(rows.size(), 3);
    // The newly read goods is the last workbook row, and the grid's dataset shows it too (2 rows).
    EXPECT_EQ(rows[2].first(), QVariant(u8("B2")));
}

}  // namespace
