#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QScreen>
#include <QFile>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <functional>

#include "AnalysisWindow.h"
#include "Busy.h"
#include "Controls.h"
#include "GoodsListModel.h"
#include "MessageRecorder.h"
#include "PreviewWindow.h"
#include "QtPrinters.h"
#include "SalesFixture.h"
#include "TempStore.h"
#include "WorkbookReader.h"

namespace {

using analysis::AnalysisWindow;
using books::PeriodKind;

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

class AnalysisWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        keys = salesfixture::fill(store);
        window = std::make_unique<AnalysisWindow>();
        window->setToday(d(2026, 2, 28));
        window->refresh();
    }
    QString text(const char* label) const { return control<QLabel>(window, label)->text(); }
    // The figures as the window shows them, in the summary's order.
    QStringList figures() const {
        return {text("AmountValue"), text("QuantityValue"), text("SalesValue"),
                text("AverageValue"), text("CustomersValue")};
    }
    QBarSet* onlySet(AnalysisWindow::Chart which) const {
        const auto series = window->chart(which)->series();
        EXPECT_FALSE(series.isEmpty());
        auto* bars = qobject_cast<QAbstractBarSeries*>(series.value(0));
        return bars && bars->count() == 1 ? bars->barSets()[0] : nullptr;
    }
    static QList<qreal> values(const QBarSet* set) {
        QList<qreal> out;
        for (int i = 0; set && i < set->count(); ++i) out << set->at(i);
        return out;
    }
    // The labels beneath (or beside) the columns, each column's or some.
    QStringList categories(AnalysisWindow::Chart which) const {
        for (QAbstractAxis* axis : window->chart(which)->axes()) {
            if (auto* c = qobject_cast<QBarCategoryAxis*>(axis)) return c->categories();
            if (auto* c = qobject_cast<QCategoryAxis*>(axis)) return c->categoriesLabels();
        }
        return {};
    }

    TempStore store;
    MessageRecorder messages;
    salesfixture::GoodsKeys keys{};
    std::unique_ptr<AnalysisWindow> window;
};

TEST_F(AnalysisWindowTest, FiguresOfEachPeriodBesideThePeriodBefore) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("经营分析"));
    // 本月 on 28 February 2026, against 1-28 January.
    EXPECT_EQ(window->periodKind(), PeriodKind::Month);
    EXPECT_EQ(figures(), (QStringList{"2.6", "6", "3", "0.87", "2"}));
    EXPECT_EQ(text("AmountBefore"), QStringLiteral("上期：1.75"));
    EXPECT_EQ(text("AmountChange"), QStringLiteral("+48.57%"));
    EXPECT_EQ(text("SalesChange"), QStringLiteral("+200%"));
    EXPECT_EQ(text("UndatedLabel"), QStringLiteral("日期无法识别：3 条"));
    EXPECT_EQ(text("ProfitValue"), QStringLiteral("5.5"));

    // The buttons switch the period; 本年 has nothing the year before.
    QTest::mouseClick(control<QToolButton>(window, "YearButton"), Qt::LeftButton);
    EXPECT_EQ(window->periodKind(), PeriodKind::Year);
    EXPECT_EQ(figures(), (QStringList{"16.35", "8", "5", "3.27", "3"}));
    EXPECT_EQ(text("AmountBefore"), QStringLiteral("上期：0"));
    EXPECT_EQ(text("AmountChange"), QStringLiteral("—"));
    QTest::mouseClick(control<QToolButton>(window, "TodayButton"), Qt::LeftButton);
    EXPECT_EQ(figures(), (QStringList{"0.1", "0", "1", "0.1", "1"}));
    QTest::mouseClick(control<QToolButton>(window, "AllButton"), Qt::LeftButton);
    EXPECT_EQ(figures(), (QStringList{"19.85", "10", "6", "3.31", "3"}));
    EXPECT_EQ(text("AmountBefore"), QStringLiteral("上期：无"));
    window->setCustomDays(d(2026, 3, 1), d(2026, 3, 31));  // a month without sales
    EXPECT_EQ(figures(), (QStringList{"0", "0", "0", "0", "0"}));
    // Against the 31 days before: 31 January and all of February.
    EXPECT_EQ(text("AmountBefore"), QStringLiteral("上期：14.6"));
}

TEST_F(AnalysisWindowTest, TheChartsHoldTheFiguresNumbers) {
    // 本月: one column a day, January's days as the line.
    QBarSet* days = onlySet(AnalysisWindow::Trend);
    ASSERT_NE(days, nullptr);
    const QList<qreal> feb = values(days);
    ASSERT_EQ(feb.size(), 28);
    EXPECT_DOUBLE_EQ(feb[0], 2.5);
    EXPECT_DOUBLE_EQ(feb[27], 0.1);
    double sum = 0;
    for (qreal v : feb) sum += v;
    EXPECT_DOUBLE_EQ(sum, 2.6);
    // 28 columns: a label at every third day, beneath its column.
    EXPECT_EQ(
        categories(AnalysisWindow::Trend),
        (QStringList{"2/1", "2/4", "2/7", "2/10", "2/13", "2/16", "2/19", "2/22", "2/25", "2/28"}));
    QLineSeries* before = nullptr;
    for (QAbstractSeries* s : window->chart(AnalysisWindow::Trend)->series())
        if (auto* l = qobject_cast<QLineSeries*>(s)) before = l;
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->count(), 28);
    EXPECT_DOUBLE_EQ(before->at(0).y(), 1.75);  // 1 January
    EXPECT_DOUBLE_EQ(before->at(27).y(), 0);

    // Goods by 销售额 and 销售数量 and customers, the first at the top.
    window->setPeriod(PeriodKind::All);
    EXPECT_EQ(categories(AnalysisWindow::TopGoodsAmount),
              (QStringList{"B002 橡皮", "A001 铅笔", "A001 钢笔"}));
    EXPECT_EQ(values(onlySet(AnalysisWindow::TopGoodsAmount)), (QList<qreal>{2.5, 5.35, 12}));
    EXPECT_EQ(categories(AnalysisWindow::TopGoodsQuantity),
              (QStringList{"A001 钢笔", "A001 铅笔", "B002 橡皮"}));
    EXPECT_EQ(values(onlySet(AnalysisWindow::TopGoodsQuantity)), (QList<qreal>{1, 3, 6}));
    EXPECT_EQ(categories(AnalysisWindow::TopCustomers),
              (QStringList{"王五", "李四", "（未填写）", "张三"}));
    EXPECT_EQ(values(onlySet(AnalysisWindow::TopCustomers)), (QList<qreal>{0.1, 1.75, 2.5, 15.5}));
    EXPECT_EQ(values(onlySet(AnalysisWindow::TopProfit)), (QList<qreal>{-1.5, 0, 0, 2, 5}));

    // Longer than 62 days: one column a month, the year before as the line.
    window->setToday(d(2026, 12, 31));
    window->setPeriod(PeriodKind::Year);
    const QList<qreal> months = values(onlySet(AnalysisWindow::Trend));
    ASSERT_EQ(months.size(), 12);
    EXPECT_DOUBLE_EQ(months[0], 13.75);
    EXPECT_DOUBLE_EQ(months[1], 2.6);
    EXPECT_EQ(categories(AnalysisWindow::Trend).value(1), QStringLiteral("2026-02"));
    for (QAbstractSeries* s : window->chart(AnalysisWindow::Trend)->series())
        if (auto* l = qobject_cast<QLineSeries*>(s)) {
            ASSERT_EQ(l->count(), 12);
            EXPECT_DOUBLE_EQ(l->at(11).y(), 3.5);  // December 2025
        }
    EXPECT_EQ(categories(AnalysisWindow::Trend).size(), 12);  // a year: every month

    // Four years of months: a label at each half year, none cut to "⋮".
    window->setCustomDays(d(2023, 1, 1), d(2026, 12, 31));
    ASSERT_EQ(values(onlySet(AnalysisWindow::Trend)).size(), 48);
    EXPECT_EQ(categories(AnalysisWindow::Trend),
              (QStringList{"2023-01", "2023-07", "2024-01", "2024-07", "2025-01", "2025-07",
                           "2026-01", "2026-07"}));
    auto* axis = qobject_cast<QCategoryAxis*>(
        window->chart(AnalysisWindow::Trend)->axes(Qt::Horizontal).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->endValue(QStringLiteral("2023-07")), 6);  // beneath July's column
    EXPECT_EQ(axis->min(), -0.5);
    EXPECT_EQ(axis->max(), 47.5);
}

TEST_F(AnalysisWindowTest, ARankingTooWideForItsChartKeepsTheCodeAndShortensTheName) {
    store.insertGoods(QStringLiteral("6901234567890"),
                      QStringLiteral("特别长的商品名称用来看看标签是否被截断的情形"), 1, 1,
                      {{QStringLiteral("销售利润"), 100.0}});
    window->refresh();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Past the size it opens at on a small screen: a third of it for the chart.
    window->resize(1200, 760);
    QTest::qWait(50);
    const QStringList labels = categories(AnalysisWindow::TopProfit);
    ASSERT_FALSE(labels.isEmpty());
    const QString top = labels.last();  // the most profitable stands at the top
    EXPECT_TRUE(top.startsWith(QStringLiteral("6901234567890 特别"))) << top.toStdString();
    EXPECT_TRUE(top.endsWith(QStringLiteral("…"))) << top.toStdString();
    // Wide enough: the whole label.
    window->resize(3600, 760);
    QTest::qWait(50);
    EXPECT_EQ(categories(AnalysisWindow::TopProfit).last(),
              QStringLiteral("6901234567890 特别长的商品名称用来看看标签是否被截断的情形"));
}

// Each bar of a ranking leaves room at its end for its value, in the plot
// as laid out, also for a long amount and after the window shrinks.
TEST_F(AnalysisWindowTest, EachBarsValueHasRoomBesideItsBar) {
    store.insertGoods(QStringLiteral("Z9"), QStringLiteral("大件"), 1, 1,
                      {{QStringLiteral("销售利润"), 1234567.8912}});
    salesfixture::addSale(store, QStringLiteral("2026/2/27 10:00:00"), QStringLiteral("Z9"),
                          QStringLiteral("大件"), QStringLiteral("张三"), 3.0, 2345678.1234);
    window->refresh();
    window->resize(1200, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const QSize size : {QSize(1200, 760), QSize(760, 560)}) {
        window->resize(size);
        QTest::qWait(50);
        for (const auto which : {AnalysisWindow::TopGoodsAmount, AnalysisWindow::TopGoodsQuantity,
                                 AnalysisWindow::TopCustomers, AnalysisWindow::TopProfit}) {
            SCOPED_TRACE(int(which));
            QChart* chart = window->chart(which);
            auto* axis = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).value(0));
            const QBarSet* set = onlySet(which);
            ASSERT_NE(axis, nullptr);
            ASSERT_NE(set, nullptr);
            const double plot = chart->plotArea().width();
            const QFontMetricsF metrics(set->labelFont());
            for (int i = 0; i < set->count(); ++i) {
                const double end = set->at(i) / axis->max() * plot;
                const double label =
                    metrics.horizontalAdvance(QString::number(set->at(i), 'g', 15));
                EXPECT_LE(end + label, plot) << set->at(i) << " at " << size.width();
            }
            // Nor do the ticks' labels run into each other.
            const QFontMetricsF tickMetrics(axis->labelsFont());
            const double widest = tickMetrics.horizontalAdvance(
                QString::asprintf(axis->labelFormat().toLatin1(), axis->max()));
            EXPECT_GE(plot / (axis->tickCount() - 1), widest) << size.width();
        }
    }
}

// Runs lantong-cli and reads its CSV back with Python's own reader.
QList<QStringList> cliCsv(const QStringList& arguments) {
    QProcess cli;
    cli.start(qEnvironmentVariable("LANTONG_BIN") + QStringLiteral("/lantong-cli"), arguments);
    EXPECT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys,io\n"
                                 "for row in csv.reader(io.TextIOWrapper(sys.stdin.buffer, "
                                 "encoding='utf-8', newline='')):\n"
                                 "    sys.stdout.buffer.write(('\\x1f'.join(row) + "
                                 "'\\x1e').encode('utf-8'))\n")});
    python.waitForStarted();
    python.write(cli.readAllStandardOutput());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(60000));
    QList<QStringList> rows;
    for (const QString& row :
         QString::fromUtf8(python.readAllStandardOutput()).split(u'\x1e', Qt::SkipEmptyParts))
        rows << row.split(u'\x1f');
    return rows;
}

TEST_F(AnalysisWindowTest, TheSummaryCommandGivesTheWindowsFigures) {
    window->setCustomDays(d(2026, 1, 1), d(2026, 2, 28));
    const auto rows = cliCsv({QStringLiteral("--db"), store.dbPath(), QStringLiteral("summary"),
                              QStringLiteral("--from"), QStringLiteral("2026-01-01"),
                              QStringLiteral("--to"), QStringLiteral("2026-02-28")});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"期间", "开始日期", "结束日期", "销售额", "销售数量",
                                    "销售笔数", "平均每笔", "客户数", "日期无法识别"}));
    EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"本期", "2026-01-01", "2026-02-28"}));
    EXPECT_EQ(rows[1].mid(3, 5), figures());
    EXPECT_EQ(rows[1][8], QStringLiteral("3"));
    EXPECT_EQ(rows[2].mid(0, 4), (QStringList{"上期", "2025-11-03", "2025-12-31", "3.5"}));
    EXPECT_EQ(QStringLiteral("上期：") + rows[2][3], text("AmountBefore"));

    // By goods: the same goods and amounts as the chart, a name with a comma intact.
    store.insert(QStringLiteral("表3"), {{QStringLiteral("销售日期"), QStringLiteral("2026/2/2")},
                                         {QStringLiteral("商品编码"), QStringLiteral("Z9")},
                                         {QStringLiteral("商品名称"), QStringLiteral("纸,\"大\"")},
                                         {QStringLiteral("销售数量"), 1.0},
                                         {QStringLiteral("销售金额"), 1.0}});
    window->refresh();
    window->setPeriod(PeriodKind::All);
    const auto goods = cliCsv({QStringLiteral("--db"), store.dbPath(), QStringLiteral("summary"),
                               QStringLiteral("--by"), QStringLiteral("goods")});
    ASSERT_EQ(goods.size(), 5);
    QStringList labels;
    for (int i = 1; i < goods.size(); ++i) labels.prepend(goods[i][0] + u' ' + goods[i][1]);
    EXPECT_EQ(labels, categories(AnalysisWindow::TopGoodsAmount));
    EXPECT_EQ(goods[4], (QStringList{"Z9", "纸,\"大\"", "1", "1", "1"}));
}

TEST_F(AnalysisWindowTest, StockListsAreSortableRememberTheirSettingsAndLeadToTheRecord) {
    analysis::GoodsListModel* warnings = window->stockWarnings();
    ASSERT_EQ(warnings->rowCount(), 3);  // sorted by stock, lowest first
    EXPECT_EQ(warnings->index(0, analysis::GoodsListModel::Name).data().toString() +
                  warnings->index(1, analysis::GoodsListModel::Name).data().toString(),
              QStringLiteral("尺子胶水"));
    EXPECT_EQ(warnings->index(2, analysis::GoodsListModel::Name).data(), QStringLiteral("橡皮"));
    EXPECT_EQ(warnings->index(2, analysis::GoodsListModel::LastSale).data(),
              QStringLiteral("2026-02-01"));
    EXPECT_EQ(warnings->headerData(analysis::GoodsListModel::Supplier, Qt::Horizontal),
              QStringLiteral("供货单位"));
    EXPECT_EQ(warnings->headerData(analysis::GoodsListModel::Phone, Qt::Horizontal),
              QStringLiteral("联系电话"));
    EXPECT_EQ(warnings->index(0, analysis::GoodsListModel::LastSale).data(),
              QStringLiteral("从未销售"));

    auto* view = control<QTableView>(window, "StockWarnings");
    view->sortByColumn(analysis::GoodsListModel::Code, Qt::DescendingOrder);
    EXPECT_EQ(warnings->index(0, analysis::GoodsListModel::Code).data(), QStringLiteral("D004"));

    // A double click asks for that goods record by its key.
    QSignalSpy asked(window.get(), &AnalysisWindow::goodsRecordRequested);
    emit view->doubleClicked(warnings->index(0, 1));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toLongLong(), keys.glue);

    // Slow movers: stock and no sale in the last N days; N and the threshold
    // are remembered for the next window.
    window->setSlowDays(28);
    window->setToday(d(2026, 3, 1));
    EXPECT_EQ(window->slowMovers()->rowCount(), 2);
    window->setStockThreshold(2);
    EXPECT_EQ(warnings->rowCount(), 2);
    AnalysisWindow again;
    again.refresh();
    EXPECT_EQ(control<QDoubleSpinBox>(&again, "StockThreshold")->value(), 2.0);
    EXPECT_EQ(control<QSpinBox>(&again, "SlowDays")->value(), 28);
    EXPECT_EQ(again.stockWarnings()->rowCount(), 2);
}

TEST_F(AnalysisWindowTest, TheWindowReadsTheLedgerAgainOnlyWhenItChanged) {
    store.insert(QStringLiteral("表3"),
                 {{QStringLiteral("销售日期"), QStringLiteral("2026/2/28 15:18:15")},
                  {QStringLiteral("商品编码"), QStringLiteral("A001")},
                  {QStringLiteral("商品名称"), QStringLiteral("铅笔")},
                  {QStringLiteral("客户姓名"), QStringLiteral("赵六")},
                  {QStringLiteral("销售数量"), 4.0},
                  {QStringLiteral("销售金额"), 10.0}});
    window->refresh();
    EXPECT_EQ(figures(), (QStringList{"12.6", "10", "4", "3.15", "3"}));
    const std::size_t bytes = window->ledger().bytes();
    window->refresh();  // nothing changed: the same reading kept
    EXPECT_EQ(window->ledger().bytes(), bytes);
    EXPECT_EQ(figures(), (QStringList{"12.6", "10", "4", "3.15", "3"}));
}

// Opening 经营分析 on a large ledger took seconds with no wait cursor: the
// reading runs as the other windows' long commands do, with the wait
// cursor and, after a second, the progress dialog with 取消.
TEST_F(AnalysisWindowTest, ReadingTheLedgerShowsTheWaitCursor) {
    listui::BusyCursor::clearShown();
    window->refresh(true);
    EXPECT_TRUE(listui::BusyCursor::shownFor().contains(QStringLiteral("经营分析")));
    EXPECT_EQ(figures(), (QStringList{"2.6", "6", "3", "0.87", "2"}));
    listui::BusyCursor::clearShown();
    window->refresh();  // nothing changed: nothing read, no wait
    EXPECT_TRUE(listui::BusyCursor::shownFor().isEmpty());
}

// The ledger is read in two halves at once; when the reading fails midway
// (a damaged page), the window shows neither a half-read ledger nor the
// figures of the reading before, and says why in Chinese.
TEST_F(AnalysisWindowTest, AReadingThatFailsMidwayShowsNoFiguresAndSaysWhy) {
    store.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO 表3 (ID, 销售日期, 商品编码, 商品名称, 客户姓名, 销售数量, 销售金额) "
        "SELECT k, '2026/2/10 9:00:00', 'X' || k, hex(randomblob(400)), '钱七', 1, 1 FROM "
        "(SELECT i + 1000 AS k FROM n UNION ALL SELECT i + 100000 FROM n)"));
    window->refresh(true);
    messages.expectNone();
    EXPECT_EQ(figures(), (QStringList{"402.6", "406", "403", "1", "3"}));

    store.damageAPageFourFifthsIn();
    listui::guard(window.get(), [&] { window->refresh(true); });
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.requests[0].text.contains(QStringLiteral("已经损坏，请从备份恢复")))
        << messages.requests[0].text.toStdString();
    messages.requests.clear();
    EXPECT_EQ(figures(), (QStringList{"", "", "", "", ""}));
    EXPECT_EQ(text("AmountBefore"), QString());
    EXPECT_EQ(text("ProfitValue"), QString());
    EXPECT_EQ(values(onlySet(AnalysisWindow::TopGoodsAmount)), QList<qreal>{});
    EXPECT_EQ(window->stockWarnings()->rowCount(), 0);
}

TEST_F(AnalysisWindowTest, TheImageAndThePrintedPageHoldTheCharts) {
    window->resize(1200, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString png = QDir(store.dir()).filePath(QStringLiteral("图表.png"));
    ASSERT_TRUE(window->exportImageTo(png));
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 600);
    messages.expectNone();

    // A folder that is not there: the message, and no file.
    const QString nowhere = QDir(store.dir()).filePath(QStringLiteral("无此目录/图表.png"));
    EXPECT_FALSE(window->exportImageTo(nowhere));
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_TRUE(messages.requests[0].text.startsWith(QStringLiteral("图片保存失败")));
    EXPECT_FALSE(QFile::exists(nowhere));
    messages.requests.clear();

    // "打印" opens the program's own preview; from there the report is A4
    // landscape pages of vector text: the company header, the figures, the
    // rankings, then the stock lists, which a picture of the window never held.
    store.insert(QStringLiteral("表2"), {{QStringLiteral("公司名称"), QStringLiteral("岚桐商行")},
                                         {QStringLiteral("公司地址"), QStringLiteral("杭州市西湖区")},
                                         {QStringLiteral("联系电话"), QStringLiteral("0571-1234")}});
    const QString pdf = QDir(store.dir()).filePath(QStringLiteral("sheet.pdf"));
    QString previewTitle;
    int previewPages = 0;
    bool written = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<reports::PreviewWindow*>(QApplication::activeModalWidget());
        if (!preview) return;
        poll.stop();
        previewTitle = preview->windowTitle();
        previewPages =
            preview->findChild<QSpinBox*>() ? preview->findChild<QSpinBox*>()->maximum() : -1;
        written = preview->exportPdfTo(pdf);
        preview->close();
    });
    poll.start();
    window->printSheet();
    EXPECT_EQ(previewTitle, QStringLiteral("打印预览 - 经营分析"));
    EXPECT_EQ(previewPages, 2);
    ASSERT_TRUE(written);
    messages.expectNone();
    // A copy for the documentation when asked for.
    if (const QString keep = qEnvironmentVariable("LANTONG_KEEP_ANALYSIS_PDF"); !keep.isEmpty())
        QFile::copy(pdf, keep);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString pdfInfo = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))))
        << pdfInfo.toStdString();
    EXPECT_TRUE(pdfInfo.contains(QStringLiteral("842 x 595 pts (A4)"))) << pdfInfo.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    // The PDF's fonts may name 至 by its Kangxi radical twin.
    const QString printed =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(printed.contains(QStringLiteral("经营分析"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("2026-02-01 至 2026-02-28")))
        << printed.toStdString();
    for (const char* expected :
         {"岚桐商行", "杭州市西湖区", "0571-1234", "销售额", "2.6", "上期", "+48.57%", "商品销售额前10名",
          "B002 橡皮", "库存预警（库存数量不高于 5，共 3 种）", "滞销商品", "供货单位", "第 2 页，共 2 页"})
        EXPECT_TRUE(printed.contains(
            QString::fromUtf8(expected).normalized(QString::NormalizationForm_KC)))
            << expected << "\n" << printed.toStdString();
    // Vector text, not a picture of the window.
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_TRUE(images.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(images.readAllStandardOutput()).count(u'\n'), 2);  // the header only
}


// "今天" stayed the day the window was first opened: a window left open past
// midnight counted 今天, 本周, 本月 and 滞销 from yesterday.
TEST_F(AnalysisWindowTest, TodayIsTakenAgainWhenShownWhenAPeriodIsChosenAndAtMidnight) {
    QDate clock = d(2026, 2, 27);
    window->setClock([&] { return clock; });
    window->setPeriod(PeriodKind::Today);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->days(), (books::DayRange{d(2026, 2, 27), d(2026, 2, 27)}));
    EXPECT_EQ(figures().value(0), QStringLiteral("0"));
    auto* midnight = window->findChild<QTimer*>(QStringLiteral("MidnightTimer"));
    ASSERT_NE(midnight, nullptr);
    EXPECT_TRUE(midnight->isActive());
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(midnight->remainingTime(),
              now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0))) + 1000);

    const struct {
        const char* how;
        std::function<void()> act;
    } ways[] = {
        {"midnight while shown", [&] { QMetaObject::invokeMethod(midnight, "timeout"); }},
        {"choosing a period", [&] { window->setPeriod(PeriodKind::Today); }},
        {"shown again",
         [&] {
             window->hide();
             EXPECT_FALSE(midnight->isActive());
             window->show();
             EXPECT_TRUE(midnight->isActive());
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        clock = clock.addDays(1);
        way.act();
        EXPECT_EQ(window->today(), clock);
        EXPECT_EQ(window->days(), (books::DayRange{clock, clock}));
    }
    // 28 February's sale is 今天's on the 28th, and the day after it is not.
    EXPECT_EQ(window->today(), d(2026, 3, 2));
    clock = d(2026, 2, 28);
    window->setPeriod(PeriodKind::Today);
    EXPECT_EQ(figures().value(0), QStringLiteral("0.1"));
    EXPECT_EQ(text("DaysLabel").contains(QStringLiteral("2026-02-28")), true);
    // The slow movers count from the new day too.
    window->setSlowDays(28);
    EXPECT_EQ(window->slowMovers()->rowCount(), 1);
    clock = d(2026, 3, 1);
    window->setPeriod(PeriodKind::Month);
    EXPECT_EQ(window->slowMovers()->rowCount(), 2);
}

// At 1024×768 the window opened 1200×760 at x = −88: 打印 and the first card
// were off the screen.
TEST_F(AnalysisWindowTest, TheWindowFitsTheScreenItOpensOn) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_GE(frame.left(), area.left());
    EXPECT_GE(frame.top(), area.top());
    const QSize least = window->minimumSizeHint();
    if (least.width() <= area.width()) EXPECT_LE(frame.right(), area.right());
    if (least.height() + 32 <= area.height()) EXPECT_LE(frame.bottom(), area.bottom());
    // Centred where it fits.
    if (frame.width() < area.width())
        EXPECT_NEAR(frame.center().x(), area.center().x(), 2);
}

// A mistyped year (2206) made 14,161 monthly columns and an empty chart:
// such a sale counts under 日期无法识别, and a span of many years is charted
// by year.
TEST_F(AnalysisWindowTest, AMistypedYearIsUndatedAndLongSpansAreChartedByYear) {
    salesfixture::addSale(store, QStringLiteral("2206/3/14 10:00:00"), QStringLiteral("A001"),
                          QStringLiteral("铅笔"), QStringLiteral("张三"), 1.0, 9.0);
    window->refresh();
    EXPECT_EQ(text("UndatedLabel"), QStringLiteral("日期无法识别：4 条"));
    EXPECT_TRUE(control<QLabel>(window, "UndatedLabel")->toolTip().contains(QStringLiteral("2000")));
    window->setPeriod(PeriodKind::All);
    EXPECT_EQ(window->days(), (books::DayRange{d(2025, 12, 31), d(2026, 2, 28)}));
    EXPECT_EQ(control<QDateEdit>(window, "FromDate")->date(), d(2025, 12, 31));
    EXPECT_EQ(values(onlySet(AnalysisWindow::Trend)).size(), 60);

    salesfixture::addSale(store, QStringLiteral("2001/6/1 10:00:00"), QStringLiteral("A001"),
                          QStringLiteral("铅笔"), QStringLiteral("张三"), 1.0, 4.0);
    window->refresh();
    EXPECT_EQ(window->days(), (books::DayRange{d(2001, 6, 1), d(2026, 2, 28)}));
    const QList<qreal> years = values(onlySet(AnalysisWindow::Trend));
    ASSERT_EQ(years.size(), 26);
    EXPECT_DOUBLE_EQ(years[0], 4);
    EXPECT_DOUBLE_EQ(years[24], 3.5);
    EXPECT_DOUBLE_EQ(years[25], 16.35);
    EXPECT_EQ(window->chart(AnalysisWindow::Trend)->title(), QStringLiteral("销售额走势（按年）"));
    const QStringList labels = categories(AnalysisWindow::Trend);
    EXPECT_LE(labels.size(), 12);
    EXPECT_EQ(labels.value(0), QStringLiteral("2001"));
    // No span before 全部: no line and no 上期 in the legend.
    for (QAbstractSeries* series : window->chart(AnalysisWindow::Trend)->series())
        EXPECT_EQ(qobject_cast<QLineSeries*>(series), nullptr);
}

}  // namespace

// Each figure's card holds its title, the figure, the figure before and the
// change in %: none runs into another or is cut short, from the window's
// least width to a wide one, with a shop's large figures.
TEST_F(AnalysisWindowTest, TheFigureCardsTextsNeverOverlap) {
    for (int i = 0; i < 3; ++i) {
        salesfixture::addSale(store, QStringLiteral("2026/2/%1 10:00:00").arg(10 + i),
                              QStringLiteral("Z9"), QStringLiteral("大件"),
                              QStringLiteral("客户%1").arg(i), 123456.0, 12345678.1234);
        salesfixture::addSale(store, QStringLiteral("2026/1/%1 10:00:00").arg(10 + i),
                              QStringLiteral("Z9"), QStringLiteral("大件"),
                              QStringLiteral("客户%1").arg(i), 123457.0, 12345677.1234);
    }
    window->refresh();
    ASSERT_EQ(text("AmountBefore"), QStringLiteral("上期：37037033.12"));
    ASSERT_EQ(text("AverageChange"), QStringLiteral("-33.33%"));
    window->resize(1200, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A window as narrow as the one that showed the fault is allowed.
    EXPECT_LE(window->minimumSizeHint().width(), 900);
    for (const int width : {window->minimumSizeHint().width(), 900, 1600}) {
        window->resize(width, 760);
        QTest::qWait(20);
        ASSERT_EQ(window->width(), width);
        for (const char* figure : {"Amount", "Quantity", "Sales", "Average", "Customers"}) {
            SCOPED_TRACE(std::string(figure) + " at " + std::to_string(width));
            std::vector<QLabel*> labels;
            for (const char* part : {"Title", "Value", "Before", "Change"})
                labels.push_back(control<QLabel>(window, (std::string(figure) + part).c_str()));
            const QRect card = labels[0]->parentWidget()->contentsRect();
            for (std::size_t a = 0; a < labels.size(); ++a) {
                const QLabel* l = labels[a];
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
                EXPECT_TRUE(card.contains(l->geometry())) << l->objectName().toStdString();
                for (std::size_t b = a + 1; b < labels.size(); ++b)
                    EXPECT_FALSE(l->geometry().intersects(labels[b]->geometry()))
                        << l->objectName().toStdString() << " and "
                        << labels[b]->objectName().toStdString();
            }
        }
    }
}

namespace {

// Every list of the window as one workbook through the workbook writer:
// the rankings in full (not the ten the charts show), 库存预警 and 滞销.
TEST_F(AnalysisWindowTest, EveryListIsExportedAsAWorkbook) {
    window->setPeriod(PeriodKind::All);
    const QString path = QDir(store.dir()).filePath(QStringLiteral("清单.xlsx"));
    ASSERT_TRUE(window->exportListsTo(path));
    messages.expectNone();
    const QList<WorkbookSheet> sheets = readWorkbook(path);
    QStringList names;
    for (const auto& s : sheets) names << s.name;
    ASSERT_EQ(names, (QStringList{"商品销售排行", "客户销售排行", "商品利润排行", "库存预警", "滞销商品"}));
    EXPECT_EQ(sheets[0].rows.size(), 4);  // the header and the three goods
    EXPECT_EQ(sheets[0].rows[1], (QList<QVariant>{"A001", "钢笔", 12.0, 1.0, 1.0}));
    EXPECT_EQ(sheets[1].rows.size(), 5);
    EXPECT_EQ(sheets[1].rows[1], (QList<QVariant>{"张三", 15.5, 3.0, 2.0}));
    EXPECT_EQ(sheets[2].rows.size(), 6);
    EXPECT_EQ(sheets[3].rows.size(), 4);
    EXPECT_EQ(sheets[3].rows[0].value(5), QVariant(QStringLiteral("供货单位")));
    EXPECT_EQ(sheets[3].rows[1].value(1), QVariant(QStringLiteral("尺子")));
    EXPECT_EQ(sheets[3].rows[1].value(2), QVariant(0.0));
    // A folder that is not there: the message, no file, no success.
    const QString nowhere = QDir(store.dir()).filePath(QStringLiteral("无此目录/清单.xlsx"));
    EXPECT_FALSE(window->exportListsTo(nowhere));
    ASSERT_EQ(messages.requests.size(), 1);
    EXPECT_FALSE(QFile::exists(nowhere));
    messages.requests.clear();
}

}  // namespace
