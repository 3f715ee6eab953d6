// The print commands of the three list windows: each opens its report's
// preview over the whole table, and closing the preview reloads the list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "AppTestSupport.h"
#include "Application.h"
#include "Busy.h"
#include "Controls.h"
#include "MessageRecorder.h"
#include "PreviewWindow.h"
#include "PurchaseReport.h"
#include "PurchaseWindow.h"
#include "SalesDetailReport.h"
#include "SalesDetailsWindow.h"
#include "SalesSummaryReport.h"
#include "SalesWindow.h"
#include "TempStore.h"

namespace {

// The preview with this caption, when it is the active window.
reports::PreviewWindow* activePreview(const QString& title) {
    // Returns the active window only when it is a visible PreviewWindow whose caption is "打印预览 - "
    // followed by the title, and null otherwise. This lets it serve directly as a step condition.
    auto* w = qobject_cast<reports::PreviewWindow*>(QApplication::activeWindow());
    return w && w->isVisible() && w->windowTitle() == QStringLiteral("打印预览 - ") + title
               ? w
               : nullptr;
}

// The words of a PDF as pdftotext writes them.
QString pdfText(const QString& path) {
    // Runs pdftotext with -layout and "-" as the output, so the text comes back on stdout. It
    // waits up to 60 seconds; if the tool fails or is absent, the result is empty and the contains
    // checks fail.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Three goods rows, one row in 表3 and one company row in 表2. The company name is later expected in
// the purchase PDF alongside the three codes.
TEST(PrintReport, EachListWindowPreviewsItsWholeTableAndReloadsAfterwards) {
    TempStore store;
    for (const char* code : {"P-1", "P-2", "P-3"})
        store.insertGoods(QString::fromLatin1(code), QStringLiteral("笔"), 1, 2);
    store.insert(QStringLiteral("表3"), {{QStringLiteral("商品编码"), QStringLiteral("S-1")}});
    store.insert(QStringLiteral("表2"), {{QStringLiteral("公司名称"), QStringLiteral("岚桐商行")}});
    QTemporaryDir out;
    MessageRecorder messages;
    app::Application program;
    auto main = [&] { return program.purchaseWindow(); };
    auto sales = [&] { return program.salesWindow(); };
    auto details = [&] { return program.salesDetailsWindow(); };
    QString purchasesPdf = out.filePath(QStringLiteral("p.pdf"));

    UiScript user;
    user.step(
            "main", [&] { return activeAndVisible(main()); },
            [&] {
                // A search narrows the list, not the report.
                control<QToolButton>(main(), "SpeedButton4")->click();
                // The search for P-2 narrows the list to one row, which the next line checks.
                typeText(control<QLineEdit>(main(), "Edit13"), QStringLiteral("P-2"));
                QTest::mouseClick(control<QPushButton>(main(), "Button4"), Qt::LeftButton);
                EXPECT_EQ(gridRows(main()), 1);
                control<QToolButton>(main(), "SpeedButton6")->click();  // 进货打印
            })
        .step(
            "purchase preview", [&] { return activePreview(QStringLiteral("进货明细表")); },
            [&] {
                auto* preview = activePreview(QStringLiteral("进货明细表"));
                EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
                // The list is a search result: the report read the table itself.
                EXPECT_TRUE(program.purchaseReport()->rows().isOpen());
                EXPECT_EQ(&program.purchaseReport()->printedRows(),
                          &program.purchaseReport()->rows());
                // The PDF is written before P-4 is inserted, so the final check finds P-1 to P-3
                // but not P-4.
                EXPECT_TRUE(preview->exportPdfTo(purchasesPdf));
                // P-4 is inserted while the preview is open. The next step waits for four grid
                // rows, which shows that the list reloads when the preview closes.
                store.insertGoods(QStringLiteral("P-4"), QStringLiteral("笔"), 1, 1);
                preview->close();
            })
        .step(
            "main reloaded", [&] { return activeAndVisible(main()) && gridRows(main()) == 4; },
            [&] { control<QAction>(main(), "N14")->trigger(); })  // the menu's 进货打印
        .step(
            "purchase preview from the menu",
            [&] { return activePreview(QStringLiteral("进货明细表")); },
            [&] {
                // The whole table, as the list read it just now: printed from
                // the list's rows, with no second copy.
                EXPECT_FALSE(program.purchaseReport()->rows().isOpen());
                // After the reload the list holds the whole table, so the report prints from
                // main()->goods() directly and its own rows stay closed.
                EXPECT_EQ(&program.purchaseReport()->printedRows(), &main()->goods());
                activePreview(QStringLiteral("进货明细表"))->close();
            })
        .step(
            "main again", [&] { return activeAndVisible(main()); },
            [&] { control<QAction>(main(), "N5")->trigger(); })  // 【销售信息】
        .step(
            "sales", [&] { return activeAndVisible(sales()); },
            [&] { control<QToolButton>(sales(), "SpeedButton5")->click(); })  // 销售打印
        .step(
            "sales preview", [&] { return activePreview(QStringLiteral("销售统计表")); },
            [&] {
                EXPECT_FALSE(program.salesSummaryReport()->rows().isOpen());
                // The sales summary likewise prints the sales window's own goods rather than
                // reading the table again.
                EXPECT_EQ(&program.salesSummaryReport()->printedRows(), &sales()->goods());
                activePreview(QStringLiteral("销售统计表"))->close();
            })
        .step(
            "sales again", [&] { return activeAndVisible(sales()); },
            [&] { control<QAction>(sales(), "N7")->trigger(); })  // 打印报表
        .step(
            "sales preview from the menu",
            [&] { return activePreview(QStringLiteral("销售统计表")); },
            [&] { activePreview(QStringLiteral("销售统计表"))->close(); })
        .step(
            "sales once more", [&] { return activeAndVisible(sales()); },
            [&] { control<QToolButton>(sales(), "SpeedButton2")->click(); })  // 销售明细
        .step(
            "details", [&] { return activeAndVisible(details()); },
            [&] { control<QToolButton>(details(), "SpeedButton5")->click(); })  // 明细打印
        .step(
            "details preview", [&] { return activePreview(QStringLiteral("销售明细表")); },
            [&] {
                EXPECT_FALSE(program.salesDetailReport()->rows().isOpen());
                // The detail report prints the details window's saleRecords with its own rows
                // closed.
                EXPECT_EQ(&program.salesDetailReport()->printedRows(), &details()->saleRecords());
                activePreview(QStringLiteral("销售明细表"))->close();
            })
        .step(
            "details again", [&] { return activeAndVisible(details()); },
            [&] {
                // Clicking Label1 quits, which is what lets program.exec() return.
                QTest::mouseClick(control<QLabel>(details(), "Label1"), Qt::LeftButton);
            });  // 【退出软件】
    // start is given 30000 here. When the script does not finish, timedOut() supplies the text
    // printed with the failure below.
    user.start(30000);

    // The BusyCursor record is cleared before exec, so the counts below reflect only this script's
    // print commands.
    listui::BusyCursor::clearShown();
    EXPECT_EQ(program.exec(), 0);
    EXPECT_TRUE(user.done()) << user.timedOut().toStdString();
    EXPECT_TRUE(messages.requests.isEmpty());
    // Every print command showed the wait cursor; only the one that read
    // the table again went off the UI thread to read it.
    const QStringList busy = listui::BusyCursor::shownFor();
    // The counts match the print commands issued in the script: two in the main window (toolbar
    // and menu), two in sales, one in details. The single "打印" entry is the only off-thread read.
    EXPECT_EQ(busy.count(QStringLiteral("DyForm 打印")), 2);
    EXPECT_EQ(busy.count(QStringLiteral("Dy1Form 打印")), 2);
    EXPECT_EQ(busy.count(QStringLiteral("Dy2Form 打印")), 1);
    EXPECT_EQ(busy.count(QStringLiteral("打印")), 1);
    const QString text = pdfText(purchasesPdf);
    for (const char* code : {"P-1", "P-2", "P-3", "岚桐商行"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(code))) << code;
    // P-4 was inserted after the export, so its absence shows the PDF was taken from the preview
    // as first read.
    EXPECT_FALSE(text.contains(QStringLiteral("P-4")));
}

// An external script clicks fixed coordinates in this window. These checks keep N4's menu geometry
// and SpeedButton6's rectangle over those points, so a layout change fails here instead of making
// the script miss.
TEST(PrintReport, TheRealWindowScriptFindsItsControlsWhereItClicks) {
    TempStore store;
    app::PurchaseWindow main;
    main.show();
    // tests/xvfb/report-step.sh clicks 【基本资料】 and 进货打印 here.
    QAction* company = control<QAction>(main, "N4");
    // On failure, the streamed x and width show where the action actually ended up.
    EXPECT_TRUE(main.menuBar()->actionGeometry(company).contains(QPoint(48, 9)))
        << main.menuBar()->actionGeometry(company).x() << ","
        << main.menuBar()->actionGeometry(company).width();
    auto* print = control<QToolButton>(main, "SpeedButton6");
    EXPECT_TRUE(print->geometry().contains(QPoint(24 + 5 * 112 + 52, 7 + 16)));
    // The text check confirms that the button at that point is the purchase print button.
    EXPECT_EQ(print->text(), "进货打印");
}
