/*
 * Shows sales figures, trend and rankings for a chosen period, and turns them into an image, a
 * workbook or a printed report. refresh() reopens the current connection and reads a
 * books::SalesLedger off the UI thread. showPeriod() then derives the period and the one before it
 * from m_kind, m_today and the date fields, and fills the figure cards (showFigures) and the
 * charts (showCharts). showLists() fills the stock-warning and slow-mover models from that same
 * ledger. m_ledger is shared by all of these and by both list models, so it is replaced only after
 * the models are emptied. m_today comes from m_clock and is renewed on showing, on each reread and
 * by a single-shot midnight timer.
 */
#include "AnalysisWindow.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <span>

#include "ActivationTracker.h"
#include "AnalysisReport.h"
#include "Busy.h"
#include "ConnectionWork.h"
#include "Dataset.h"
#include "FileChoice.h"
#include "GoodsListModel.h"
#include "GridLook.h"
#include "ListFrame.h"
#include "Messages.h"
#include "NumberText.h"
#include "PanelWidgets.h"
#include "Pictures.h"
#include "PreviewWindow.h"
#include "ReportDocument.h"
#include "ReportTotals.h"
#include "SalesSummary.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"
#include "WorkbookExport.h"

namespace analysis {

using books::PeriodKind;

namespace {

// The number of entries each ranking chart and each printed ranking holds.
constexpr std::size_t kTop = 10;
constexpr int kMostDayColumns = 62;    // longer periods are charted by month
constexpr int kMostMonthColumns = 60;  // and longer ones still by year
constexpr int kMostLabels = 12;        // below the trend's columns, unrotated

enum class Bucket { Day, Month, Year };

// The trend's column for the span it shows: a day, a month or a year.
Bucket bucketFor(const books::DayRange& days) {
    // Example: a 62-day period is charted by day, a 63-day one by month.
    if (days.days() <= kMostDayColumns) return Bucket::Day;
    // Calendar months touched, both ends included. Example: 2024-11-20 to 2025-01-05 gives 12 + 1
    // − 11 + 1 = 3. 2020-01 to 2025-03 gives 63, over 60, so its columns are years.
    const int months =
        (days.to.year() - days.from.year()) * 12 + days.to.month() - days.from.month() + 1;
    return months <= kMostMonthColumns ? Bucket::Month : Bucket::Year;
}

// Every how many columns a label stands when there are more than
// kMostLabels: for months a step that keeps to the calendar (quarters, half
// years, years).
int labelStep(int columns, Bucket bucket) {
    static const int monthSteps[] = {1, 2, 3, 6, 12, 24, 60, 120};
    static const int daySteps[] = {1, 2, 3, 5, 7, 14};
    static const int yearSteps[] = {1, 2, 5, 10, 20, 50, 100};
    const std::span<const int> steps = bucket == Bucket::Month ? std::span<const int>(monthSteps)
                                       : bucket == Bucket::Day ? std::span<const int>(daySteps)
                                                               : std::span<const int>(yearSteps);
    // The first step that leaves ceil(columns / step) labels at or under 12 is chosen. Examples:
    // 40 daily columns give 40, 20 and 14 labels, then 8 at step 5. 60 monthly columns stop at
    // step 6 with 10 labels.
    for (int step : steps)
        if ((columns + step - 1) / step <= kMostLabels) return step;
    // When no listed step suffices, the largest one is used and more than 12 labels appear.
    return steps.back();
}

// The path is resolved against the current directory at each call, so both remembered values
// follow whichever directory is current then.
QSettings settings() {
    // Beside data.mdb, like the ledger it is about.
    return QSettings(QDir::current().filePath(QStringLiteral("lantong-analysis.ini")),
                     QSettings::IniFormat);
}

QFont songFont(int pixels, bool bold = false) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Gives "无" for an invalid range, a single day on its own, or both ends joined by 至.
QString rangeText(const books::DayRange& r) {
    if (!r.isValid()) return QStringLiteral("无");
    if (r.from == r.to) return books::dayText(r.from);
    return books::dayText(r.from) + QStringLiteral(" 至 ") + books::dayText(r.to);
}

// A chart view with the program's fonts, no animation (figures must be
// final at once), and the legend only where two series are compared.
QChartView* newChartView(const QString& name, const QString& title, QWidget* parent) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(songFont(14, true));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setFont(songFont(12));
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(200, 160);
    return view;
}

void clearChart(QChart* chart) {
    // removeAllSeries deletes the series, but removeAxis only detaches an axis. Each axis is
    // therefore deleted here, or every redraw would leak the old ones.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

void setValueRange(QValueAxis* axis, double top) {
    // A zero or negative top, as with no sales, still gets a 0–5 axis rather than an empty range.
    axis->setRange(0, top > 0 ? top : 5);
    axis->applyNiceNumbers();
    // Whole numbers unless the ticks fall between them, so no two ticks read alike.
    const double step = (axis->max() - axis->min()) / std::max(axis->tickCount() - 1, 1);
    // The decimals needed to tell ticks apart: a step of 0.2 gives ceil(0.699) = 1, and 0.05 gives
    // ceil(1.301) = 2. The 1e-9 keeps an exact 0.1 at 1 decimal instead of 2 through floating
    // error.
    const int decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(std::clamp(decimals, 0, 4)));
}

QValueAxis* valueAxis(double most) {
    auto* axis = new QValueAxis;
    axis->setLabelsFont(songFont(11));
    // Room above the highest column.
    setValueRange(axis, most * 1.3);
    return axis;
}

// Room to the right of each bar of a ranking for its value label: where
// the plot has none, Qt Charts draws the label over the bar's end. The
// names take at most 40% of the chart's width (see fitLabels()).
void fitValueRoom(QChart* chart, double width) {
    QValueAxis* amounts = nullptr;
    for (QAbstractAxis* a : chart->axes(Qt::Horizontal))
        if ((amounts = qobject_cast<QValueAxis*>(a))) break;
    const auto series = chart->series();
    auto* bars = series.isEmpty() ? nullptr : qobject_cast<QHorizontalBarSeries*>(series[0]);
    // Only a one-set horizontal bar chart with a value axis is fitted, and only at a known width.
    // Otherwise the range stays as valueAxis() set it.
    if (!amounts || !bars || bars->count() != 1 || width <= 0) return;
    const QBarSet* set = bars->barSets()[0];
    const QFontMetricsF metrics(set->labelFont());
    // The plot width is estimated as the 60% the names leave, less 40 pixels, but never under 80.
    const double plot = std::max(width * 0.6 - 40, 80.0);
    double top = 0;
    for (int i = 0; i < set->count(); ++i) {
        const double value = set->at(i);
        // Zero and negative values need no label room at their end.
        if (value <= 0) continue;
        const double label = metrics.horizontalAdvance(QString::number(value, 'g', 15)) + 16;
        // Picks the top so the bar ends where its label still fits: value / top = (plot − label) /
        // plot. Example: plot 200 and label 50 give top = 1.33 × value. A label of 80% of the plot
        // or more would push top towards infinity, so such a bar is held to a fifth of the axis.
        top = std::max(top, label < plot * 0.8 ? value * plot / (plot - label) : value * 5);
    }
    // Set once so that the label format and the maximum used in the width measurement below are
    // current.
    setValueRange(amounts, top);
    // As many ticks as their labels have room for side by side.
    const QFontMetricsF tickMetrics(amounts->labelsFont());
    const double tickLabel = tickMetrics.horizontalAdvance(QString::asprintf(
                                 amounts->labelFormat().toLatin1(), amounts->max())) +
                             12;
    // Example: a 260-pixel plot with 70-pixel tick labels gives int(3.7) = 3 ticks, kept between 2
    // and 5.
    amounts->setTickCount(std::clamp(int(plot / tickLabel), 2, 5));
    // Applied again, because the nice range and the decimals depend on the tick count just set.
    setValueRange(amounts, top);
}

// Horizontal bars, the first entry at the top.
constexpr char kFullLabels[] = "fullLabels";

// The labels of a ranking as wide as its chart lets them be: the chart
// gives the axis at most 40% of its width and cuts what is wider at its
// left edge. A goods keeps its code whole and its name shortened ("…").
void fitLabels(QChart* chart, double width) {
    QBarCategoryAxis* names = nullptr;
    for (QAbstractAxis* a : chart->axes(Qt::Vertical))
        if ((names = qobject_cast<QBarCategoryAxis*>(a))) break;
    // Each refit starts from the untruncated labels stored under kFullLabels, not from an earlier
    // shortened text.
    const QStringList full = chart->property(kFullLabels).toStringList();
    if (full.isEmpty() || width <= 0) return;
    const QFontMetricsF metrics(songFont(11));
    // The pixels the labels may use: 40% of the chart, less 14.
    const double room = width * 0.4 - 14;
    QStringList fitted;
    for (const QString& label : full) {
        QString shown = label;
        if (metrics.horizontalAdvance(label) > room) {
            const qsizetype blank = label.indexOf(u' ');
            // A space after the first character marks a goods label: the code and its space are
            // kept whole.
            const QString code = blank > 0 ? label.left(blank + 1) : QString();
            const double left = room - metrics.horizontalAdvance(code);
            // Example: "A01 long name" keeps "A01 " and shortens only the name. If less than the
            // width of "中…" is left, the whole label is elided instead.
            shown = left > metrics.horizontalAdvance(QStringLiteral("中…"))
                        ? code + metrics.elidedText(label.mid(code.size()), Qt::ElideRight, left)
                        : metrics.elidedText(label, Qt::ElideRight, room);
        }
        // The axis holds each label once.
        while (fitted.contains(shown)) shown += QChar(0x200B);
        fitted << shown;
    }
    // Only a changed list is set, so resizes that alter no label leave the axis as it is.
    if (names && names->categories() != fitted) names->setCategories(fitted);
}

void showRanking(QChart* chart, const QString& setName, const QStringList& labels,
                 const QList<qreal>& values) {
    // values must hold at least as many entries as labels.
    clearChart(chart);
    auto* set = new QBarSet(setName);
    set->setLabelColor(Qt::black);  // the label stands beside the bar, on white
    auto* series = new QHorizontalBarSeries;
    QStringList categories;
    double most = 0;
    // Walked backwards, because a horizontal bar series draws its first category at the bottom.
    for (qsizetype i = labels.size() - 1; i >= 0; --i) {
        *set << values[i];
        categories << labels[i];
        most = std::max(most, double(values[i]));
    }
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsPrecision(15);  // amounts in full, never in e-notation
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis;
    // With no entries, the axis still gets one placeholder category.
    names->append(categories.isEmpty() ? QStringList{QStringLiteral("（无）")} : categories);
    names->setLabelsFont(songFont(11));
    names->setTruncateLabels(false);  // a goods' code and name are what the bar is about
    // Stored in drawn order, so fitLabels' result lines up with the axis categories.
    chart->setProperty(kFullLabels, categories);
    chart->addAxis(names, Qt::AlignLeft);
    series->attachAxis(names);
    // A chart not on screen is fitted when it shows (see eventFilter()).
    const QList<QGraphicsView*> views =
        chart->scene() ? chart->scene()->views() : QList<QGraphicsView*>();
    // A width of 0 for a chart not on screen makes fitLabels and fitValueRoom return at once.
    // eventFilter fits the chart at its resize.
    const double width = !views.isEmpty() && views[0]->isVisible() ? chart->size().width() : 0;
    fitLabels(chart, width);
    QValueAxis* amounts = valueAxis(most);
    chart->addAxis(amounts, Qt::AlignBottom);
    series->attachAxis(amounts);
    fitValueRoom(chart, width);
    chart->legend()->hide();
}

// A goods with no code shows its name alone. Otherwise the label is code, space, name, and
// fitLabels relies on that space to keep the code.
QString goodsLabel(const QString& code, const QString& name) {
    return code.isEmpty() ? name : code + u' ' + name;
}

}  // namespace

AnalysisWindow::AnalysisWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("JyfxForm"));
    setWindowTitle(QStringLiteral("经营分析"));
    setWindowIcon(listui::Pictures::windowIcon());
    setFont(songFont(13));
    resize(1200, 760);
    // setClock and setToday can replace the clock. m_today is the day the period and lists were
    // computed for.
    m_clock = [] { return QDate::currentDate(); };
    m_today = m_clock();
    m_midnight = new QTimer(this);
    m_midnight->setObjectName(QStringLiteral("MidnightTimer"));
    m_midnight->setSingleShot(true);
    // Each timeout takes the new day and arms the timer again. startMidnightTimer does nothing
    // while the window is hidden.
    connect(m_midnight, &QTimer::timeout, this, [this] {
        listui::guard(this, [this] { takeToday(); });
        startMidnightTimer();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* bar = new QWidget(this);
    buildPeriodBar(bar);
    layout->addWidget(bar);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("AnalysisTabs"));
    m_overview = buildOverview();
    m_tabs->addTab(m_overview, QStringLiteral("销售概览"));

    m_warnings = new GoodsListModel(this);
    m_threshold = new QDoubleSpinBox;
    m_threshold->setObjectName(QStringLiteral("StockThreshold"));
    m_threshold->setRange(-999999999, 999999999);
    m_threshold->setDecimals(2);
    const QSettings remembered = settings();
    // Both values are restored before their valueChanged signals are connected below. Restoring
    // them therefore neither writes the file nor recomputes a list.
    m_threshold->setValue(remembered.value(QStringLiteral("stockThreshold"), 5.0).toDouble());
    m_tabs->addTab(buildList(m_warnings, m_threshold, QStringLiteral("StockWarnings")),
                   QStringLiteral("库存预警"));

    m_slow = new GoodsListModel(this);
    m_slowDays = new QSpinBox;
    m_slowDays->setObjectName(QStringLiteral("SlowDays"));
    m_slowDays->setRange(1, 36500);
    m_slowDays->setValue(remembered.value(QStringLiteral("slowDays"), 90).toInt());
    m_tabs->addTab(buildList(m_slow, m_slowDays, QStringLiteral("SlowMovers")),
                   QStringLiteral("滞销商品"));
    layout->addWidget(m_tabs, 1);

    connect(m_threshold, &QDoubleSpinBox::valueChanged, this, &AnalysisWindow::setStockThreshold);
    connect(m_slowDays, &QSpinBox::valueChanged, this, &AnalysisWindow::setSlowDays);

    // A window over the main one: Esc puts it away, as it does a dialog.
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(leave, &QShortcut::activated, this, &QWidget::close);

    // Each activation runs refresh(), which rereads only when the file or the connection's mark
    // has changed. The destructor unregisters the window.
    listui::ActivationTracker::instance().registerWindow(
        this, [this] { listui::guard(this, [this] { refresh(); }); });
}

AnalysisWindow::~AnalysisWindow() {
    listui::ActivationTracker::instance().unregisterWindow(this);
}

void AnalysisWindow::buildPeriodBar(QWidget* bar) {
    // Two rows, so that the window fits a screen 1280 pixels wide.
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* row = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    rows->addLayout(row);
    rows->addLayout(second);
    auto* caption = new QLabel(QStringLiteral("统计期间："), bar);
    caption->setFont(songFont(14, true));
    row->addWidget(caption);
    m_periodButtons = new QButtonGroup(this);
    const struct {
        PeriodKind kind;
        const char* name;
        const char* caption;
    } periods[] = {
        {PeriodKind::Today, "TodayButton", "今天"}, {PeriodKind::Week, "WeekButton", "本周"},
        {PeriodKind::Month, "MonthButton", "本月"}, {PeriodKind::Year, "YearButton", "本年"},
        {PeriodKind::All, "AllButton", "全部"},     {PeriodKind::Custom, "CustomButton", "自定义"}};
    for (const auto& p : periods) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(p.name));
        b->setText(QString::fromUtf8(p.caption));
        b->setCheckable(true);
        b->setFont(songFont(14, true));
        b->setMinimumWidth(56);
        // Each button's id is its PeriodKind, so idClicked maps straight back to a period and
        // button(int(kind)) finds the button.
        m_periodButtons->addButton(b, int(p.kind));
        row->addWidget(b);
    }
    // m_kind must already name one of the six kinds here, or button() returns null.
    m_periodButtons->button(int(m_kind))->setChecked(true);
    connect(m_periodButtons, &QButtonGroup::idClicked, this,
            [this](int id) { setPeriod(PeriodKind(id)); });

    m_from = new listui::DateField(bar);
    m_from->setObjectName(QStringLiteral("FromDate"));
    m_to = new listui::DateField(bar);
    m_to->setObjectName(QStringLiteral("ToDate"));
    for (QDateEdit* e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setDate(m_today);
        // Date edits count only in 自定义 mode. For the other kinds, showPeriod writes the computed
        // range into the fields with their signals blocked.
        connect(e, &QDateEdit::dateChanged, this, [this] {
            if (m_kind == PeriodKind::Custom) setCustomDays(m_from->date(), m_to->date());
        });
    }
    row->addWidget(m_from);
    row->addWidget(new QLabel(QStringLiteral("至"), bar));
    row->addWidget(m_to);

    row->addStretch(1);
    m_daysLabel = new QLabel(bar);
    m_daysLabel->setObjectName(QStringLiteral("DaysLabel"));
    second->addWidget(m_daysLabel, 1);
    m_undatedLabel = new QLabel(bar);
    m_undatedLabel->setObjectName(QStringLiteral("UndatedLabel"));
    m_undatedLabel->setToolTip(
        QStringLiteral("销售日期不是可识别的日期、或早于 2000 年、或晚于明年的销售记录："
                       "不计入任何期间，只在此计数"));
    second->addWidget(m_undatedLabel);

    auto* exportButton = new QPushButton(QStringLiteral("导出图片"), bar);
    exportButton->setObjectName(QStringLiteral("ExportImageButton"));
    connect(exportButton, &QPushButton::clicked, this, &AnalysisWindow::exportImage);
    row->addWidget(exportButton);
    auto* listsButton = new QPushButton(QStringLiteral("导出清单"), bar);
    listsButton->setObjectName(QStringLiteral("ExportListsButton"));
    listsButton->setToolTip(QStringLiteral(
        "把本期的商品与客户排行（全部）、商品利润排行、库存预警和滞销商品导出为一个工作簿"));
    connect(listsButton, &QPushButton::clicked, this, &AnalysisWindow::exportLists);
    second->addWidget(listsButton);  // the first row is as wide as a small screen allows
    auto* printButton = new QPushButton(QStringLiteral("打印"), bar);
    printButton->setObjectName(QStringLiteral("PrintButton"));
    connect(printButton, &QPushButton::clicked, this, &AnalysisWindow::printSheet);
    row->addWidget(printButton);
}

QWidget* AnalysisWindow::buildOverview() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Overview"));
    page->setAutoFillBackground(true);
    QPalette white = page->palette();
    white.setColor(QPalette::Window, Qt::white);
    page->setPalette(white);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* figures = new QHBoxLayout;
    // Indexed by figure number. The order must match showFigures' texts and values and the names
    // in sheet().
    const char* const titles[] = {"销售额", "销售数量", "销售笔数", "平均每笔", "客户数"};
    const char* const names[] = {"Amount", "Quantity", "Sales", "Average", "Customers"};
    // A card: its title (with the change against the period before at the
    // right), the figure, then the figure before on a line of its own. Each
    // line holds at most two texts, so the window's least width keeps them
    // apart; the figure before is the longest text and shares its line with
    // nothing.
    const auto box = [&](const QString& title, const QString& name, QLabel* beside) {
        auto* frame = new QFrame(page);
        frame->setObjectName(name + QStringLiteral("Box"));
        frame->setFrameShape(QFrame::StyledPanel);
        auto* v = new QVBoxLayout(frame);
        v->setSpacing(2);
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(8);
        auto* t = new QLabel(title, frame);
        t->setObjectName(name + QStringLiteral("Title"));
        t->setFont(songFont(13, true));
        titleLine->addWidget(t);
        if (beside) {
            // The change label is created without a parent and handed to the card here.
            beside->setParent(frame);
            titleLine->addStretch(1);
            titleLine->addWidget(beside);
        }
        v->addLayout(titleLine);
        auto* value = new QLabel(frame);
        value->setObjectName(name + QStringLiteral("Value"));
        value->setFont(songFont(20, true));
        value->setStyleSheet(QStringLiteral("color: #C96A10"));
        v->addWidget(value);
        figures->addWidget(frame, 1);
        return frame;
    };
    for (int f = 0; f < FigureCount; ++f) {
        const QString name = QString::fromLatin1(names[f]);
        m_figureChange[f] = new QLabel;
        m_figureChange[f]->setObjectName(name + QStringLiteral("Change"));
        m_figureChange[f]->setFont(songFont(13, true));
        QFrame* frame = box(QString::fromUtf8(titles[f]), name, m_figureChange[f]);
        m_figureValues[f] = frame->findChild<QLabel*>(name + QStringLiteral("Value"));
        m_figureBefore[f] = new QLabel(frame);
        m_figureBefore[f]->setObjectName(name + QStringLiteral("Before"));
        // The figure before sits under the value, on a line of its own.
        frame->layout()->addWidget(m_figureBefore[f]);
    }
    QFrame* profit = box(QStringLiteral("销售利润（累计）"), QStringLiteral("Profit"), nullptr);
    // The profit card has no change label. Its note takes the place of the figure before.
    m_profitValue = profit->findChild<QLabel*>(QStringLiteral("ProfitValue"));
    profit->setToolTip(
        QStringLiteral("利润取自商品信息（表1）中各商品的累计销售利润，是各商品至今的累计数，"
                       "不随所选期间变化：销售记录不保存进货单价，无法按期间计算利润。"));
    auto* note = new QLabel(QStringLiteral("各商品累计，不分期间"), profit);
    note->setStyleSheet(QStringLiteral("color: #555555"));
    profit->layout()->addWidget(note);
    layout->addLayout(figures);

    auto* charts = new QGridLayout;
    charts->setSpacing(4);
    const struct {
        Chart which;
        const char* name;
        const char* title;
        int row, column, columns;
    } places[] = {
        {Trend, "TrendChart", "销售额走势", 0, 0, 2},
        {TopCustomers, "TopCustomersChart", "客户销售额前10名", 0, 2, 1},
        {TopGoodsAmount, "TopGoodsAmountChart", "商品销售额前10名", 1, 0, 1},
        {TopGoodsQuantity, "TopGoodsQuantityChart", "商品销售数量前10名", 1, 1, 1},
        {TopProfit, "TopProfitChart", "商品销售利润前10名（累计）", 1, 2, 1},
    };
    for (const auto& p : places) {
        m_charts[p.which] =
            newChartView(QString::fromLatin1(p.name), QString::fromUtf8(p.title), page);
        // The trend spans two columns of the top row, and each ranking takes one cell.
        charts->addWidget(m_charts[p.which], p.row, p.column, 1, p.columns);
    }
    m_charts[TopProfit]->setToolTip(profit->toolTip());
    // Only the ranking charts are watched, because their labels and value room depend on width.
    for (Chart c : {TopCustomers, TopGoodsAmount, TopGoodsQuantity, TopProfit})
        m_charts[c]->installEventFilter(this);
    for (int c = 0; c < 3; ++c) charts->setColumnStretch(c, 1);
    layout->addLayout(charts, 1);
    return page;
}

QWidget* AnalysisWindow::buildList(GoodsListModel* model, QWidget* control, const QString& name) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    // Which model is passed decides the caption and the initial sort column.
    const bool warnings = model == m_warnings;
    top->addWidget(new QLabel(
        warnings ? QStringLiteral("库存数量不高于：") : QStringLiteral("最近多少天没有销售："),
        page));
    top->addWidget(control);
    auto* hint = new QLabel(QStringLiteral("双击一行可在主窗口中定位该商品"), page);
    hint->setStyleSheet(QStringLiteral("color: #555555"));
    top->addSpacing(16);
    top->addWidget(hint);
    top->addStretch(1);
    auto* count = new QLabel(page);
    count->setObjectName(name + QStringLiteral("Count"));
    top->addWidget(count);
    layout->addLayout(top);
    // The count is rewritten on model resets only.
    connect(model, &QAbstractItemModel::modelReset, count,
            [model, count] { count->setText(QStringLiteral("共 %1 种").arg(model->rowCount())); });

    auto* view = new QTableView(page);
    view->setObjectName(name);
    view->setModel(model);
    view->setSortingEnabled(true);
    view->sortByColumn(warnings ? GoodsListModel::Stock : GoodsListModel::LastSale,
                       Qt::AscendingOrder);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFont(listui::look::gridFont());
    view->verticalHeader()->setDefaultSectionSize(listui::look::kRowHeight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumWidth(40);
    view->horizontalHeader()->setFont(listui::look::titleFont());
    view->horizontalHeader()->setHighlightSections(false);
    view->setStyleSheet(
        QStringLiteral("QTableView { gridline-color: #A0A0A0; }"
                       "QHeaderView::section { background: #F0F0F0;"
                       " border: 1px solid #A0A0A0; padding: 2px; }"));
    // Eight widths, one read for each GoodsListModel column.
    const int widths[] = {120, 220, 90, 90, 110, 160, 80, 120};
    for (int c = 0; c < GoodsListModel::ColumnCount; ++c) view->setColumnWidth(c, widths[c]);
    view->setToolTip(QStringLiteral("双击可以在主窗口中定位该商品"));
    connect(view, &QTableView::doubleClicked, this, [this, model](const QModelIndex& index) {
        // The view's model is the list model itself, so the clicked row indexes that model
        // directly.
        if (index.isValid()) emit goodsRecordRequested(model->row(index.row()).key);
    });
    layout->addWidget(view, 1);
    return page;
}

// Recomputes the period and lists for the new clock's day without rereading the ledger.
void AnalysisWindow::setClock(std::function<QDate()> clock) {
    m_clock = std::move(clock);
    m_today = m_clock();
    showPeriod();
    showLists();
}

void AnalysisWindow::setToday(const QDate& today) {
    setClock([today] { return today; });
}

// Returns at once when the day is unchanged. A new year with a loaded ledger forces a full reread,
// and any other new day only recomputes.
void AnalysisWindow::takeToday() {
    const QDate today = m_clock();
    if (today == m_today) return;
    const bool newYear = today.year() != m_today.year();
    m_today = today;
    // Which sale days are plausible follows the year.
    if (newYear && m_loaded) return refresh(true);
    showPeriod();
    showLists();
}

void AnalysisWindow::startMidnightTimer() {
    if (!isVisible()) return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // A second past it, so that the clock surely shows the new day.
    m_midnight->start(int(std::clamp<qint64>(now.msecsTo(midnight) + 1000, 1000, 86'401'000)));
}

void AnalysisWindow::fitToScreen() {
    static const char* const fitted = "lantongFitted";
    // Runs once per window, marked by a dynamic property, so later showings keep the user's size
    // and place.
    if (property(fitted).toBool()) return;
    setProperty(fitted, true);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame is known once shown; until then a title bar's and borders' worth.
    QSize frame = frameGeometry().size() - size();
    if (frame.width() <= 0 && frame.height() <= 0) frame = QSize(8, 32);
    // Never below the layout's minimum size hint, even on a screen smaller than that.
    const QSize room = (area.size() - frame).expandedTo(minimumSizeHint());
    // The window only ever shrinks: one that already fits keeps its size.
    resize(size().boundedTo(room));
    listui::centreOnDesktop(this);
    // Never off the screen's top left, where the title bar and 打印 are.
    const QRect placed = frameGeometry();
    move(std::max(placed.x(), area.x()), std::max(placed.y(), area.y()));
}

QChart* AnalysisWindow::chart(Chart which) const {
    return m_charts[which]->chart();
}

bool AnalysisWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize)
        if (auto* view = qobject_cast<QChartView*>(watched)) {
            // A resize of a watched ranking chart refits it to the new width. Returning the base
            // result lets the view handle the resize as well.
            const double width = static_cast<QResizeEvent*>(event)->size().width();
            fitLabels(view->chart(), width);
            fitValueRoom(view->chart(), width);
        }
    return QWidget::eventFilter(watched, event);
}

void AnalysisWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each showing fits once and catches up with the date, which can mean a reread on a new year.
    // It then arms the timer that hideEvent stopped.
    fitToScreen();
    listui::guard(this, [this] { takeToday(); });
    startMidnightTimer();
}

void AnalysisWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_midnight->stop();
    // Clearing m_mark makes refresh()'s file-and-mark check fail, so a read stopped with 取消 is
    // retried.
    if (m_cancelled) m_mark = {};  // a reading stopped is tried again when shown again
}

void AnalysisWindow::refresh(bool force) {
    const QString file = store::Connection::currentConnectionString();
    // An unforced call rereads nothing while the same file and mark are open and the last read
    // finished or was cancelled.
    if (!force && (m_loaded || m_cancelled) && m_connection.opensSameFile(file) &&
        m_connection.mark() == m_mark)
        return;
    m_cancelled = false;
    m_loaded = false;
    m_connection.close();
    m_connection.setConnectionString(file);
    m_connection.open();
    // The connection is reopened for each read. Its mark is kept for the next comparison.
    m_mark = m_connection.mark();
    // The old figures go first: a large ledger is not held twice. The lists
    // point into it.
    m_warnings->setRows(m_ledger, {});
    m_slow->setRows(m_ledger, {});
    m_ledger = books::SalesLedger();
    // Renewed here too, so a reread also catches up with the date.
    m_today = m_clock();
    // Neither the figures before nor a part of the ledger: empty charts and
    // lists, no figure.
    const auto showNothing = [this] {
        showPeriod();
        for (auto* labels : {&m_figureValues, &m_figureBefore, &m_figureChange})
            for (QLabel* label : *labels) label->clear();
        m_profitValue->clear();
        m_undatedLabel->clear();
    };
    bool read = false;
    try {
        // Off the UI thread, with the wait cursor and, after a second, 取消.
        // Before the window shows, its dialog stands over the window that opened it.
        QWidget* over = isVisible() ? this : QApplication::activeWindow();
        // The connection is lent to the worker; 取消 goes through its cancel object.
        read = listui::runBusyOn(over ? over : this, m_connection, QStringLiteral("经营分析"),
                                 QStringLiteral("正在读取销售记录…"), [&] {
                                     // The ledger is read for m_today, which refresh() renewed
                                     // above.
                                     m_ledger = books::SalesLedger::read(m_connection, m_today);
                                 });
    } catch (...) {
        // On any exception the partly read ledger is dropped and the window emptied. The exception
        // then goes on to the caller.
        m_ledger = books::SalesLedger();
        showNothing();  // and the reason in a message
        throw;
    }
    if (!read) {
        // Stopped: read again when the window is opened again, not at each activation.
        m_ledger = books::SalesLedger();
        m_cancelled = true;
        showNothing();
        m_undatedLabel->setText(QStringLiteral("已取消读取：关闭窗口再打开即可重新读取"));
        return;
    }
    // m_loaded gates showLists, setStockThreshold and setSlowDays, which all need a ledger.
    m_loaded = true;
    showPeriod();
    showLists();
}

void AnalysisWindow::setPeriod(PeriodKind kind) {
    m_kind = kind;
    if (QAbstractButton* b = m_periodButtons->button(int(kind))) b->setChecked(true);
    const QDate before = m_today;
    takeToday();
    // takeToday() already shows the period when the day changed. Comparing the days before and
    // after avoids doing it twice.
    if (m_today == before) showPeriod();
}

void AnalysisWindow::setCustomDays(const QDate& from, const QDate& to) {
    // Signals are blocked so that setting the dates does not re-enter through the dateChanged
    // handlers.
    const QSignalBlocker a(m_from), b(m_to);
    m_from->setDate(from);
    m_to->setDate(to);
    m_kind = PeriodKind::Custom;
    m_periodButtons->button(int(m_kind))->setChecked(true);
    const QDate before = m_today;
    takeToday();
    if (m_today == before) showPeriod();
}

void AnalysisWindow::setStockThreshold(double threshold) {
    if (m_threshold->value() != threshold) {
        // The spin box, rounding to two decimals, emits valueChanged and calls back with its
        // value. That second call stores the setting and, once loaded, recomputes the warnings.
        m_threshold->setValue(threshold);  // comes back here through the signal
        return;
    }
    settings().setValue(QStringLiteral("stockThreshold"), threshold);
    if (m_loaded) m_warnings->setRows(m_ledger, m_ledger.stockWarningGoods(threshold));
}

void AnalysisWindow::setSlowDays(int days) {
    if (m_slowDays->value() != days) {
        m_slowDays->setValue(days);
        return;
    }
    settings().setValue(QStringLiteral("slowDays"), days);
    // The slow movers depend on m_today as well, so takeToday's showLists also refreshes them.
    if (m_loaded) m_slow->setRows(m_ledger, m_ledger.slowMoverGoods(days, m_today));
}

void AnalysisWindow::showLists() {
    if (!m_loaded) return;
    m_warnings->setRows(m_ledger, m_ledger.stockWarningGoods(m_threshold->value()));
    m_slow->setRows(m_ledger, m_ledger.slowMoverGoods(m_slowDays->value(), m_today));
}

void AnalysisWindow::showPeriod() {
    const books::DayRange custom{m_from->date(), m_to->date()};
    // A custom period comes from the date fields. Other kinds are computed from today and the
    // ledger's sale days.
    m_days = books::periodDays(m_kind, m_today, m_ledger.saleDays(), custom);
    // m_previous is empty when there is no period before. The label then shows 无 and the cards
    // drop their comparison.
    m_previous = books::previousDays(m_kind, m_days);
    const bool custom_ = m_kind == PeriodKind::Custom;
    m_from->setEnabled(custom_);
    m_to->setEnabled(custom_);
    // An invalid range leaves the fields as they were.
    if (!custom_ && m_days.isValid()) {
        const QSignalBlocker a(m_from), b(m_to);
        m_from->setDate(m_days.from);
        m_to->setDate(m_days.to);
    }
    m_daysLabel->setText(
        QStringLiteral("  本期：%1    上期：%2")
            .arg(rangeText(m_days), m_previous ? rangeText(*m_previous) : QStringLiteral("无")));
    m_undatedLabel->setText(QStringLiteral("日期无法识别：%1 条").arg(m_ledger.undatedSales()));
    m_undatedLabel->setStyleSheet(m_ledger.undatedSales() > 0 ? QStringLiteral("color: #D93B30")
                                                              : QString());
    // Both calls read m_days and m_previous as set above.
    showFigures();
    showCharts();
}

void AnalysisWindow::showFigures() {
    const books::PeriodFigures now = m_ledger.figures(m_days);
    const std::optional<books::PeriodFigures> before =
        m_previous ? std::optional(m_ledger.figures(*m_previous)) : std::nullopt;
    const books::FigureTexts t = books::figureTexts(now);
    const QString texts[] = {t.amount, t.quantity, t.sales, t.average, t.customers};
    // Raw numbers in card order, used only to compute the change. The shown texts come from
    // figureTexts.
    const auto values = [](const books::PeriodFigures& f) {
        return std::array<double, FigureCount>{books::amountValue(f.sums),
                                               books::quantityValue(f.sums), double(f.sums.sales),
                                               books::averagePerSale(f.sums), double(f.customers)};
    };
    const auto nowValues = values(now);
    for (int f = 0; f < FigureCount; ++f) {
        m_figureValues[f]->setText(texts[f]);
        if (!before) {
            m_figureBefore[f]->setText(QStringLiteral("上期：无"));
            m_figureChange[f]->clear();
            continue;
        }
        const books::FigureTexts b = books::figureTexts(*before);
        const QString beforeTexts[] = {b.amount, b.quantity, b.sales, b.average, b.customers};
        const double was = values(*before)[f];
        m_figureBefore[f]->setText(QStringLiteral("上期：") + beforeTexts[f]);
        const QString change = books::changeText(nowValues[f], was);
        m_figureChange[f]->setText(change);
        // Red up, green down; no change, or none to tell, in the text's own colour.
        m_figureChange[f]->setStyleSheet(change.startsWith(u'+') ? QStringLiteral("color: #D93B30")
                                         : change.startsWith(u'-')
                                             ? QStringLiteral("color: #3AA655")
                                             : QString());
    }
    // A cumulative total over all goods, the same whatever m_days is.
    m_profitValue->setText(store::NumberText::display(m_ledger.totalProfit()));
}

void AnalysisWindow::showCharts() {
    // 销售额 by day, or by month over a longer span, with the span before as a line.
    QChart* trend = chart(Trend);
    clearChart(trend);
    // The period before is bucketed the same way, so its line has one point per column.
    const Bucket bucket = bucketFor(m_days);
    const auto bucketsOf = [&](const books::DayRange& days) {
        switch (bucket) {
            case Bucket::Day:
                return m_ledger.byDay(days);
            case Bucket::Month:
                return m_ledger.byMonth(days);
            case Bucket::Year:
                break;
        }
        return m_ledger.byYear(days);
    };
    const auto buckets = bucketsOf(m_days);
    std::vector<books::SalesBucket> before;
    if (m_previous) before = bucketsOf(*m_previous);
    auto* set = new QBarSet(QStringLiteral("本期销售额"));
    set->setColor(QColor(0xF0, 0x92, 0x2B));
    QStringList categories;
    double most = 0;
    for (const books::SalesBucket& b : buckets) {
        const double v = books::amountValue(b.sums);
        *set << v;
        most = std::max(most, v);
        categories << b.start.toString(bucket == Bucket::Day     ? QStringLiteral("M/d")
                                       : bucket == Bucket::Month ? QStringLiteral("yyyy-MM")
                                                                 : QStringLiteral("yyyy"));
    }
    auto* bars = new QBarSeries;
    bars->append(set);
    trend->addSeries(bars);
    // The span before as a line, and in the legend, only where there is one.
    QLineSeries* line = nullptr;
    if (m_previous) {
        line = new QLineSeries;
        line->setName(QStringLiteral("上期销售额"));
        line->setColor(QColor(0x2F, 0x6F, 0xC4));
        // The i-th bucket before is drawn over the i-th column now, so the two line up by
        // position, not by date. most includes these values so the line fits under the axis top.
        for (std::size_t i = 0; i < before.size(); ++i) {
            const double v = books::amountValue(before[i].sums);
            line->append(qreal(i), v);
            most = std::max(most, v);
        }
        trend->addSeries(line);
    }
    QAbstractAxis* axisX;
    // Up to 12 columns, every column is labelled.
    if (categories.size() <= kMostLabels) {
        auto* every = new QBarCategoryAxis;
        every->append(categories.isEmpty() ? QStringList{QStringLiteral("（无）")} : categories);
        axisX = every;
    } else {
        // More columns than labels that fit: a label at every few days, or
        // at the quarters, half years or years, beneath its column.
        const int step = labelStep(int(buckets.size()), bucket);
        auto* some = new QCategoryAxis;
        some->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // The range −0.5 to n − 0.5 puts category value i at the centre of bar i. Example: 31 days
        // span −0.5 to 30.5.
        some->setRange(-0.5, double(buckets.size()) - 0.5);
        some->setStartValue(-0.5);
        some->setGridLineVisible(false);
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            // Months are labelled where (month − 1) % step is 0: step 3 labels January, April,
            // July and October, and step 6 labels January and July. Days and years are labelled at
            // every step-th column from the first.
            const bool labelled = bucket == Bucket::Month
                                      ? (buckets[i].start.month() - 1) % step == 0
                                      : int(i) % step == 0;
            if (labelled) some->append(categories[qsizetype(i)], double(i));
        }
        axisX = some;
    }
    axisX->setLabelsFont(songFont(10));
    trend->addAxis(axisX, Qt::AlignBottom);
    bars->attachAxis(axisX);
    if (line) line->attachAxis(axisX);
    QValueAxis* axisY = valueAxis(most);
    trend->addAxis(axisY, Qt::AlignLeft);
    bars->attachAxis(axisY);
    if (line) line->attachAxis(axisY);
    trend->legend()->setVisible(true);
    trend->legend()->setAlignment(Qt::AlignTop);
    trend->setTitle(bucket == Bucket::Day     ? QStringLiteral("销售额走势（按日）")
                    : bucket == Bucket::Month ? QStringLiteral("销售额走势（按月）")
                                              : QStringLiteral("销售额走势（按年）"));

    const auto goodsChart = [&](Chart which, const std::vector<books::RankedEntry>& rows,
                                bool quantity) {
        QStringList labels;
        QList<qreal> values;
        for (const books::RankedEntry& e : rows) {
            labels << goodsLabel(e.code, e.name);
            values << (quantity ? books::quantityValue(e.sums) : books::amountValue(e.sums));
        }
        showRanking(chart(which), quantity ? QStringLiteral("销售数量") : QStringLiteral("销售额"),
                    labels, values);
    };
    // Both goods rankings and the customer ranking follow m_days; the profit ranking does not.
    goodsChart(TopGoodsAmount, m_ledger.byGoods(m_days, kTop), false);
    goodsChart(TopGoodsQuantity, m_ledger.byGoodsQuantity(m_days, kTop), true);

    QStringList labels;
    QList<qreal> values;
    for (const books::RankedEntry& e : m_ledger.byCustomer(m_days, kTop)) {
        // Customers with no name are grouped under one placeholder label.
        labels << (e.name.isEmpty() ? QStringLiteral("（未填写）") : e.name);
        values << books::amountValue(e.sums);
    }
    showRanking(chart(TopCustomers), QStringLiteral("销售额"), labels, values);

    labels.clear();
    values.clear();
    for (const books::GoodsProfit& p : m_ledger.topProfit(kTop)) {
        labels << goodsLabel(p.code, p.name);
        values << p.profit;
    }
    showRanking(chart(TopProfit), QStringLiteral("销售利润"), labels, values);
    if (auto* axis = qobject_cast<QValueAxis*>(chart(TopProfit)->axes(Qt::Horizontal).value(0))) {
        double least = 0;
        for (qreal v : values) least = std::min(least, double(v));
        // Profit can be negative. The axis then reaches 10% below the lowest value, so −200 gives
        // a minimum of −220.
        if (least < 0) axis->setMin(least * 1.1);
    }
}

QImage AnalysisWindow::chartsImage() {
    // Switches the window to the overview tab, which remains selected afterwards.
    m_tabs->setCurrentWidget(m_overview);
    m_overview->ensurePolished();
    if (!m_overview->isVisible()) {
        // Laid out at the size it has on screen, also when the window is not shown.
        m_overview->resize(m_tabs->size() - QSize(8, 32));
        m_overview->layout()->activate();
    }
    return m_overview->grab().toImage();
}

bool AnalysisWindow::exportImageTo(const QString& path) {
    const QImage image = chartsImage();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed save
    // leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        listui::Messages::error(this, QStringLiteral("图片保存失败：%1\n%2")
                                          .arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    return true;
}

void AnalysisWindow::exportImage() {
    // A static local, so one chooser serves every call during the run.
    static listui::FileChoice choice(listui::FileChoice::Mode::Save,
                                     QStringLiteral("SaveImageDialog"));
    QString path = choice.choose(this);
    if (path.isEmpty()) return;
    // A name without a suffix gets .png, and the image is written as PNG whatever suffix was
    // typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
    if (exportImageTo(path))
        listui::Messages::show(
            this, QStringLiteral("图片已保存：%1").arg(QDir::toNativeSeparators(path)));
}

namespace {

// A list of the window for the workbook writer: texts, and numbers where a
// column holds them.
class ListRows : public reports::WorkbookRows {
public:
    // columns and numbers must have the same length. numbers[c] makes column c a Float column.
    ListRows(QStringList columns, std::vector<bool> numbers)
        : m_columns(std::move(columns)), m_numbers(std::move(numbers)) {}
    // Filled directly by exportListsTo, one QStringList per row.
    std::vector<QStringList> rows;
    qint64 rowCount() const override { return qint64(rows.size()); }
    int columnCount() const override { return int(m_columns.size()); }
    QString columnName(int c) const override { return m_columns[c]; }
    store::ColumnType columnType(int c) const override {
        return m_numbers[std::size_t(c)] ? store::ColumnType::Float : store::ColumnType::Text;
    }
    std::optional<double> numberAt(qint64 r, int c) const override {
        // A number column's text is parsed back into a value. A cell that does not parse becomes
        // nullopt.
        const auto v = store::NumberText::read(rows[std::size_t(r)].value(c));
        return v ? std::optional<double>(double(*v)) : std::nullopt;
    }
    QString textAt(qint64 r, int c) const override { return rows[std::size_t(r)].value(c); }

private:
    QStringList m_columns;
    std::vector<bool> m_numbers;
};

}  // namespace

bool AnalysisWindow::exportListsTo(const QString& path) {
    namespace NT = store::NumberText;
    // Sales amount, quantity and count as texts for the last three columns.
    const auto sums = [](const books::Sums& s) {
        return QStringList{NT::general(books::amountValue(s)), NT::general(books::quantityValue(s)),
                           QString::number(s.sales)};
    };
    ListRows goods(
        {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("销售额"),
         QStringLiteral("销售数量"), QStringLiteral("销售笔数")},
        {false, false, true, true, true});
    // Without a limit, the goods and customer sheets hold the whole ranking, not the top 10.
    for (const auto& e : m_ledger.byGoods(m_days))
        goods.rows.push_back(QStringList{e.code, e.name} + sums(e.sums));
    ListRows customers({QStringLiteral("客户姓名"), QStringLiteral("销售额"),
                        QStringLiteral("销售数量"), QStringLiteral("销售笔数")},
                       {false, true, true, true});
    for (const auto& e : m_ledger.byCustomer(m_days))
        customers.rows.push_back(QStringList{e.name} + sums(e.sums));
    ListRows profits({QStringLiteral("商品编码"), QStringLiteral("商品名称"),
                      QStringLiteral("销售利润（累计）")},
                     {false, false, true});
    // Asking for as many entries as there are goods rows lists every goods.
    for (const auto& p : m_ledger.topProfit(m_ledger.goodsRowCount()))
        profits.rows.push_back({p.code, p.name, NT::general(p.profit)});
    const auto list = [](const GoodsListModel& model) {
        QStringList columns;
        std::vector<bool> numbers;
        for (int c = 0; c < GoodsListModel::ColumnCount; ++c) {
            columns << model.headerData(c, Qt::Horizontal).toString();
            numbers.push_back(c == GoodsListModel::Stock || c == GoodsListModel::Sold);
        }
        ListRows out(columns, numbers);
        for (int r = 0; r < model.rowCount(); ++r) {
            const books::GoodsStanding g = model.row(r);
            QStringList row;
            for (int c = 0; c < GoodsListModel::ColumnCount; ++c)
                row << (c == GoodsListModel::Stock ? (g.stock ? NT::general(*g.stock) : QString())
                        : c == GoodsListModel::Sold
                            ? (g.soldQuantity ? NT::general(*g.soldQuantity) : QString())
                            : GoodsListModel::cellText(g, c));
            out.rows.push_back(row);
        }
        return out;
    };
    // Built on the UI thread from the models. The worker below only reads these rows.
    const ListRows warnings = list(*m_warnings), slow = list(*m_slow);
    // Set by runBusy's cancel callback. The progress callback returns !stop, and a false return
    // asks the writer to stop.
    std::atomic<bool> stop = false;
    try {
        bool written = false;
        const bool ran = listui::runBusy(
            this, QStringLiteral("导出清单"), QStringLiteral("正在导出清单…"),
            [&] {
                written =
                    reports::WorkbookExport::write(
                        {{QStringLiteral("商品销售排行"), &goods},
                         {QStringLiteral("客户销售排行"), &customers},
                         {QStringLiteral("商品利润排行"), &profits},
                         {QStringLiteral("库存预警"), &warnings},
                         {QStringLiteral("滞销商品"), &slow}},
                        path, [&](reports::WorkbookExport::Phase, qint64, qint64) { return !stop; })
                        .written;
            },
            [&] { stop = true; });
        // True only when the work ran to its end and the writer reports the file written.
        return ran && written;
    } catch (const store::Error& e) {
        listui::Messages::error(this, e.message());
        return false;
    }
}

void AnalysisWindow::exportLists() {
    static listui::FileChoice choice(listui::FileChoice::Mode::Save,
                                     QStringLiteral("ExportListsDialog"));
    QString path = choice.choose(this);
    if (path.isEmpty()) return;
    // A name without a suffix gets .xlsx.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xlsx");
    if (exportListsTo(path))
        listui::Messages::show(
            this, QStringLiteral("清单已导出：%1").arg(QDir::toNativeSeparators(path)));
}

// Snapshots the window for printing. Figures and the profit are copied from the labels on screen,
// so the page matches what is shown.
AnalysisSheet AnalysisWindow::sheet() {
    AnalysisSheet out;
    try {
        store::Dataset company(m_connection, store::Statement::table(store::Tables::Company));
        company.open();
        company.first();
        out.company = books::companyRecord(company);
    } catch (const store::Error&) {
        // A report without the shop's name rather than none.
    }
    // Uses the system date, not m_clock.
    out.printDate = books::printDateText(QDate::currentDate());
    out.days = rangeText(m_days);
    out.previousDays = m_previous ? rangeText(*m_previous) : QStringLiteral("无");
    out.undated = QStringLiteral("%1 条").arg(m_ledger.undatedSales());
    const char* const names[] = {"销售额", "销售数量", "销售笔数", "平均每笔", "客户数"};
    for (int f = 0; f < FigureCount; ++f) {
        QString before = m_figureBefore[f]->text();
        // Strips the prefix the cards add. With no period before, this leaves 无.
        before.remove(QStringLiteral("上期："));
        out.figures.push_back({QString::fromUtf8(names[f]), m_figureValues[f]->text(), before,
                               m_figureChange[f]->text()});
    }
    out.profit = m_profitValue->text();
    QChart* trend = chart(Trend);
    out.trendTitle = trend->title();
    // The trend is recomputed with the same bucket as showCharts rather than read from the chart.
    for (const books::SalesBucket& b : bucketFor(m_days) == Bucket::Day ? m_ledger.byDay(m_days)
                                       : bucketFor(m_days) == Bucket::Month
                                           ? m_ledger.byMonth(m_days)
                                           : m_ledger.byYear(m_days)) {
        out.trendValues.push_back(books::amountValue(b.sums));
        out.trendLabels << b.start.toString(bucketFor(m_days) == Bucket::Day     ? u"M/d"
                                            : bucketFor(m_days) == Bucket::Month ? u"yyyy-MM"
                                                                                 : u"yyyy");
    }
    const auto ranking = [](const QString& title, const QString& who, const QString& what) {
        // Each ranking is 44 + 22 = 66 mm wide, so four fit side by side with 2 mm gaps.
        return AnalysisSheet::Table{title, {who, what}, {}, {44, 22}, {false, true}};
    };
    auto amounts = ranking(QStringLiteral("商品销售额前10名"), QStringLiteral("商品"),
                           QStringLiteral("销售额"));
    for (const auto& e : m_ledger.byGoods(m_days, kTop))
        amounts.rows.push_back({goodsLabel(e.code, e.name), books::amountText(e.sums.amount)});
    auto quantities = ranking(QStringLiteral("商品销售数量前10名"), QStringLiteral("商品"),
                              QStringLiteral("销售数量"));
    for (const auto& e : m_ledger.byGoodsQuantity(m_days, kTop))
        quantities.rows.push_back(
            {goodsLabel(e.code, e.name), books::quantityText(e.sums.quantity)});
    auto customers = ranking(QStringLiteral("客户销售额前10名"), QStringLiteral("客户"),
                             QStringLiteral("销售额"));
    for (const auto& e : m_ledger.byCustomer(m_days, kTop))
        customers.rows.push_back({e.name.isEmpty() ? QStringLiteral("（未填写）") : e.name,
                                  books::amountText(e.sums.amount)});
    auto profits = ranking(QStringLiteral("商品销售利润前10名（累计）"), QStringLiteral("商品"),
                           QStringLiteral("销售利润"));
    for (const auto& e : m_ledger.topProfit(kTop))
        profits.rows.push_back({goodsLabel(e.code, e.name), books::moneyText(e.profit)});
    out.rankings = {amounts, quantities, customers, profits};

    const auto list = [](const QString& title, const GoodsListModel& model) {
        // The eight widths add up to 271 mm, the full printable width.
        AnalysisSheet::Table t{title, {}, {}, {30, 60, 25, 25, 28, 50, 20, 33}, {}};
        for (int c = 0; c < GoodsListModel::ColumnCount; ++c) {
            t.columns << model.headerData(c, Qt::Horizontal).toString();
            t.numbers.push_back(c == GoodsListModel::Stock || c == GoodsListModel::Sold);
        }
        for (int r = 0; r < model.rowCount(); ++r) {
            const books::GoodsStanding g = model.row(r);
            QStringList row;
            for (int c = 0; c < GoodsListModel::ColumnCount; ++c)
                row << GoodsListModel::cellText(g, c);
            t.rows.push_back(row);
        }
        return t;
    };
    // The titles carry the threshold, the day count and how many goods each list holds.
    out.lists.push_back(list(QStringLiteral("库存预警（库存数量不高于 %1，共 %2 种）")
                                 .arg(store::NumberText::general(m_threshold->value()))
                                 .arg(m_warnings->rowCount()),
                             *m_warnings));
    out.lists.push_back(list(QStringLiteral("滞销商品（最近 %1 天没有销售，共 %2 种）")
                                 .arg(m_slowDays->value())
                                 .arg(m_slow->rowCount()),
                             *m_slow));
    return out;
}

void AnalysisWindow::printSheet() {
    // The report keeps its own copy of the sheet. exec() keeps the preview modal until it closes,
    // and the report lives until then.
    const AnalysisReport report(sheet());
    reports::PreviewWindow preview(report, this);
    if (const QScreen* screen = this->screen()) preview.setGeometry(screen->availableGeometry());
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
}

}  // namespace analysis
