#pragma once

#include <QDate>
#include <QWidget>
#include <array>
#include <functional>

#include "AnalysisPeriod.h"
#include "AnalysisReport.h"
#include "Connection.h"
#include "SalesLedger.h"

class QAbstractButton;
class QButtonGroup;
class QChart;
class QChartView;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QPainter;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimer;

namespace analysis {

class GoodsListModel;

// 经营分析: the sales of a period beside the period before, as figures and
// charts, the goods that run out or do not sell, and the running profit.
// Reads the ledger once per change of the file and answers every period
// from what it read.
class AnalysisWindow : public QWidget {
    Q_OBJECT
public:
    enum Figure { Amount, Quantity, Sales, Average, Customers, FigureCount };
    enum Chart { Trend, TopGoodsAmount, TopGoodsQuantity, TopCustomers, TopProfit, ChartCount };

    explicit AnalysisWindow(QWidget* parent = nullptr);
    ~AnalysisWindow() override;

    // The day the periods count from: the clock's day, taken again each time
    // the window is shown, a period is chosen or the ledger read, and at
    // midnight while it shows. A test gives a clock of its own, or fixes the day.
    void setClock(std::function<QDate()> clock);
    void setToday(const QDate& today);
    QDate today() const { return m_today; }

    books::PeriodKind periodKind() const { return m_kind; }
    const books::DayRange& days() const { return m_days; }
    const std::optional<books::DayRange>& previousDays() const { return m_previous; }
    const books::SalesLedger& ledger() const { return m_ledger; }

    QChart* chart(Chart which) const;
    GoodsListModel* stockWarnings() const { return m_warnings; }
    GoodsListModel* slowMovers() const { return m_slow; }
    // What 打印 prints, as it shows now: the figures, the trend, the
    // rankings and the stock lists (see AnalysisReport).
    AnalysisSheet sheet();

public slots:
    // Reads the ledger again when the file changed since the last reading
    // (or always with `force`), then shows the period again.
    void refresh(bool force = false);
    void setPeriod(books::PeriodKind kind);
    void setCustomDays(const QDate& from, const QDate& to);
    void setStockThreshold(double threshold);
    void setSlowDays(int days);
    // "导出图片": the charts as one PNG, through a save dialog.
    void exportImage();
    bool exportImageTo(const QString& path);
    // "导出清单": the period's goods and customers in full, the goods by
    // profit, 库存预警 and 滞销商品 as one workbook, a sheet each, through a
    // save dialog; exportListsTo() says a failure in a message.
    void exportLists();
    bool exportListsTo(const QString& path);
    // "打印": the sheet as a report on A4 landscape pages, in the program's
    // print preview (printer, PDF).
    void printSheet();

signals:
    // A double click in a stock list: the goods record of 表1 with this rowid.
    void goodsRecordRequested(qint64 key);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPeriodBar(QWidget* bar);
    QWidget* buildOverview();
    QWidget* buildList(GoodsListModel* model, QWidget* control, const QString& name);
    // Takes the clock's day; shows the periods and lists again when it moved on.
    void takeToday();
    void startMidnightTimer();
    void fitToScreen();
    void showPeriod();
    void showFigures();
    void showCharts();
    void showLists();
    QImage chartsImage();

    store::Connection m_connection;
    store::Connection::Mark m_mark;
    bool m_loaded = false;
    bool m_cancelled = false;  // the last reading was stopped with 取消
    books::SalesLedger m_ledger;
    std::function<QDate()> m_clock;
    QDate m_today;
    QTimer* m_midnight;

    books::PeriodKind m_kind = books::PeriodKind::Month;
    books::DayRange m_days;
    std::optional<books::DayRange> m_previous;

    QButtonGroup* m_periodButtons;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QLabel* m_daysLabel;
    QLabel* m_undatedLabel;
    std::array<QLabel*, FigureCount> m_figureValues{};
    std::array<QLabel*, FigureCount> m_figureBefore{};
    std::array<QLabel*, FigureCount> m_figureChange{};
    QLabel* m_profitValue;
    QTabWidget* m_tabs;
    QWidget* m_overview;
    std::array<QChartView*, ChartCount> m_charts{};
    GoodsListModel* m_warnings;
    GoodsListModel* m_slow;
    QDoubleSpinBox* m_threshold;
    QSpinBox* m_slowDays;
};

}  // namespace analysis
