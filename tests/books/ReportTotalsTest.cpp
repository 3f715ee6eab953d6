/*
 * Checks the report helpers. RunningTotal rounds after every add, totalLabelText turns a total
 * into its label, and printDateText must ignore the default locale. reportTotals sums named
 * dataset columns, skipping nulls, and throws on an unknown column.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "Connection.h"
#include "Dataset.h"
#include "QtPrinters.h"
#include "ReportTotals.h"
#include "StoreError.h"
#include "TempStore.h"

namespace {

TEST(ReportTotals, EveryRowRoundsTheRunningTotalToFourDecimals) {
    books::RunningTotal third;
    // Each step rounds: 0.3333, then 0.6666, then 0.9999.
    for (int i = 0; i < 3; ++i) third.add(1.0 / 3);
    EXPECT_DOUBLE_EQ(third.value(), 0.9999);  // not 1
    books::RunningTotal cents;
    // 0.00004 rounds to 0 at four decimals, so two such adds still total 0.
    cents.add(0.00004);
    cents.add(0.00004);
    EXPECT_DOUBLE_EQ(cents.value(), 0.0);  // each rounds away on its own
    books::RunningTotal negative;
    negative.add(-2.5);
    negative.add(1.25);
    EXPECT_DOUBLE_EQ(negative.value(), -1.25);
}

TEST(ReportTotals, TheLabelIsTheTotalRoundedToCentsTheReportsWay) {
    const struct {
        double total;
        const char* label;
    } cases[] = {{1234.5, "1234.5"}, {2.675, "2.67"}, {0.125, "0.12"},
                 {100, "100"},       {0, "0"},        {0.9999, "1"},
                 {-2.675, "-2.67"},  {1.126, "1.13"}, {12345678.9051, "12345678.91"}};
    for (const auto& c : cases)
        EXPECT_EQ(books::totalLabelText(c.total), QString::fromUtf8(c.label)) << c.total;
}

TEST(ReportTotals, TotalsSkipNullsAndFollowTheColumnOrder) {
    TempStore store;
    // Each row leaves one of the two columns null. Totals come back in the order the columns are
    // asked for: 库存金额 2.25, then 销售金额 1.5.
    store.insertGoods(
        QStringLiteral("A"), {}, 1, 1,
        {{QStringLiteral("销售金额"), 1.5}, {QStringLiteral("库存金额"), QVariant()}});
    store.insertGoods(
        QStringLiteral("B"), {}, 1, 1,
        {{QStringLiteral("销售金额"), QVariant()}, {QStringLiteral("库存金额"), 2.25}});
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    store::Dataset goods(c, store::Statement::table(QStringLiteral("表1")));
    goods.open();
    const auto totals =
        books::reportTotals(goods, {QStringLiteral("库存金额"), QStringLiteral("销售金额")});
    EXPECT_EQ(totals, (std::vector<double>{2.25, 1.5}));
    EXPECT_THROW(books::reportTotals(goods, {QStringLiteral("无此列")}), store::Error);
}

// A nightly job under LANG=C or env -i still prints a Chinese date.
TEST(ReportTotals, ThePrintDateIsTheChineseShortDateWhateverTheLocale) {
    // The default locale is kept and restored at the end, so later tests are unaffected.
    const QLocale before;
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedKingdom),
                             QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(l);
        EXPECT_EQ(books::printDateText(QDate(2026, 3, 4)), QStringLiteral("2026/3/4"));
        EXPECT_EQ(books::printDateText(QDate(2026, 12, 12)), QStringLiteral("2026/12/12"));
    }
    QLocale::setDefault(before);
}

// The old 64-bit count printed 9E14 + 9E14 as -922337203685478.
TEST(ReportTotals, TotalsPastTheRangeOfA64BitCountStayRight) {
    books::RunningTotal big;
    // 1.8e15 is held exactly as a double.
    big.add(9e14);
    big.add(9e14);
    EXPECT_EQ(big.value(), 1.8e15);
    // The label is written in the general form, which turns scientific at 1E15.
    EXPECT_EQ(books::totalLabelText(big.value()), QStringLiteral("1.8E15"));
    books::RunningTotal fifteenDigits;
    fifteenDigits.add(465000000000000.0);
    fifteenDigits.add(465000000000000.0);
    // Below 1E15 the label keeps every digit.
    EXPECT_EQ(books::totalLabelText(fifteenDigits.value()), QStringLiteral("930000000000000"));
}

}  // namespace
