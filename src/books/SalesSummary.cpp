/*
 * Turns a SalesLedger's sums into text for display and CSV. Money gets the reports' cent rounding,
 * quantities the general number form, and days the yyyy-MM-dd form. summaryCsv writes a header
 * line for the chosen grouping, then one line per period, bucket, goods or customer, taking its
 * figures from the ledger. Every field passes through csvField, and the texts of goods and
 * customers pass through csvText first.
 */
#include "SalesSummary.h"

#include <QStringList>

#include "NumberText.h"

namespace books {

using store::NumberText::fromTenThousandths;

// Sums hold ten-thousandths, so this turns the whole-number count back into an amount.
double amountValue(const Sums& sums) {
    return fromTenThousandths(sums.amount);
}

double quantityValue(const Sums& sums) {
    return fromTenThousandths(sums.quantity);
}

// A span with no sales gives 0 here, so there is no division by zero.
double averagePerSale(const Sums& sums) {
    return sums.sales == 0 ? 0 : amountValue(sums) / double(sums.sales);
}

QString moneyText(double value) {
    // The printed reports' rounding (ties to even at the cent: 1.005 and
    // 0.005 alike go down), then the display form.
    return store::NumberText::display(store::NumberText::reportRound2(value));
}

QString amountText(long double tenThousandths) {
    return moneyText(fromTenThousandths(tenThousandths));
}

QString quantityText(long double tenThousandths) {
    return store::NumberText::general(fromTenThousandths(tenThousandths));
}

QString dayText(const QDate& day) {
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// The average is rounded and shown as money, like the amount.
FigureTexts figureTexts(const PeriodFigures& f) {
    return {amountText(f.sums.amount), quantityText(f.sums.quantity), QString::number(f.sums.sales),
            moneyText(averagePerSale(f.sums)), QString::number(f.customers)};
}

// Any other word, including an empty one, gives nothing. Figures has no word here, so this never
// yields it.
std::optional<SummaryGrouping> summaryGrouping(const QString& word) {
    if (word == u"day") return SummaryGrouping::Day;
    if (word == u"month") return SummaryGrouping::Month;
    if (word == u"goods") return SummaryGrouping::Goods;
    if (word == u"customer") return SummaryGrouping::Customer;
    return std::nullopt;
}

// A field is quoted only when it holds a comma, a quote or a line break. Inner quotes are doubled,
// so a"b becomes "a""b".
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Text starting with = + - @, a tab or a carriage return gets a leading apostrophe, and a
// spreadsheet then reads it as text. Only the texts of goods and customers pass through here, so a
// negative amount such as -5 stays a number.
QString csvText(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front())) return u'\'' + text;
    return text;
}

namespace {

void line(QString& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) out += u',';
        out += csvField(fields[i]);
    }
    out += u'\n';
}

QStringList sumFields(const Sums& s) {
    return {amountText(s.amount), quantityText(s.quantity), QString::number(s.sales)};
}

}  // namespace

QString summaryCsv(const SalesLedger& ledger, const DayRange& days,
                   const std::optional<DayRange>& previous, SummaryGrouping grouping) {
    QString out;
    switch (grouping) {
        case SummaryGrouping::Figures: {
            line(out,
                 {QStringLiteral("期间"), QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                  QStringLiteral("销售额"), QStringLiteral("销售数量"), QStringLiteral("销售笔数"),
                  QStringLiteral("平均每笔"), QStringLiteral("客户数"),
                  QStringLiteral("日期无法识别")});
            // The undated count does not depend on the span, so both period rows show the same
            // number.
            const auto row = [&](const QString& name, const DayRange& span) {
                const FigureTexts t = figureTexts(ledger.figures(span));
                line(out,
                     {name, dayText(span.from), dayText(span.to), t.amount, t.quantity, t.sales,
                      t.average, t.customers, QString::number(ledger.undatedSales())});
            };
            row(QStringLiteral("本期"), days);
            // The 上期 row is written only when a previous span is given.
            if (previous) row(QStringLiteral("上期"), *previous);
            break;
        }
        case SummaryGrouping::Day:
        case SummaryGrouping::Month: {
            const bool byDay = grouping == SummaryGrouping::Day;
            line(out,
                 {byDay ? QStringLiteral("日期") : QStringLiteral("月份"), QStringLiteral("销售额"),
                  QStringLiteral("销售数量"), QStringLiteral("销售笔数")});
            // byDay and byMonth return empty buckets too, so every day or month of the span gets a
            // line, with zeros where nothing was sold.
            for (const SalesBucket& b : byDay ? ledger.byDay(days) : ledger.byMonth(days))
                line(out, QStringList{byDay ? dayText(b.start)
                                            : b.start.toString(QStringLiteral("yyyy-MM"))} +
                              sumFields(b.sums));
            break;
        }
        case SummaryGrouping::Goods:
            line(out,
                 {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("销售额"),
                  QStringLiteral("销售数量"), QStringLiteral("销售笔数")});
            // Goods come most 销售额 first, and with no limit every goods of the span is listed.
            for (const RankedEntry& e : ledger.byGoods(days))
                line(out, QStringList{csvText(e.code), csvText(e.name)} + sumFields(e.sums));
            break;
        case SummaryGrouping::Customer:
            line(out, {QStringLiteral("客户姓名"), QStringLiteral("销售额"),
                       QStringLiteral("销售数量"), QStringLiteral("销售笔数")});
            for (const RankedEntry& e : ledger.byCustomer(days))
                line(out, QStringList{csvText(e.name)} + sumFields(e.sums));
            break;
    }
    return out;
}

}  // namespace books
