/*
 * Tests what the purchase, sales summary and sales detail reports put on paper: millimetre
 * positions, page breaks, number formats, cut or shrunk cell texts, totals and cancelled output.
 * Most tests fill a TempStore and call print(). print() gives a holder the company dataset, runs
 * reloadRows() and prepare(), writes the document to a PDF in a temporary folder and reads its
 * words back with PdfText. Positions are checked against the printable origin (kLeft, kTop),
 * within kTolerance. Other tests read a document's cellText() and labels() directly, paint a page
 * into a QImage, or print chosen pages through a QPrinter.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "NumberText.h"
#include "PurchaseReport.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "ReportTestSupport.h"
#include "ReportTotals.h"
#include "SalesDetailReport.h"
#include "SalesSummaryReport.h"
#include "TempStore.h"

using namespace reporttest;

using reports::PurchaseReport;
using reports::ReportHolder;
using reports::SalesDetailReport;
using reports::SalesSummaryReport;

namespace {

// A holder's report written to a PDF file and read back by poppler.
class ReportPdf : public ::testing::Test {
protected:
    // Puts one company row into 表2, the table companySource() reads, with every field fixed except
    // the address. Tests that skip this call print with no company row, so the header captions
    // appear with empty values beside them.
    void company(const QString& address = QStringLiteral("杭州市西湖区")) {
        store.insert(QStringLiteral("表2"),
                     {{QStringLiteral("公司名称"), QStringLiteral("岚桐商行")},
                      {QStringLiteral("公司地址"), address},
                      {QStringLiteral("联系人"), QStringLiteral("张三")},
                      {QStringLiteral("联系电话"), QStringLiteral("0571-1234")},
                      {QStringLiteral("网址"), QStringLiteral("www.x.cn")},
                      {QStringLiteral("备注"), QStringLiteral("无")}});
    }

    // The company dataset as the company window keeps it: open on its first row.
    const store::Dataset* companySource() {
        // Opened here, at print time, after the test has inserted its rows, and moved to the first
        // row, the one the header fields are taken from.
        companyDataset.open();
        companyDataset.first();
        return &companyDataset;
    }

    // Order matters: the company source is given before reloadRows() and prepare() build the
    // document, and writePdf() renders that prepared document. The file is named after the
    // holder's objectName(). The write is checked with EXPECT, not ASSERT, so a failed write still
    // returns a PdfText; that PdfText has no words and zero pages, and the test's later checks
    // fail on it.
    PdfText print(ReportHolder& holder) {
        holder.setCompanySource(companySource());
        holder.reloadRows();
        holder.prepare();
        const QString path = out.filePath(holder.objectName() + QStringLiteral(".pdf"));
        EXPECT_TRUE(reports::writePdf(*holder.document(), path));
        return PdfText(path);
    }

    // Declared first, so the store is built before companyConnection and companyDataset and
    // destroyed after them.
    TempStore store;
    // Holds the written PDFs and is removed with its contents when the fixture ends.
    QTemporaryDir out;
    store::Connection companyConnection;
    // Reads table 表2 through its own connection rather than the store's; SetUp() points that
    // connection at the current connection string before any test body runs.
    store::Dataset companyDataset{companyConnection,
                                  store::Statement::table(QStringLiteral("表2"))};
    void SetUp() override {
        companyConnection.setConnectionString(store::Connection::currentConnectionString());
    }
};

// Offsets are measured from the printable origin, so xMm = 2.1 means 13.0 + 2.1 = 15.1 mm from the
// paper's left edge. Each coordinate may be off by up to 0.5 mm, and a failure message names the
// word.
void expectAt(const Word& w, double xMm, double yMm) {
    EXPECT_NEAR(w.x, kLeft + xMm, kTolerance) << w.text.toStdString();
    EXPECT_NEAR(w.y, kTop + yMm, kTolerance) << w.text.toStdString();
}

TEST_F(ReportPdf, TextsLandAtTheirMillimetrePositions) {
    company();
    // One goods row with code XV-1, price 12.5 and quantity 4. It has its own 联系人 value, which
    // this row prints in the column at 143.9 mm.
    store.insertGoods(QStringLiteral("XV-1"), QStringLiteral("中性笔"), 12.5, 4,
                      {{QStringLiteral("联系人"), QStringLiteral("李四")}});
    PurchaseReport holder;
    const PdfText pdf = print(holder);
    ASSERT_EQ(pdf.pages, 1);
    // Header fields from the company row sit at fixed offsets; each caption such as 公司地址： is on
    // the same 15.3 mm line as its value.
    expectAt(pdf.one(QStringLiteral("岚桐商行")), 2.1, 0.0);
    expectAt(pdf.one(QStringLiteral("www.x.cn")), 3.4, 7.4);
    expectAt(pdf.one(QStringLiteral("公司地址：")), 2.1, 15.3);
    expectAt(pdf.one(QStringLiteral("杭州市西湖区")), 23.3, 15.3);
    expectAt(pdf.one(QStringLiteral("进货明细表")), 114.3, 4.2);
    expectAt(pdf.one(QStringLiteral("联系电话：")), 205.3, 15.3);
    expectAt(pdf.one(QStringLiteral("0571-1234")), 228.6, 15.3);
    // Captions sit centred in their rectangles.
    const Word group = pdf.one(QStringLiteral("进货信息"));
    EXPECT_NEAR(group.y, kTop + 22.5, kTolerance);
    // The caption is centred in a cell that starts at 95.2 mm and is 48.9 mm wide. Four characters
    // at 11 pt are 4 × 11 × 25.4 / 72 ≈ 15.52 mm wide, so the word starts at 95.2 + 24.45 − 7.76 ≈
    // 111.89 mm.
    EXPECT_NEAR(group.x, kLeft + 95.2 + 48.9 / 2 - 4 * 11 * 25.4 / 72 / 2, kTolerance);
    const Word code = pdf.one(QStringLiteral("商品编码"));
    EXPECT_NEAR(code.y, kTop + 28.6, kTolerance);
    // The same rule applied to the first column, which is 19.3 mm wide: 9.65 − 7.76 ≈ 1.89 mm from
    // the left.
    EXPECT_NEAR(code.x, kLeft + 19.3 / 2 - 4 * 11 * 25.4 / 72 / 2, kTolerance);
    EXPECT_NEAR(pdf.one(QStringLiteral("备注")).y, kTop + 25.4, kTolerance);
    // The row under the 33.6 mm title band, the summary under the row.
    expectAt(pdf.one(QStringLiteral("XV-1")), 0.0 + 1.0, 33.6 + 1.1);
    // Cell texts start 1.0 mm inside their column's left edge and 1.1 mm below the row's top. Each
    // column is identified by its left edge: 95.2 mm for the price and 143.9 mm for the row's 联系人.
    expectAt(pdf.one(QStringLiteral("12.5")), 95.2 + 1.0, 33.6 + 1.1);
    expectAt(pdf.one(QStringLiteral("李四")), 143.9 + 1.0, 33.6 + 1.1);
    // The summary line lies one 6.1 mm row below the single data row, with its text 1.3 mm below
    // its top: 33.6 + 6.1 + 1.3 = 41.0 mm.
    expectAt(pdf.one(QStringLiteral("合计")), 4.2, 33.6 + 6.1 + 1.3);
    // 12.5 × 4 gives 50 in the row's amount cell, and 50 again as the total of that one row.
    const QList<Word> fifty = pdf.all(QStringLiteral("50"));
    ASSERT_EQ(fifty.size(), 2);  // the amount and its total
    // Of the two words, the lower one (larger y) is the total, and it must sit in the amount
    // column at 124.9 mm.
    expectAt(fifty[0].y < fifty[1].y ? fifty[1] : fifty[0], 124.9 + 1.0, 33.6 + 6.1 + 1.3);
    // The footer line is 10.6 mm below the summary's top. The value beside 制表人： is the company
    // row's 联系人, not the goods row's.
    expectAt(pdf.one(QStringLiteral("制表人：")), 4.2, 33.6 + 6.1 + 10.6);
    expectAt(pdf.one(QStringLiteral("张三")), 23.3, 33.6 + 6.1 + 10.6);
    expectAt(pdf.one(QStringLiteral("打印日期：")), 101.6, 33.6 + 6.1 + 10.6);
    // 供货单位 is not printed.
    EXPECT_TRUE(pdf.all(QStringLiteral("供货单位")).isEmpty());
}

TEST_F(ReportPdf, TheTitleIsOnPageOneAndTheSummaryFollowsTheLastRow) {
    company();
    // Codes R001 to R100, each with price 1 and quantity 1, so the amount total printed later is
    // 100.
    for (int i = 1; i <= 100; ++i)
        store.insertGoods(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("笔"), 1, 1);
    PurchaseReport holder;
    const PdfText pdf = print(holder);
    // 24 rows under the title, then 29 a page: rows end on page 4 with room
    // for the summary.
    ASSERT_EQ(pdf.pages, 4);
    EXPECT_EQ(pdf.one(QStringLiteral("商品编码")).page, 0);
    EXPECT_EQ(pdf.one(QStringLiteral("进货明细表")).page, 0);
    // Page one holds 24 rows, R001 to R024. The next two pages hold 29 each: R025 to R053, then
    // R054 to R082.
    EXPECT_EQ(pdf.one(QStringLiteral("R024")).page, 0);
    const Word second = pdf.one(QStringLiteral("R025"));
    EXPECT_EQ(second.page, 1);
    EXPECT_NEAR(second.y, kTop + 1.1, kTolerance);  // no page header
    EXPECT_EQ(pdf.one(QStringLiteral("R054")).page, 2);
    const Word last = pdf.one(QStringLiteral("R100"));
    EXPECT_EQ(last.page, 3);
    // R100 is row 100 − 24 − 29 − 29 = 18 on the last page, so it sits 17 rows down: 17 × 6.1 +
    // 1.1 = 104.8 mm.
    EXPECT_NEAR(last.y, kTop + 17 * 6.1 + 1.1, kTolerance);
    const Word total = pdf.one(QStringLiteral("合计"));
    EXPECT_EQ(total.page, 3);
    // The summary takes the next slot, row 19: 18 × 6.1 + 1.3 = 111.1 mm.
    EXPECT_NEAR(total.y, kTop + 18 * 6.1 + 1.3, kTolerance);
    EXPECT_EQ(pdf.one(QStringLiteral("100")).page, 3);  // the total of 进货金额
    // Each code occurs exactly once, so no row is repeated or lost at a page break.
    for (int i = 1; i <= 100; ++i)
        EXPECT_EQ(pdf.all(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0'))).size(), 1);
}

TEST_F(ReportPdf, ASummaryThatDoesNotFitGoesToAPageOfItsOwn) {
    // There is no company() call and exactly 24 rows, which is all page one holds under the title,
    // so no room is left there for the summary.
    for (int i = 1; i <= 24; ++i) store.insertGoods(QStringLiteral("R%1").arg(i), {}, 1, 1);
    SalesSummaryReport holder;
    const PdfText pdf = print(holder);
    ASSERT_EQ(pdf.pages, 2);
    EXPECT_EQ(pdf.one(QStringLiteral("R24")).page, 0);
    const Word total = pdf.one(QStringLiteral("合计"));
    EXPECT_EQ(total.page, 1);
    // On a page of its own, the summary starts at the top of the grid, 1.3 mm down, with no title
    // band above it.
    EXPECT_NEAR(total.y, kTop + 1.3, kTolerance);
}

TEST_F(ReportPdf, AnEmptyTableGivesOnePageWithZeroTotals) {
    // Each case builds a holder and gives its title and the number of total columns its summary
    // prints.
    struct {
        std::function<std::unique_ptr<ReportHolder>()> make;
        QString title;
        int totals;
    } cases[] = {
        {[] { return std::make_unique<PurchaseReport>(); }, QStringLiteral("进货明细表"), 1},
        {[] { return std::make_unique<SalesSummaryReport>(); }, QStringLiteral("销售统计表"), 3},
        {[] { return std::make_unique<SalesDetailReport>(); }, QStringLiteral("销售明细表"), 1},
    };
    for (const auto& c : cases) {
        const auto holder = c.make();
        const PdfText pdf = print(*holder);
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_EQ(pdf.one(c.title).page, 0);
        EXPECT_EQ(pdf.one(QStringLiteral("合计")).page, 0);
        // With no rows every total is 0, and no other word on the page reads exactly "0". The
        // count therefore equals the number of total columns: three for the sales summary, one for
        // each of the others.
        EXPECT_EQ(pdf.all(QStringLiteral("0")).size(), c.totals);
        // No company row: the header fields are empty, the captions print.
        EXPECT_EQ(pdf.one(QStringLiteral("公司地址：")).page, 0);
        EXPECT_EQ(pdf.one(QStringLiteral("制表人：")).page, 0);
        // The print date label is set even though the document holds no rows.
        EXPECT_EQ(holder->labels().printDate, books::printDateText(QDate::currentDate()));
    }
}

// The totals and cell texts each report prints for a stored value.
TEST_F(ReportPdf, TotalsAndCellTextsFollowEachReportsFormat) {
    // A stored value, followed by what each report shows for it in the amount cell and in the
    // total.
    struct Case {
        QVariant stored;
        QString purchaseCell, purchaseTotal;  // "#0.##", totals rounded
        QString detailCell, detailTotal;      // general form
    };
    // As a double, 2.675 lies a hair below 2.675, so both totals round down to 2.67. 0.125 is
    // exact in binary, yet the purchase cell shows 0.13 while both totals show 0.12: the cell and
    // the totals round a tie differently. The general form keeps 15 significant digits, as 1/3
    // shows. A null amount prints an empty cell and a total of 0.
    const Case cases[] = {
        {1234.5, "1234.5", "1234.5", "1234.5", "1234.5"},
        {2.675, "2.67", "2.67", "2.675", "2.67"},  // the double lies below
        {0.125, "0.13", "0.12", "0.125", "0.12"},
        {100.0, "100", "100", "100", "100"},
        {2.5, "2.5", "2.5", "2.5", "2.5"},
        {1.126, "1.13", "1.13", "1.126", "1.13"},
        {1.0 / 3, "0.33", "0.33", "0.333333333333333", "0.33"},
        {QVariant(), "", "0", "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // A new store per case, so each report sees only that case's row and earlier cases do not
        // add to its total.
        TempStore fresh;
        fresh.insertGoods(QStringLiteral("G"), {}, 1, 1, {{QStringLiteral("进货金额"), c.stored}});
        fresh.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), QStringLiteral("S")},
                                             {QStringLiteral("销售金额"), c.stored}});
        PurchaseReport purchases;
        // No company source and no PDF are needed here: reloadRows() and prepare() are enough to
        // read the document's cells and labels.
        purchases.reloadRows();
        purchases.prepare();
        // Column 7 is where both reports put the stored amount; row 0 is the single data row.
        EXPECT_EQ(purchases.document()->cellText(0, 7), c.purchaseCell);
        EXPECT_EQ(purchases.labels().totals, QStringList{c.purchaseTotal});
        SalesDetailReport details;
        details.reloadRows();
        details.prepare();
        EXPECT_EQ(details.document()->cellText(0, 7), c.detailCell);
        EXPECT_EQ(details.labels().totals, QStringList{c.detailTotal});
    }
}

TEST_F(ReportPdf, TheSalesSummaryTotalsThreeColumnsInOrder) {
    // Row A holds 10.004, 1.125 and a null stock amount; row B holds 0.005, 1.55 and 7.0.
    store.insertGoods(QStringLiteral("A"), {}, 1, 1,
                      {{QStringLiteral("销售金额"), 10.004},
                       {QStringLiteral("销售利润"), 1.125},
                       {QStringLiteral("库存金额"), QVariant()}});
    store.insertGoods(QStringLiteral("B"), {}, 1, 1,
                      {{QStringLiteral("销售金额"), 0.005},
                       {QStringLiteral("销售利润"), 1.55},
                       {QStringLiteral("库存金额"), 7.0}});
    SalesSummaryReport holder;
    const PdfText pdf = print(holder);
    // The sums are 10.004 + 0.005 = 10.009, printed as 10.01, and 1.125 + 1.55 = 2.675, printed as
    // 2.67. The null adds nothing, so the third total is 7.
    EXPECT_EQ(holder.labels().totals, QStringList({"10.01", "2.67", "7"}));
    // Each total in its column's rectangle on the summary line.
    for (const auto& [text, x] : {std::pair{"10.01", 143.9}, {"2.67", 167.2}}) {
        const Word w = pdf.one(QString::fromUtf8(text));
        EXPECT_NEAR(w.x, kLeft + x + 1.0, kTolerance) << text;
        // With two data rows, the summary text lies at 33.6 + 2 × 6.1 + 1.3 = 47.1 mm, 1.0 mm
        // inside the column that starts at 143.9 or 167.2 mm.
        EXPECT_NEAR(w.y, kTop + 33.6 + 2 * 6.1 + 1.3, kTolerance) << text;
    }
}

TEST_F(ReportPdf, TheSalesDetailReportPrintsTheCustomerAndNotTheDate) {
    store.insert(QStringLiteral("表3"), {{QStringLiteral("销售日期"), QStringLiteral("2026/1/2")},
                                         {QStringLiteral("商品编码"), QStringLiteral("S-1")},
                                         {QStringLiteral("销售单价"), 1.126},
                                         {QStringLiteral("客户姓名"), QStringLiteral("王五")}});
    SalesDetailReport holder;
    const PdfText pdf = print(holder);
    // The customer name takes the column at 143.9 mm. The price 1.126 prints whole, in the general
    // form, where the purchase format would round it to 1.13.
    expectAt(pdf.one(QStringLiteral("王五")), 143.9 + 1.0, 33.6 + 1.1);
    expectAt(pdf.one(QStringLiteral("1.126")), 95.2 + 1.0, 33.6 + 1.1);
    EXPECT_EQ(pdf.one(QStringLiteral("客户信息")).page, 0);
    // The stored sale date appears nowhere in the PDF.
    EXPECT_TRUE(pdf.all(QStringLiteral("2026/1/2")).isEmpty());
}

TEST_F(ReportPdf, ACancelledOrFailedPdfLeavesNoFile) {
    store.insertGoods(QStringLiteral("A"), {}, 1, 1);
    PurchaseReport holder;
    holder.reloadRows();
    holder.prepare();
    const auto document = holder.document();
    const QString path = out.filePath(QStringLiteral("cancelled.pdf"));
    // A progress callback that returns false stops the write. writePdf() then reports false and
    // leaves neither the PDF nor any other file in the folder.
    EXPECT_FALSE(reports::writePdf(*document, path, [](int, int) { return false; }));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    const QString nowhere = out.filePath(QStringLiteral("no/such/folder/x.pdf"));
    // A path inside a folder that does not exist is treated as an error, not a cancel: OutputError
    // is thrown and no file is created.
    EXPECT_THROW(reports::writePdf(*document, nowhere), reports::OutputError);
    EXPECT_FALSE(QFile::exists(nowhere));

    // Printing to a file: a cancel keeps the file that was there, and a
    // finished print replaces it whole.
    const QString kept = out.filePath(QStringLiteral("kept.pdf"));
    // Puts an earlier file at the path the printer will write to.
    QFile before(kept);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("earlier");
    before.close();
    // The printer is set up the way the report sets it, then redirected to a PDF file at that
    // path.
    const auto filePrinter = [&](QPrinter& printer) {
        reports::setUpPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(kept);
    };
    {
        // Each printer lives in its own block, so it is destroyed before the file on disk is
        // inspected.
        QPrinter printer(QPrinter::HighResolution);
        filePrinter(printer);
        // The print is cancelled on the first progress call, so printPages() returns false.
        EXPECT_FALSE(reports::printPages(*document, printer, 0, 0, [](int, int) { return false; }));
    }
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    EXPECT_EQ(before.readAll(), QByteArray("earlier"));
    before.close();
    // Only kept.pdf is in the folder: the cancelled print left no second file beside it.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.pdf")});
    {
        QPrinter printer(QPrinter::HighResolution);
        filePrinter(printer);
        EXPECT_TRUE(reports::printPages(*document, printer, 0, 0));
    }
    // After a finished print, the file is a readable PDF holding the report, not the earlier
    // bytes.
    EXPECT_EQ(PdfText(kept).one(QStringLiteral("A")).page, 0);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.pdf")});
}

TEST_F(ReportPdf, APrinterGetsTheChosenPagesAsThePreviewPaintsThem) {
    // Sixty detail rows, D1 to D60, with only the code set.
    for (int i = 1; i <= 60; ++i)
        store.insert(QStringLiteral("表3"),
                     {{QStringLiteral("商品编码"), QStringLiteral("D%1").arg(i)}});
    SalesDetailReport holder;
    holder.reloadRows();
    holder.prepare();
    const auto document = holder.document();
    ASSERT_EQ(document->pageCount(), 3);  // 24 + 29 rows, then 7 and the summary
    QPrinter printer(QPrinter::HighResolution);
    reports::setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString path = out.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFileName(path);
    int told = 0;
    // Prints pages 1 and 2 (0-based) of the three. The callback checks that its total is the
    // number of chosen pages, 2, and counts its calls. Since ++told is always above 0, it never
    // cancels.
    EXPECT_TRUE(reports::printPages(*document, printer, 1, 2, [&](int, int total) {
        EXPECT_EQ(total, 2);
        return ++told > 0;
    }));
    EXPECT_EQ(told, 2);
    const PdfText pdf(path);
    ASSERT_EQ(pdf.pages, 2);
    // D25, the first row of the document's second page, opens the printed file at the top left of
    // the grid, with no title band above it.
    expectAt(pdf.one(QStringLiteral("D25")), 1.0, 1.1);
    EXPECT_EQ(pdf.one(QStringLiteral("D60")).page, 1);
    EXPECT_EQ(pdf.one(QStringLiteral("合计")).page, 1);
    // D1 and the title appear only on the first page, which was not chosen. all() matches whole
    // words, so D10 to D19 do not count as D1.
    EXPECT_TRUE(pdf.all(QStringLiteral("D1")).isEmpty());
    EXPECT_TRUE(pdf.all(QStringLiteral("销售明细表")).isEmpty());
}

// A text wider than its cell stops at the cell's edge, on the screen as on
// paper, and the next cell stays clean.
TEST_F(ReportPdf, ALongTextIsCutAtItsCellsEdge) {
    // A 20-digit code, wider than the 19.3 mm code cell, and an empty name, so the cell beside the
    // code should stay blank.
    store.insertGoods(QStringLiteral("88888888888888888888"), QString(), 1, 1);
    PurchaseReport holder;
    holder.reloadRows();
    holder.prepare();
    const auto document = holder.document();
    // At 8 pixels per millimetre, a landscape A4 page is 2376 × 1680 pixels.
    const double pixelsPerMm = 8;  // about 200 dpi
    QImage page(int(297 * pixelsPerMm), int(210 * pixelsPerMm), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    // The document has kUnitsPerMm units per millimetre, and a millimetre is pixelsPerMm pixels
    // here; scaling by their ratio maps document units straight to image pixels.
    const double scale = pixelsPerMm / reports::ReportDocument::kUnitsPerMm;
    painter.scale(scale, scale);
    painter.setClipRect(QRectF(QPointF(0, 0), reports::ReportDocument::paperSize()));
    document->paintPage(painter, 0);
    painter.end();
    // Counts dark pixels (gray below 128) between x0 and x1 mm from the printable origin, in a
    // band from 1.0 to 5.0 mm below the first row's top, where the row's text lies.
    const auto inked = [&](double x0, double x1) {
        int dark = 0;
        for (int x = int((kLeft + x0) * pixelsPerMm); x < int((kLeft + x1) * pixelsPerMm); ++x)
            for (int y = int((kTop + 33.6 + 1.0) * pixelsPerMm);
                 y < int((kTop + 33.6 + 5.0) * pixelsPerMm); ++y)
                if (qGray(page.pixel(x, y)) < 128) ++dark;
        return dark;
    };
    EXPECT_GT(inked(1.0, 18.8), 50);  // the code in its own cell
    EXPECT_EQ(inked(19.6, 44.0), 0);  // the empty name cell beside it
}

// On paper a cut figure is a wrong figure: a number or a code that does not
// fit its cell prints smaller, or as "###" when even six points are too
// wide; a text ends in "…" at a whole character. What the PDF's text holds
// is what shows, inside the cell.
TEST_F(ReportPdf, ValuesTooWideForTheirCellShrinkOrShowHashesAndTextsEndInAnEllipsis) {
    const QString longName = QStringLiteral("特级手工精制宣纸书画专用加厚款");
    // Row one has a 13-digit barcode, a name too long for its cell, price 123456789.12 with
    // quantity 1, and a long phone number. Row two has a 26-digit code. A sales row holding 1/3 is
    // used by the detail report further down.
    store.insertGoods(QStringLiteral("6901234567892"), longName, 123456789.12, 1,
                      {{QStringLiteral("联系电话"), QStringLiteral("0571-88886666")}});
    store.insertGoods(QStringLiteral("88888888888888888888888888"), QStringLiteral("笔"), 0, 3);
    store.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), QStringLiteral("S")},
                                         {QStringLiteral("销售单价"), 1.0 / 3},
                                         {QStringLiteral("销售金额"), 1.0 / 3}});
    PurchaseReport purchases;
    const PdfText pdf = print(purchases);
    const Word normal = pdf.one(QStringLiteral("笔"));
    // The height of a word printed at normal size, used as the measure for "drawn smaller".
    const double normalHeight = normal.bottom - normal.y;
    // A word is inside its cell when it starts at least 0.5 mm past the cell's left edge and ends
    // at least 0.2 mm before its right edge.
    const auto inCell = [&](const Word& w, double x, double width) {
        EXPECT_GE(w.x, kLeft + x + 0.5) << w.text.toStdString();
        EXPECT_LE(w.right, kLeft + x + width - 0.2) << w.text.toStdString();
    };
    const struct {
        const char* text;
        double x, width;
    } shrunk[] = {
        {"6901234567892", 0.0, 19.3},    // the barcode
        {"123456789.12", 95.2, 15.1},    // 单价
        {"123456789.12", 124.9, 19.3},   // 金额
        {"0571-88886666", 160.9, 23.5},  // the landline
    };
    for (const auto& c : shrunk) {
        SCOPED_TRACE(c.text);
        QList<Word> found;
        // Only the copy inside this cell on the first row counts; the same figure also appears as
        // the total on the line below.
        for (const Word& w : pdf.all(QString::fromUtf8(c.text)))
            if (w.x > kLeft + c.x && w.x < kLeft + c.x + c.width && w.y < kTop + 33.6 + 6.1)
                found << w;
        ASSERT_EQ(found.size(), 1);
        inCell(found[0], c.x, c.width);
        EXPECT_LT(found[0].bottom - found[0].y, normalHeight * 0.99);  // drawn smaller
        EXPECT_GE(found[0].bottom - found[0].y, normalHeight * 0.55);  // not below six points
    }
    // Twenty-six digits do not fit even at six points.
    const Word hashes = pdf.one(QStringLiteral("###"));
    inCell(hashes, 0.0, 19.3);
    EXPECT_GT(hashes.y, kTop + 33.6 + 6.1);  // the second row
    for (const Word& w : pdf.words)
        EXPECT_FALSE(w.text.contains(QStringLiteral("88888888"))) << w.text.toStdString();
    // The name keeps whole characters and says it goes on.
    QList<Word> names;
    // The cut name is found by its first two characters, because its printed text differs from the
    // stored one.
    for (const Word& w : pdf.words)
        if (w.text.startsWith(QStringLiteral("特级"))) names << w;
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].text.endsWith(QStringLiteral("…"))) << names[0].text.toStdString();
    // Without its last character, the ellipsis, the printed name is a prefix of the stored name,
    // and more than four characters of it remain.
    EXPECT_TRUE(longName.startsWith(names[0].text.chopped(1)));
    EXPECT_GT(names[0].text.size(), 4);
    inCell(names[0], 19.1, 25.7);
    // The total below the amount fits the same way.
    inCell(pdf.all(QStringLiteral("123456789.12")).constLast(), 124.9, 19.3);
    // There are three copies: the price, the amount (123456789.12 × 1) and the total. The last one
    // found is the copy checked above as the total.
    EXPECT_EQ(pdf.all(QStringLiteral("123456789.12")).size(), 3);

    // One third in the general form is 17 characters: whole, or rounded to
    // the decimals that fit, as a spreadsheet's general format shows it.
    SalesDetailReport details;
    // The same store printed as the sales detail report, whose one row is the 1/3 sale.
    const PdfText detail = print(details);
    QList<Word> row;  // the summary's total reads 0.33, rounded to cents
    for (const Word& w : detail.words)
        if (w.y > kTop + 33.6 && w.y < kTop + 33.6 + 6.1) row << w;
    QList<Word> shown;
    for (const Word& w : row) {
        // Skips the code and the other columns left of the price at 95.2 mm. Every remaining word
        // must be "0." followed by 4 to 15 threes.
        if (w.x < kLeft + 95.2) continue;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^0\\.3{4,15}$")).match(w.text).hasMatch())
            << w.text.toStdString();
        shown << w;
    }
    EXPECT_EQ(shown.size(), 2);
    for (const Word& w : shown) {
        // A word left of 124.9 mm is the price, in its 15.1 mm cell; any other word is the amount,
        // in its 19.3 mm cell.
        const double x = w.x < kLeft + 124.9 ? 95.2 : 124.9;
        inCell(w, x, x == 95.2 ? 15.1 : 19.3);
    }
}

// A number too wide for its cell even at six points printed as "###" (one
// third in 单价 and 金额). A spreadsheet's general format first drops the
// decimals that do not fit, rounding; "###" stands only for integer digits
// that do not fit.
TEST_F(ReportPdf, ANumberTooWideKeepsTheDecimalsThatFitAndHashesOnlyForItsIntegerDigits) {
    const struct {
        double value;
        bool hashes;
    } cases[] = {
        {1.0 / 3, false},
        {2.0 / 3, false},
        {-1.0 / 3, false},
        {12345678.123456789, false},
        {99.99999999999, false},
        {-0.000123456789012, false},
        {100000000000000.25, true},
        {-12345678901234.5, true},
    };
    // One detail row per case, inserted in order, so case i prints on row i.
    for (const auto& c : cases)
        store.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), QStringLiteral("S")},
                                             {QStringLiteral("销售单价"), c.value},
                                             {QStringLiteral("销售金额"), 1.0}});
    SalesDetailReport details;
    const PdfText pdf = print(details);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(store::NumberText::general(c.value).toStdString());
        // Row i's top lies 33.6 + 6.1 × i mm below the origin.
        const double top = kTop + 33.6 + 6.1 * double(i);
        QList<Word> price;  // 单价
        // Collects the word inside the 15.1 mm price cell on that row.
        for (const Word& w : pdf.words)
            if (w.y > top && w.y < top + 6.1 && w.x > kLeft + 95.2 && w.x < kLeft + 95.2 + 15.1)
                price << w;
        ASSERT_EQ(price.size(), 1);
        const QString t = price[0].text;
        EXPECT_LE(price[0].right, kLeft + 95.2 + 15.1 - 0.2) << t.toStdString();
        // The last two cases, with 15 and 14 integer digits, show ### because even their integer
        // part does not fit.
        if (c.hashes) {
            EXPECT_EQ(t, QStringLiteral("###"));
            continue;
        }
        const std::optional<long double> printed = store::NumberText::read(t);
        ASSERT_TRUE(printed.has_value()) << t.toStdString();
        const qsizetype point = t.indexOf(u'.');
        // The decimal count is the number of characters after the point, or 0 if there is no
        // point. If 1/3 prints as 0.3333, it has 4 decimals, and the printed value must lie within
        // 0.5 × 10^-4 of 1/3, with a millionth of slack for double arithmetic.
        const int decimals = point < 0 ? 0 : int(t.size() - point - 1);
        // Rounded to its decimals, half away from zero.
        EXPECT_LE(std::abs(double(*printed) - c.value), 0.5 * std::pow(10.0, -decimals) * 1.000001)
            << t.toStdString();
        // No trailing zero after the point: a value of 0.30 would be printed as 0.3.
        EXPECT_FALSE(t.endsWith(u'0') && point >= 0) << t.toStdString();
        // The printed text must be shorter than the general form, which did not fit; for 1/3 that
        // form is the 17-character 0.333333333333333.
        EXPECT_LT(t.size(), store::NumberText::general(c.value).size());
    }
}

// 9E14 + 9E14 printed as -922337203685478 when the running total was a
// 64-bit count of ten-thousandths.
TEST_F(ReportPdf, ATotalPastTheRangeOfA64BitCountPrintsRight) {
    // Two rows, each with an amount of 9E14, so the total is 1.8E15.
    store.insertGoods(QStringLiteral("A"), {}, 900000000000000.0, 1);
    store.insertGoods(QStringLiteral("B"), {}, 900000000000000.0, 1);
    PurchaseReport holder;
    const PdfText pdf = print(holder);
    // The total is printed in exponent form, in the amount column at 124.9 mm.
    EXPECT_EQ(holder.labels().totals, QStringList{QStringLiteral("1.8E15")});
    const Word total = pdf.one(QStringLiteral("1.8E15"));
    EXPECT_NEAR(total.x, kLeft + 124.9 + 1.0, kTolerance);
    // No word anywhere on the page is negative.
    for (const Word& w : pdf.words) EXPECT_FALSE(w.text.startsWith(u'-')) << w.text.toStdString();
}

}  // namespace
