#pragma once

#include <QString>
#include <optional>

#include "SalesLedger.h"

namespace books {

// The figures of a span as the analysis window and the summary command
// show them.
struct FigureTexts {
    QString amount;     // 销售额
    QString quantity;   // 销售数量
    QString sales;      // 销售笔数
    QString average;    // 平均每笔
    QString customers;  // 客户数
    bool operator==(const FigureTexts&) const = default;
};
FigureTexts figureTexts(const PeriodFigures& figures);
// 平均每笔 as a number (0 without sales).
double averagePerSale(const Sums& sums);
double amountValue(const Sums& sums);
double quantityValue(const Sums& sums);

// A money figure (销售额, 平均每笔, a change in %) rounded to cents as the
// printed reports round their totals.
QString moneyText(double value);
// The text of a money or quantity sum, and of a day in the summary.
QString amountText(long double tenThousandths);
QString quantityText(long double tenThousandths);
QString dayText(const QDate& day);

enum class SummaryGrouping { Figures, Day, Month, Goods, Customer };
// "day", "month", "goods", "customer"; nothing for another word.
std::optional<SummaryGrouping> summaryGrouping(const QString& word);

// The summary as CSV (UTF-8 text, a header row, "\n" line ends, fields with
// a comma, a quote or a line break quoted):
// - Figures: 期间,开始日期,结束日期,销售额,销售数量,销售笔数,平均每笔,客户数,日期无法识别,
//   one row 本期 and, when there is one, a row 上期;
// - Day / Month: 日期 or 月份, 销售额, 销售数量, 销售笔数, every day or month of the span;
// - Goods: 商品编码,商品名称,销售额,销售数量,销售笔数, most 销售额 first;
//   codes and names through csvText();
// - Customer: 客户姓名,销售额,销售数量,销售笔数, most 销售额 first.
QString summaryCsv(const SalesLedger& ledger, const DayRange& days,
                   const std::optional<DayRange>& previous, SummaryGrouping grouping);

// One CSV field, quoted when it must be.
QString csvField(const QString& text);
// A name or code for a CSV field: one that starts as a spreadsheet formula
// does (=, +, -, @, a tab or a carriage return) gets a single quote before
// it, so that opening the file runs nothing. Figures are not names.
QString csvText(const QString& text);

}  // namespace books
