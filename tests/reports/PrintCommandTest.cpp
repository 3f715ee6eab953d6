/*
 * Tests the report print command end to end: the preview window that printReport opens, the errors
 * shown instead when the store is missing, the company dialog feeding the printed company record,
 * and lantong-cli run as a separate process. printAndLook hooks previewShown, runs a check against
 * the open preview and closes it, so each preview test drives navigation, zoom and export through
 * the window's own actions. The Cli fixture skips every case unless LANTONG_BIN names the folder
 * holding lantong-cli. It starts the tool without display variables, so each report must be
 * written headlessly, and checks exit codes, stderr text and the PDF's words.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "CompanyDialog.h"
#include "PreviewWindow.h"
#include "PurchaseReport.h"
#include "ReportOutput.h"
#include "ReportTestSupport.h"
#include "SalesDetailReport.h"
#include "SalesSummaryReport.h"
#include "TempStore.h"

using namespace reporttest;

using company::CompanyDialog;
using reports::PurchaseReport;
using reports::ReportHolder;
using reports::SalesDetailReport;
using reports::SalesSummaryReport;

namespace {

// Runs the print command; `look` sees the preview while it is up, then the
// preview is closed as the user would.
void printAndLook(ReportHolder& holder, const std::function<void(reports::PreviewWindow&)>& look) {
    // Set by the handler and checked after printReport, so a path that never opens a preview fails
    // the test instead of silently skipping `look`.
    bool shown = false;
    const auto c = QObject::connect(&holder, &ReportHolder::previewShown,
                                    [&](reports::PreviewWindow* preview) {
                                        shown = true;
                                        // The zero-delay timer defers `look` until events are
                                        // processed with the preview up. Passing `preview` as the
                                        // context object drops the call if the window is destroyed
                                        // first.
                                        QTimer::singleShot(0, preview, [=] {
                                            look(*preview);
                                            preview->close();
                                        });
                                    });
    holder.printReport();
    // Disconnected before the locals captured by reference go out of scope, so a later
    // previewShown from the same holder cannot reach them.
    QObject::disconnect(c);
    EXPECT_TRUE(shown) << "no preview";
}

void trigger(reports::PreviewWindow& preview, const char* action) {
    // Actions are looked up by objectName. A failed ASSERT returns only from this helper, so the
    // calling lambda keeps running after the failure is recorded.
    QAction* a = preview.findChild<QAction*>(QString::fromUtf8(action));
    ASSERT_TRUE(a) << action;
    a->trigger();
}

TEST(PrintCommand, ThePreviewOpensMaximizedOnPageOneAndNavigates) {
    TempStore store;
    // 100 rows lay out as four pages, which the spin box maximum of 4 below relies on.
    for (int i = 0; i < 100; ++i)
        store.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), QString::number(i)}});
    SalesDetailReport holder;
    // The rows wait for the print command.
    EXPECT_TRUE(holder.connection().isOpen());
    // The holder opens its connection at creation but leaves the row set closed until printReport
    // needs it.
    EXPECT_FALSE(holder.rows().isOpen());
    printAndLook(holder, [](reports::PreviewWindow& preview) {
        EXPECT_EQ(preview.windowTitle(), "打印预览 - 销售明细表");
        EXPECT_TRUE(preview.windowState() & Qt::WindowMaximized);
        reports::PageView* view = preview.pageView();
        EXPECT_EQ(view->page(), 0);
        EXPECT_EQ(view->fit(), reports::PageView::Fit::WholePage);
        // The whole page is in view: nothing to scroll.
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        auto* number = preview.findChild<QSpinBox*>(QStringLiteral("pageNumber"));
        EXPECT_EQ(number->value(), 1);
        EXPECT_EQ(number->maximum(), 4);
        QList<int> painted;
        // Connected only after the first page is shown, so `painted` records just what the grab
        // below paints.
        QObject::connect(view, &reports::PageView::pagePainted, [&](int p) { painted << p; });
        trigger(preview, "nextPage");
        EXPECT_EQ(view->page(), 1);
        EXPECT_EQ(number->value(), 2);
        trigger(preview, "lastPage");
        EXPECT_EQ(view->page(), 3);
        EXPECT_FALSE(preview.findChild<QAction*>(QStringLiteral("nextPage"))->isEnabled());
        // Grabbing the viewport forces a synchronous paint. Only page 3 is expected, so navigating
        // through pages 1 and 2 must not have painted them on the way.
        view->viewport()->grab();
        EXPECT_EQ(painted, QList<int>{3});  // only the page in view is painted
        trigger(preview, "previousPage");
        EXPECT_EQ(view->page(), 2);
        // Setting the spin box's 1-based value moves the view to 0-based page 0, the same link as
        // the actions.
        number->setValue(1);
        EXPECT_EQ(view->page(), 0);
        trigger(preview, "firstPage");
        EXPECT_EQ(view->page(), 0);
        const double whole = view->zoom();
        trigger(preview, "zoomIn");
        EXPECT_EQ(view->fit(), reports::PageView::Fit::None);
        // One zoomIn multiplies the zoom by 1.25 and drops the fit mode; a whole-page zoom of 0.8
        // becomes 1.0.
        EXPECT_NEAR(view->zoom(), whole * 1.25, 1e-9);
        trigger(preview, "zoomIn");
        trigger(preview, "zoomIn");
        // After three steps the zoom is 1.25³ ≈ 1.95 times the whole-page zoom, large enough that
        // both scroll bars gain range.
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
        EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
        trigger(preview, "fitWidth");
        EXPECT_EQ(view->fit(), reports::PageView::Fit::Width);
        // Fit to width removes horizontal range while the vertical one may remain.
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    });
    EXPECT_FALSE(holder.rows().isOpen());  // the rows are let go again
}

TEST(PrintCommand, ThePreviewExportsWhatItShows) {
    TempStore store;
    // G-1 with the numbers 2 and 3 is expected to print 6 twice, as the last check below counts.
    store.insertGoods(QStringLiteral("G-1"), QStringLiteral("笔"), 2, 3);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("r.pdf"));
    PurchaseReport holder;
    printAndLook(holder,
                 [&](reports::PreviewWindow& preview) { EXPECT_TRUE(preview.exportPdfTo(path)); });
    const PdfText pdf(path);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_EQ(pdf.one(QStringLiteral("G-1")).page, 0);
    EXPECT_EQ(pdf.all(QStringLiteral("6")).size(), 2);  // the amount and its total
}

TEST(PrintCommand, AMissingDatabaseOrTableShowsTheErrorAndNoPreview) {
    TempStore store;
    PurchaseReport purchases;
    SalesDetailReport details;
    Boxes boxes;
    // Renaming the database away makes it missing for the print command; the later check confirms
    // printReport does not create an empty file in its place.
    QFile::rename(store.dbPath(), store.dbPath() + QStringLiteral(".away"));
    bool shown = false;
    QObject::connect(&purchases, &ReportHolder::previewShown, [&] { shown = true; });
    purchases.printReport();
    EXPECT_FALSE(shown);
    // Exactly one message box, critical, naming data.mdb: the failure is reported once and no
    // preview follows.
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_EQ(boxes.seen[0].icon, listui::Messages::Icon::Critical);
    EXPECT_TRUE(boxes.seen[0].text.contains(QStringLiteral("data.mdb")))
        << boxes.seen[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(store.dbPath()));  // never created

    QFile::rename(store.dbPath() + QStringLiteral(".away"), store.dbPath());
    // With 表3 dropped after the holder exists, the details report must fail at print time and name
    // the table.
    store.exec(QStringLiteral("DROP TABLE 表3"));
    boxes.seen.clear();
    QObject::connect(&details, &ReportHolder::previewShown, [&] { shown = true; });
    details.printReport();
    EXPECT_FALSE(shown);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].text.contains(QStringLiteral("表3")))
        << boxes.seen[0].text.toStdString();
}

TEST(PrintCommand, AMissingTableStopsTheHolderAtCreation) {
    TempStore store;
    store.exec(QStringLiteral("DROP TABLE 表1"));
    // PurchaseReport needs 表1 while it is being constructed and throws store::Error.
    // SalesDetailReport does not read 表1 at creation, so it still constructs.
    EXPECT_THROW(PurchaseReport(), store::Error);
    EXPECT_NO_THROW(SalesDetailReport());
}

TEST(PrintCommand, TheReportReadsTheWholeTableAsStoredNow) {
    TempStore store;
    store.insertGoods(QStringLiteral("A"), {}, 1, 1);
    PurchaseReport holder;
    // Added after the holder was built; reloadRows must still see it, giving 2 rows rather than 1.
    store.insertGoods(QStringLiteral("B"), {}, 1, 1);  // after the holder was made
    holder.reloadRows();
    EXPECT_EQ(holder.document()->rowCount(), 2);
}

// The company window's dataset is the reports' company record.
TEST(PrintCommand, ASavedCompanyChangePrintsAtOnceAndACancelledOneDoesNot) {
    TempStore store;
    store.insert(QStringLiteral("表2"), {{QStringLiteral("公司名称"), QStringLiteral("岚桐商行")},
                                         {QStringLiteral("公司地址"), QStringLiteral("Old Road")},
                                         {QStringLiteral("联系人"), QStringLiteral("Zhang")}});
    Boxes boxes;
    CompanyDialog company;
    PurchaseReport holder;
    // The holder reads the company record the dialog edits, so a saved change appears on the next
    // print without reloading the store.
    holder.setCompanySource(&company.companyRecord());
    QTemporaryDir out;
    // Each call reloads and re-lays-out the report before writing a PDF, so the output reflects
    // the company record at that moment.
    const auto printed = [&](const QString& name) {
        holder.reloadRows();
        holder.prepare();
        const QString path = out.filePath(name);
        EXPECT_TRUE(reports::writePdf(*holder.document(), path));
        return PdfText(path);
    };
    auto* address = company.findChild<QLineEdit*>(QStringLiteral("Edit2"));
    company.show();
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("Typed Only"));
    // The click on Button2 must discard the typed text: the PDF printed next still shows "Old" and
    // no "Typed".
    company.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    PdfText before = printed(QStringLiteral("before.pdf"));
    EXPECT_EQ(before.all(QStringLiteral("Old")).size(), 1);
    EXPECT_TRUE(before.all(QStringLiteral("Typed")).isEmpty());

    company.show();
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("New-Road"));
    // The click on Button1 must keep the edit: "New-Road" replaces the old address in the next
    // print.
    company.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    PdfText after = printed(QStringLiteral("after.pdf"));
    EXPECT_EQ(after.all(QStringLiteral("New-Road")).size(), 1);
    EXPECT_TRUE(after.all(QStringLiteral("Old")).isEmpty());
    EXPECT_EQ(after.one(QStringLiteral("Zhang")).page, 0);  // 制表人
}

// lantong-cli report, as a nightly job would run it.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        bin = qEnvironmentVariable("LANTONG_BIN");
        if (bin.isEmpty()) GTEST_SKIP() << "LANTONG_BIN is not set";
    }
    int run(const QStringList& arguments, const QString& dir, QString* err = nullptr) {
        QProcess p;
        p.setWorkingDirectory(dir);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the display variables leaves no display to connect to, so the tool has to
        // produce its PDFs headlessly.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        p.setProcessEnvironment(env);
        p.start(bin + QStringLiteral("/lantong-cli"), arguments);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (err) *err = QString::fromLocal8Bit(p.readAllStandardError());
        // A crash yields -1, which no expected exit code matches.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString bin;
};

TEST_F(Cli, WritesEachReportWithoutADisplay) {
    TempStore store;
    store.insert(QStringLiteral("表2"), {{QStringLiteral("公司名称"), QStringLiteral("岚桐商行")}});
    store.insertGoods(QStringLiteral("G-1"), {}, 2, 3);
    store.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), QStringLiteral("S-1")}});
    QTemporaryDir out;
    const struct {
        const char* name;
        const char* title;
        const char* row;
    } cases[] = {{"purchases", "进货明细表", "G-1"},
                 {"sales", "销售统计表", "G-1"},
                 {"details", "销售明细表", "S-1"}};
    // Each report name must give one page carrying its Chinese title, the inserted row and the
    // company name from 表2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = out.filePath(QString::fromUtf8(c.name) + QStringLiteral(".pdf"));
        QString err;
        EXPECT_EQ(
            run({QStringLiteral("report"), QString::fromUtf8(c.name), path}, store.dir(), &err), 0);
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        const PdfText pdf(path);
        EXPECT_EQ(pdf.pages, 1);
        EXPECT_EQ(pdf.one(QString::fromUtf8(c.title)).page, 0);
        EXPECT_EQ(pdf.one(QString::fromUtf8(c.row)).page, 0);
        EXPECT_EQ(pdf.one(QStringLiteral("岚桐商行")).page, 0);
    }
    // --db names another file.
    const QString other = out.filePath(QStringLiteral("other.pdf"));
    // The working directory is the output folder, which holds no data.mdb, so the report can only
    // come from the file named by --db.
    EXPECT_EQ(run({QStringLiteral("--db"), store.dbPath(), QStringLiteral("report"),
                   QStringLiteral("details"), other},
                  out.path()),
              0);
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(Cli, FailuresExitNonZeroAndLeaveNoFile) {
    QTemporaryDir empty;
    TempStore store;
    QFile junk(empty.filePath(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' make a file that exists but is no database, unlike the missing data.mdb
    // case.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const struct {
        QStringList arguments;
        QString dir;
        QString out;
    } cases[] = {
        {{"report", "purchases", "a.pdf"}, empty.path(), empty.filePath("a.pdf")},  // no data.mdb
        {{"--db", junk.fileName(), "report", "sales", "b.pdf"},
         empty.path(),
         empty.filePath("b.pdf")},
        {{"report", "details", "no/such/dir/c.pdf"},
         store.dir(),
         store.dir() + "/no/such/dir/c.pdf"},
        {{"report", "stock", "d.pdf"}, store.dir(), store.dir() + "/d.pdf"},
    };
    // The four cases cover a missing data.mdb, an unreadable one, an output folder that does not
    // exist and the unknown report name "stock". Each must exit non-zero and leave no output file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString err;
        EXPECT_NE(run(c.arguments, c.dir, &err), 0);
        EXPECT_FALSE(QFile::exists(c.out));
        // The error must fit on a single line of stderr.
        EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
        // Chinese first, then the English once, in parentheses.
        EXPECT_GT(err.at(13).unicode(), 0x7f) << err.toStdString();
        // The message ends with the full-width closing parenthesis around the English part.
        EXPECT_TRUE(err.trimmed().endsWith(QStringLiteral("）"))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral(" / "))) << err.toStdString();
    }
}

// Without AR PL UMing the PDF's text holds radicals where the page shows
// characters: the report is still written, and the command says why a
// search in it may fail.
TEST_F(Cli, AMissingReportFontIsToldOnce) {
    TempStore store;
    store.insertGoods(QStringLiteral("G-1"), {}, 2, 3);
    QTemporaryDir out;
    // This fontconfig file lists only the noto and dejavu folders, with a private cache directory,
    // so the report font cannot be found.
    const QString conf = out.filePath(QStringLiteral("fonts.conf"));
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><dir>/usr/share/fonts/opentype/noto</dir>"
                           "<dir>/usr/share/fonts/truetype/dejavu</dir>"
                           "<cachedir>/var/cache/fontconfig</cachedir><cachedir>%1</cachedir>"
                           "</fontconfig>\n")
                .arg(out.filePath(QStringLiteral("cache")))
                .toUtf8());
    f.close();
    QProcess p;
    p.setWorkingDirectory(store.dir());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
    p.setProcessEnvironment(env);
    const QString path = out.filePath(QStringLiteral("r.pdf"));
    p.start(bin + QStringLiteral("/lantong-cli"),
            {QStringLiteral("report"), QStringLiteral("purchases"), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // The font's name appears twice, once in each language of the warning, showing it is told only
    // once.
    EXPECT_EQ(err.count(QStringLiteral("AR PL UMing")), 2)
        << err.toStdString();  // Chinese / English
    EXPECT_TRUE(err.contains(QStringLiteral("fonts-arphic-uming"))) << err.toStdString();
    // The stand-in face garbles more than radicals ("G-1" reads "G-"), so
    // only the title is looked for.
    EXPECT_EQ(PdfText(path).one(QStringLiteral("进货明细表")).page, 0);
}

// A nightly job runs under LANG=C.UTF-8 or env -i; the Chinese report keeps
// its Chinese date.
TEST_F(Cli, ThePrintDateIsChineseWhateverTheLocale) {
    TempStore store;
    QTemporaryDir out;
    for (const char* lang : {"C.UTF-8", "en_GB.UTF-8", ""}) {
        SCOPED_TRACE(lang);
        QProcess p;
        p.setWorkingDirectory(store.dir());
        // A default-constructed QProcessEnvironment is empty. The empty-string case therefore sets
        // no LANG at all.
        QProcessEnvironment env;  // as bare as env -i
        if (*lang) env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
        p.setProcessEnvironment(env);
        const QString path = out.filePath(QStringLiteral("r.pdf"));
        // Both the date before the run and the date after are accepted, so a run that crosses
        // midnight still passes.
        const QDate before = QDate::currentDate();
        p.start(bin + QStringLiteral("/lantong-cli"),
                {QStringLiteral("report"), QStringLiteral("details"), path});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const PdfText pdf(path);
        const Word caption = pdf.one(QStringLiteral("打印日期："));
        QStringList dates;
        // A word counts as the date when it lies within 1 unit of the caption's height and to its
        // right; exactly one such word is required.
        for (const Word& w : pdf.words)
            if (std::abs(w.y - caption.y) < 1 && w.x > caption.x) dates << w.text;
        const QStringList wanted{before.toString(QStringLiteral("yyyy/M/d")),
                                 QDate::currentDate().toString(QStringLiteral("yyyy/M/d"))};
        ASSERT_EQ(dates.size(), 1) << dates.join(u' ').toStdString();
        EXPECT_TRUE(wanted.contains(dates[0])) << dates[0].toStdString();
    }
}

TEST_F(Cli, HelpListsTheReportCommand) {
    QProcess p;
    // Run without a store or working folder: help output needs neither.
    p.start(bin + QStringLiteral("/lantong-cli"), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardOutput())
                    .contains(QStringLiteral("report purchases|sales|details OUT.pdf")));
}

}  // namespace
