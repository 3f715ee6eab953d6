#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "CompanyRecord.h"
#include "PagedDocument.h"

namespace analysis {

// What the printed 经营分析 holds, as the texts it prints: taken from the
// window when 打印 is pressed, so the pages do not change while shown.
struct AnalysisSheet {
    books::CompanyRecord company;
    QString printDate;
    QString days, previousDays;  // 本期, 上期 ("无" when none)
    // 销售额, 销售数量, 销售笔数, 平均每笔, 客户数: the figure, the one before, the change.
    struct Figure {
        QString name, now, before, change;
    };
    std::vector<Figure> figures;
    QString profit;  // 销售利润（累计）
    QString undated;  // 日期无法识别
    // The trend's columns: label and amount.
    QString trendTitle;
    QStringList trendLabels;
    std::vector<double> trendValues;
    // The rankings: a title, the column names, the rows.
    struct Table {
        QString title;
        QStringList columns;
        std::vector<QStringList> rows;
        std::vector<double> widthsMm;  // one per column
        std::vector<bool> numbers;     // right-aligned
    };
    std::vector<Table> rankings;  // printed side by side on the first page
    std::vector<Table> lists;     // 库存预警, 滞销商品: one after the other, as many pages as needed
};

// The printed 经营分析 on A4 landscape pages, painted as the printed reports
// are (vector text in the report faces, the company header of the first
// page): the figures, the trend and the rankings on the first page, then
// the stock lists.
class AnalysisReport : public reports::PagedDocument {
public:
    explicit AnalysisReport(AnalysisSheet sheet);
    QString title() const override { return QStringLiteral("经营分析"); }
    int pageCount() const override { return int(m_pages.size()); }
    void paintPage(QPainter& painter, int page) const override;

private:
    // A part of a list on a page: the list, its first row and row count,
    // and whether its title goes with it.
    struct Slice {
        int list = 0, firstRow = 0, rows = 0;
        bool title = false;
        double topMm = 0;
    };
    void paintFirst(QPainter& painter) const;
    void paintSlice(QPainter& painter, const Slice& slice) const;

    AnalysisSheet m_sheet;
    std::vector<std::vector<Slice>> m_pages;  // the first page holds none
};

}  // namespace analysis
