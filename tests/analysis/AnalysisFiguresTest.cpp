#include <gtest/gtest.h>

#include <QLabel>
#include <set>

#include "AnalysisWindow.h"
#include "Controls.h"
#include "Ledgers.h"
#include "MessageRecorder.h"
#include "QtPrinters.h"
#include "SalesFixture.h"
#include "TempStore.h"

namespace {

using analysis::AnalysisWindow;
using books::PeriodKind;

QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

// A small ledger of tricky sales, each with the day it was made on as the
// test reads it: the last second of a day and a month, a week's Monday and
// the Sunday before, 29 February, the year before, dates the window cannot
// use, blank and padded customers, a large amount.
struct Sale {
    const char* date;  // nullptr: a null 销售日期
    QDate day;         // invalid: counted under 日期无法识别
    const char* code;
    const char* name;
    const char* customer;
    qint64 quantity;
    qint64 cents;
};
const Sale kSales[] = {
    {"2026/3/4 23:59:59", d(2026, 3, 4), "A1", "苹果", "张三", 2, 1050},
    {"2026-03-04", d(2026, 3, 4), "A1", "苹果", "张三 ", 1, 334},
    {"2026/3/3 0:00:00", d(2026, 3, 3), "B2", "香蕉", " ", 1, 200},
    {"2026/3/3 10:00:00", d(2026, 3, 3), "D4", "钢琴", "孙八", 1, 123456789012},
    {"2026/3/2 0:00:00", d(2026, 3, 2), "B2", "香蕉", "李四", 3, 600},
    {"2026/3/1 23:59:59", d(2026, 3, 1), "C3", "梨", "王五", 1, 125},
    {"2026/2/28 23:59:59", d(2026, 2, 28), "A1", "苹果", "张三", 1, 99},
    {"2026/2/24 12:00:00", d(2026, 2, 24), "A1", "苹果", "李四", 1, 250},
    {"2026年2月3日", d(2026, 2, 3), "C3", "梨", "赵六", 4, 1000},
    {"2026/1/1 0:00:00", d(2026, 1, 1), "B2", "香蕉", "钱七", 1, 1},
    {"2025/3/4 10:00:00", d(2025, 3, 4), "A1", "苹果", "张三", 1, 700},
    {"2024/2/29", d(2024, 2, 29), "B2", "香蕉", "王五", 2, 400},
    {"2206/3/4", {}, "A1", "苹果", "张三", 1, 5000},
    {"not a date", {}, "A1", "苹果", "张三", 1, 100},
    {nullptr, {}, "A1", "苹果", "张三", 1, 100},
};

// Cents as the window writes money: no trailing zeros, no point for a whole amount.
QString money(qint64 cents) {
    QString text = QString::number(cents / 100);
    const qint64 rest = cents % 100;
    if (rest != 0) {
        text += u'.' + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
        if (text.endsWith(u'0')) text.chop(1);
    }
    return text;
}

// The figures of a span read from the table above, not from the ledger.
QStringList expected(const books::DayRange& days) {
    qint64 cents = 0, quantity = 0, sales = 0;
    std::set<QString> customers;
    for (const Sale& s : kSales) {
        if (!s.day.isValid() || s.day < days.from || s.day > days.to) continue;
        cents += s.cents;
        quantity += s.quantity;
        ++sales;
        const QString customer = QString::fromUtf8(s.customer).trimmed();
        if (!customer.isEmpty()) customers.insert(customer);
    }
    // Averages here are never a tie at half a cent.
    const qint64 average = sales == 0 ? 0 : (2 * cents + sales) / (2 * sales);
    EXPECT_NE(sales == 0 ? 1 : (2 * cents) % (2 * sales), sales);
    return {money(cents), QString::number(quantity), QString::number(sales), money(average),
            QString::number(customers.size())};
}

class AnalysisFigures : public ::testing::TestWithParam<Ledger> {
protected:
    void SetUp() override { SKIP_WITHOUT_SERVER(GetParam()); }
    TempStore store{usableLedger(GetParam())};
    MessageRecorder messages;
};
INSTANTIATE_ON_BOTH_LEDGERS(AnalysisFigures);

TEST_P(AnalysisFigures, TheWindowShowsWhatAnIndependentReadingOfTheLedgerGives) {
    for (const Sale& s : kSales)
        salesfixture::addSale(store, s.date ? QVariant(QString::fromUtf8(s.date)) : QVariant(),
                              QString::fromUtf8(s.code), QString::fromUtf8(s.name),
                              QString::fromUtf8(s.customer), double(s.quantity),
                              double(s.cents) / 100);
    AnalysisWindow window;
    window.setToday(d(2026, 3, 4));  // a Wednesday
    window.refresh();
    const auto shown = [&](const char* part) {
        QStringList out;
        for (const char* figure : {"Amount", "Quantity", "Sales", "Average", "Customers"})
            out << control<QLabel>(&window, (std::string(figure) + part).c_str())->text();
        return out;
    };
    const struct {
        PeriodKind kind;
        books::DayRange days;
        std::optional<books::DayRange> before;
    } periods[] = {
        {PeriodKind::Today, {d(2026, 3, 4), d(2026, 3, 4)}, books::DayRange{d(2026, 3, 3), d(2026, 3, 3)}},
        {PeriodKind::Week, {d(2026, 3, 2), d(2026, 3, 4)}, books::DayRange{d(2026, 2, 23), d(2026, 2, 25)}},
        {PeriodKind::Month, {d(2026, 3, 1), d(2026, 3, 4)}, books::DayRange{d(2026, 2, 1), d(2026, 2, 4)}},
        {PeriodKind::Year, {d(2026, 1, 1), d(2026, 3, 4)}, books::DayRange{d(2025, 1, 1), d(2025, 3, 4)}},
        {PeriodKind::All, {d(2024, 2, 29), d(2026, 3, 4)}, std::nullopt},
        {PeriodKind::Custom, {d(2026, 2, 28), d(2026, 3, 1)}, books::DayRange{d(2026, 2, 26), d(2026, 2, 27)}},
    };
    for (const auto& p : periods) {
        SCOPED_TRACE(int(p.kind));
        if (p.kind == PeriodKind::Custom)
            window.setCustomDays(p.days.from, p.days.to);
        else
            window.setPeriod(p.kind);
        EXPECT_EQ(window.days(), p.days);
        EXPECT_EQ(shown("Value"), expected(p.days));
        if (p.before) {
            QStringList before;
            for (const QString& figure : expected(*p.before)) before << QStringLiteral("上期：") + figure;
            EXPECT_EQ(shown("Before"), before);
        } else {
            EXPECT_EQ(shown("Before").value(0), QStringLiteral("上期：无"));
        }
    }
    EXPECT_EQ(control<QLabel>(&window, "UndatedLabel")->text(), QStringLiteral("日期无法识别：3 条"));
    messages.expectNone();
}

}  // namespace
