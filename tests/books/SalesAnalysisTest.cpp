/*
 * Tests the sales analysis end to end. The free functions turn dates written as text or bytes into
 * days, build each period's day range and the range it is compared with, and format changes, money
 * and CSV fields. books::SalesLedger::read takes an open store::Connection and reads the sales and
 * goods records once, after which every figure, bucket, ranking, stock list and CSV export is
 * queried from that ledger. Most tests fill a TempStore, open a connection on its connection
 * string and read a ledger before asking anything. The two-part tests use BetweenParts to run code
 * between the halves of a read, and compare the result with a read taken inside a transaction.
 */
#include <gtest/gtest.h>

#include "AnalysisPeriod.h"
#include "BetweenParts.h"
#include "Connection.h"
#include "Ledgers.h"
#include "NumberText.h"
#include "ReportTotals.h"
#include "QtPrinters.h"
#include "RowStream.h"
#include "SalesFixture.h"
#include "SalesLedger.h"
#include "SalesSummary.h"
#include "Schema.h"
#include "Statement.h"
#include "TempStore.h"

namespace {

using books::DayRange;
using books::PeriodKind;

// Shorthand so each case table keeps one line per case.
QDate d(int y, int m, int day) {
    return QDate(y, m, day);
}

// Each case pairs a text with the day it must give; a case written with {} holds a default QDate,
// which is invalid and marks a text that must be refused.
TEST(SaleDay, ReadsEveryFormADateIsWrittenInAndRefusesTheRest) {
    const struct {
        const char* text;
        QDate day;
    } cases[] = {
        {"2026/3/14 15:18:15", d(2026, 3, 14)},  // as a sale stores it
        {"2026/3/14", d(2026, 3, 14)},           // at midnight the time is left out
        {"2026/03/04 5:06:07", d(2026, 3, 4)},
        {"2026-03-14", d(2026, 3, 14)},
        {"2026-3-14 15:18", d(2026, 3, 14)},
        {"2026-03-14T15:18:15", d(2026, 3, 14)},
        {"2026.3.14 15:18:15", d(2026, 3, 14)},
        {"2026年3月14日", d(2026, 3, 14)},
        {"2026年3月14日 15:18:15", d(2026, 3, 14)},
        {"2026/3/14 下午 3:18:15", d(2026, 3, 14)},
        {"2026/3/14 3:18:15 PM", d(2026, 3, 14)},
        {" 2024/2/29 15:18:15 ", d(2024, 2, 29)},
        {"2026/2/30 15:18:15", {}},  // no such day
        {"2025/2/29", {}},
        {"2026/13/1", {}},
        {"2026-3/14", {}},  // mixed separators
        {"26/3/14", {}},
        {"3/14/2026", {}},
        {"2026/3/14 25:00:00", {}},
        {"2026/3/14 15:18:15 extra", {}},
        {"2026/3/14abc", {}},
        {"昨天", {}},
        {"", {}},
        {"2026/3/14 3:18 am", d(2026, 3, 14)},
        {"2026/3/14\t3:18", {}},  // only a blank or "T" before the time
        {"2026/3/14 pm3:18", d(2026, 3, 14)},
        {"2026/3/14 3:18 PMX", {}},
        {"2026/3/14 3:1", {}},
        {"2026/3/14 3:18:15.", {}},
        {"2026/3/14 3:18:15.250", d(2026, 3, 14)},
        {"2026/3/14\xc2\xa0"
         "15:18:15",
         {}},  // a no-break space is no blank between
        {"\xe3\x80\x80"
         "2026/3/14",
         d(2026, 3, 14)},  // an ideographic space is trimmed
        {"2026年3月14日下午3:18", d(2026, 3, 14)},
        {"2026年3月14", d(2026, 3, 14)},
        {"2026年3/14", {}},
        {"２０２６/3/14", {}},  // full-width digits are no digits
    };
    // The bytes the engine hands out are read by the same rules as a text.
    for (const auto& c : cases) {
        // Every case is tried twice, once through the std::string_view overload on the raw UTF-8
        // bytes and once through the QString overload, so both readers must agree on every text.
        for (const bool bytes : {false, true}) {
            const std::optional<QDate> day = bytes ? books::saleDay(std::string_view(c.text))
                                                   : books::saleDay(QString::fromUtf8(c.text));
            // The validity of the expected day picks the check: a valid day must be returned
            // exactly, an invalid one means no value at all.
            if (c.day.isValid()) {
                // ASSERT rather than EXPECT, so the dereference on the next line never runs on an
                // empty optional.
                ASSERT_TRUE(day.has_value()) << c.text << " bytes " << bytes;
                EXPECT_EQ(*day, c.day) << c.text << " bytes " << bytes;
            } else {
                EXPECT_FALSE(day.has_value()) << c.text << " bytes " << bytes;
            }
        }
    }
}

// periodDays builds the current range from the kind and today, and previousDays derives the
// compared range from that current range. Worked: Month on Friday 2 January 2026 is not used, but
// Week is, and starts Monday 29 December, five days, so its comparison is Monday 22 to Friday 26
// December.
TEST(AnalysisPeriod, EachPeriodAndTheOneItIsComparedWith) {
    const struct {
        PeriodKind kind;
        QDate today;
        DayRange current;
        std::optional<DayRange> previous;
    } cases[] = {
        // 本月 on 31 March: all of February, in a leap year too.
        {PeriodKind::Month,
         d(2026, 3, 31),
         {d(2026, 3, 1), d(2026, 3, 31)},
         DayRange{d(2026, 2, 1), d(2026, 2, 28)}},
        {PeriodKind::Month,
         d(2024, 3, 31),
         {d(2024, 3, 1), d(2024, 3, 31)},
         DayRange{d(2024, 2, 1), d(2024, 2, 29)}},
        // Mid-month: the same days of the month before; across the year end.
        {PeriodKind::Month,
         d(2026, 1, 15),
         {d(2026, 1, 1), d(2026, 1, 15)},
         DayRange{d(2025, 12, 1), d(2025, 12, 15)}},
        {PeriodKind::Month,
         d(2026, 5, 31),
         {d(2026, 5, 1), d(2026, 5, 31)},
         DayRange{d(2026, 4, 1), d(2026, 4, 30)}},
        // 本周 starts on Monday, also on a Sunday and on a Monday.
        {PeriodKind::Week,
         d(2026, 3, 15),
         {d(2026, 3, 9), d(2026, 3, 15)},
         DayRange{d(2026, 3, 2), d(2026, 3, 8)}},
        {PeriodKind::Week,
         d(2026, 3, 9),
         {d(2026, 3, 9), d(2026, 3, 9)},
         DayRange{d(2026, 3, 2), d(2026, 3, 2)}},
        {PeriodKind::Week,
         d(2026, 1, 2),
         {d(2025, 12, 29), d(2026, 1, 2)},
         DayRange{d(2025, 12, 22), d(2025, 12, 26)}},
        {PeriodKind::Today,
         d(2026, 1, 1),
         {d(2026, 1, 1), d(2026, 1, 1)},
         DayRange{d(2025, 12, 31), d(2025, 12, 31)}},
        // 本年 on 29 February: up to 28 February the year before.
        {PeriodKind::Year,
         d(2024, 2, 29),
         {d(2024, 1, 1), d(2024, 2, 29)},
         DayRange{d(2023, 1, 1), d(2023, 2, 28)}},
        {PeriodKind::Year,
         d(2026, 12, 31),
         {d(2026, 1, 1), d(2026, 12, 31)},
         DayRange{d(2025, 1, 1), d(2025, 12, 31)}},
    };
    for (const auto& c : cases) {
        const DayRange current = books::periodDays(c.kind, c.today);
        // The kind is printed as an int so a failing case can be told apart from the others of the
        // same day.
        EXPECT_EQ(current, c.current) << c.today.toString(Qt::ISODate).toStdString() << int(c.kind);
        EXPECT_EQ(books::previousDays(c.kind, current), c.previous)
            << c.today.toString(Qt::ISODate).toStdString() << int(c.kind);
    }
    // 自定义: the same number of days just before; ends given backwards are swapped.
    const DayRange custom =
        books::periodDays(PeriodKind::Custom, d(2026, 6, 1), {}, {d(2026, 3, 10), d(2026, 2, 27)});
    EXPECT_EQ(custom, (DayRange{d(2026, 2, 27), d(2026, 3, 10)}));
    // 27 February to 10 March 2026 holds 2 + 10 = 12 days, so the compared range is the 12 days
    // ending the day before, 15 to 26 February.
    EXPECT_EQ(books::previousDays(PeriodKind::Custom, custom),
              (DayRange{d(2026, 2, 15), d(2026, 2, 26)}));
    // 全部 is the ledger's span and has nothing before it.
    const DayRange all{d(2024, 5, 1), d(2026, 2, 1)};
    // For All, the third argument (the ledger's span) is returned as it is, whatever today is.
    EXPECT_EQ(books::periodDays(PeriodKind::All, d(2026, 6, 1), all), all);
    EXPECT_EQ(books::previousDays(PeriodKind::All, all), std::nullopt);
}

// The change is (current − previous) / previous in percent, with a sign: 150 against 100 gives
// +50%, and 2 against 3 gives −1/3, shown as −33.33%. Equal values show 0% with no sign, and a
// previous of 0 gives a dash instead of a division.
TEST(AnalysisPeriod, TheChangeInPercent) {
    EXPECT_EQ(books::changeText(150, 100), QStringLiteral("+50%"));
    EXPECT_EQ(books::changeText(2, 3), QStringLiteral("-33.33%"));
    EXPECT_EQ(books::changeText(5, 5), QStringLiteral("0%"));
    EXPECT_EQ(books::changeText(0, 4), QStringLiteral("-100%"));
    EXPECT_EQ(books::changeText(7, 0), QStringLiteral("—"));  // nothing to compare with
}

// On both ledgers: the rules read the file's and the server's rows alike.
class SalesLedgerTest : public ::testing::TestWithParam<Ledger> {
protected:
    // The order matters: fill writes the rows before read takes its snapshot of them, and
    // SKIP_WITHOUT_SERVER stops the test before anything touches a server ledger that isn't there.
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        // keys holds the goods keys fill created, so the stock tests can check which record each
        // row came from.
        keys = salesfixture::fill(store);
        connection.setConnectionString(store.connectionString());
        connection.open();
        // The ledger is read once here and every TEST_P only queries it.
        ledger = books::SalesLedger::read(connection);
    }
    // A member initialiser, so the store for the parameter's ledger exists when the fixture is
    // constructed, before SetUp fills it.
    TempStore store{usableLedger(GetParam())};
    salesfixture::GoodsKeys keys{};
    store::Connection connection;
    books::SalesLedger ledger;
};
// Runs every TEST_P of this fixture once for each Ledger value.
INSTANTIATE_ON_BOTH_LEDGERS(SalesLedgerTest);

books::Sums sums(double amount, double quantity, qint64 sales) {
    return {static_cast<long double>(qint64(amount * 10000 + 0.5)),
            static_cast<long double>(qint64(quantity * 10000 + 0.5)), sales};
}

// Each case gives a day range, its expected sums and its count of distinct customers. The whole
// span adds up the three months: 3.5 + 13.75 + 2.6 = 19.85 over 1 + 2 + 3 = 6 sales, with quantity
// 2 + 2 + 6 = 10.
TEST_P(SalesLedgerTest, FiguresOfASpanCountEverySaleOfItsDaysAndNoOther) {
    const struct {
        DayRange days;
        books::Sums sums;
        qint64 customers;
    } cases[] = {
        {{d(2025, 12, 31), d(2025, 12, 31)}, sums(3.5, 2, 1), 1},  // the year's last day
        {{d(2026, 1, 1), d(2026, 1, 31)}, sums(13.75, 2, 2), 2},   // both ends of January
        // A null amount or quantity adds nothing but the sale counts; an empty
        // name is no customer.
        {{d(2026, 2, 1), d(2026, 2, 28)}, sums(2.6, 6, 3), 2},
        {{d(2026, 3, 1), d(2026, 3, 31)}, sums(0, 0, 0), 0},  // no sales
        {{d(2025, 1, 1), d(2026, 12, 31)}, sums(19.85, 10, 6), 3},
        {{d(2026, 2, 2), d(2026, 2, 27)}, sums(0, 0, 0), 0},
    };
    for (const auto& c : cases) {
        const books::PeriodFigures f = ledger.figures(c.days);
        EXPECT_EQ(f.sums, c.sums) << c.days.from.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(f.customers, c.customers) << c.days.from.toString(Qt::ISODate).toStdString();
    }
    // The damaged and missing dates are counted, with their amounts, not dropped.
    EXPECT_EQ(ledger.undatedSales(), 3);
    EXPECT_EQ(ledger.undatedSums(), sums(157, 3, 3));
    EXPECT_EQ(ledger.saleCount(), 9);
    // The span runs from the first to the last sale's day, not to the whole months around them.
    EXPECT_EQ(ledger.saleDays(), (DayRange{d(2025, 12, 31), d(2026, 2, 28)}));

    // figureTexts gives amount, quantity, sales, average per sale and customers as texts.
    // January's 13.75 over 2 sales is shown as 6.87.
    const books::FigureTexts jan =
        books::figureTexts(ledger.figures({d(2026, 1, 1), d(2026, 1, 31)}));
    EXPECT_EQ(jan, (books::FigureTexts{"13.75", "2", "2", "6.87", "2"}));
    const books::FigureTexts none =
        books::figureTexts(ledger.figures({d(2026, 3, 1), d(2026, 3, 1)}));
    // A range without sales shows 0 everywhere, the average too, rather than dividing by a zero
    // count.
    EXPECT_EQ(none, (books::FigureTexts{"0", "0", "0", "0", "0"}));
}

// byDay gives one bucket per day from the first to the last day inclusive, in order, with zero
// sums for days without sales: 30 January to 2 February gives 4.
TEST_P(SalesLedgerTest, DaysAndMonthsIncludeTheEmptyOnesInOrder) {
    const auto days = ledger.byDay({d(2026, 1, 30), d(2026, 2, 2)});
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].start, d(2026, 1, 30));
    EXPECT_EQ(days[0].sums, sums(0, 0, 0));
    EXPECT_EQ(days[1].sums, sums(12, 1, 1));
    EXPECT_EQ(days[2].sums, sums(2.5, 6, 2));
    EXPECT_EQ(days[3].start, d(2026, 2, 2));
    EXPECT_EQ(days[3].sums, sums(0, 0, 0));

    // byMonth starts its buckets on the first of each month the range touches: 15 November 2025 to
    // 31 March 2026 touches November, December, January, February and March, 5 buckets.
    const auto months = ledger.byMonth({d(2025, 11, 15), d(2026, 3, 31)});
    ASSERT_EQ(months.size(), 5u);
    const books::Sums expected[] = {sums(0, 0, 0), sums(3.5, 2, 1), sums(13.75, 2, 2),
                                    sums(2.6, 6, 3), sums(0, 0, 0)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(months[i].start, d(2025, 11, 1).addMonths(i));
        EXPECT_EQ(months[i].sums, expected[i]) << i;
    }
    // A span cut inside a month counts only its own days of it.
    const auto cut = ledger.byMonth({d(2026, 1, 2), d(2026, 2, 1)});
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].sums, sums(12, 1, 1));
    EXPECT_EQ(cut[1].sums, sums(2.5, 6, 2));
}

// byGoods ranks by amount, high to low, and a goods is its code and name together: A001 under two
// names gives two entries.
TEST_P(SalesLedgerTest, GoodsAreTheirCodeAndNameTogetherAndCustomersTheirName) {
    const DayRange all = ledger.saleDays();
    const auto byAmount = ledger.byGoods(all);
    ASSERT_EQ(byAmount.size(), 3u);
    EXPECT_EQ(byAmount[0].code + byAmount[0].name, QStringLiteral("A001钢笔"));
    EXPECT_EQ(byAmount[0].sums, sums(12, 1, 1));
    EXPECT_EQ(byAmount[1].code + byAmount[1].name, QStringLiteral("A001铅笔"));
    EXPECT_EQ(byAmount[1].sums, sums(5.35, 3, 3));
    EXPECT_EQ(byAmount[2].code + byAmount[2].name, QStringLiteral("B002橡皮"));
    EXPECT_EQ(byAmount[2].sums, sums(2.5, 6, 2));

    // byGoodsQuantity ranks the same entries by quantity instead: 6, then 3, then 1.
    const auto byQuantity = ledger.byGoodsQuantity(all);
    ASSERT_EQ(byQuantity.size(), 3u);
    EXPECT_EQ(byQuantity[0].name, QStringLiteral("橡皮"));
    EXPECT_EQ(byQuantity[1].name, QStringLiteral("铅笔"));
    EXPECT_EQ(byQuantity[2].name, QStringLiteral("钢笔"));
    // The second argument caps how many entries come back.
    EXPECT_EQ(ledger.byGoods(all, 1).size(), 1u);
    EXPECT_TRUE(ledger.byGoods({d(2026, 3, 1), d(2026, 3, 31)}).empty());

    // The sale without a customer name keeps its own entry with an empty name, ranked by its
    // amount like any other customer.
    const auto customers = ledger.byCustomer(all);
    ASSERT_EQ(customers.size(), 4u);
    EXPECT_EQ(customers[0].name, QStringLiteral("张三"));
    EXPECT_EQ(customers[0].sums, sums(15.5, 3, 2));
    EXPECT_EQ(customers[1].name, QString());  // the sale without a name
    EXPECT_EQ(customers[2].name, QStringLiteral("李四"));
    EXPECT_EQ(customers[2].sums, sums(1.75, 2, 2));
    EXPECT_EQ(customers[3].name, QStringLiteral("王五"));
}

TEST_P(SalesLedgerTest, StockWarningsSlowMoversAndProfitComeFromTheGoodsRecords) {
    // Collects the names, so a whole list and its order are checked in one comparison.
    const auto names = [](const std::vector<books::GoodsStanding>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.name;
        return out;
    };
    // At or below the threshold; a null stock counts as none. A001 is one
    // goods by its code: 3 + 20 in stock, its latest row's name.
    const auto warnings = ledger.stockWarnings(5);
    EXPECT_EQ(names(warnings), (QStringList{"橡皮", "尺子", "胶水"}));
    EXPECT_EQ(warnings[0].key, keys.eraser);
    EXPECT_EQ(warnings[0].stock, 5.0);
    EXPECT_EQ(warnings[0].soldQuantity, 0.0);
    EXPECT_EQ(warnings[0].lastSale, d(2026, 2, 1));
    EXPECT_FALSE(warnings[1].lastSale.isValid());
    EXPECT_EQ(warnings[2].stock, std::nullopt);
    // With a threshold of 2.99 the goods holding 5 drops out, while the null stock stays in
    // because it counts as none.
    EXPECT_EQ(names(ledger.stockWarnings(2.99)), (QStringList{"尺子", "胶水"}));
    const auto all = ledger.stockWarnings(100);
    ASSERT_EQ(names(all), (QStringList{"钢笔", "橡皮", "尺子", "胶水", "本子"}));
    EXPECT_EQ(all[0].key, keys.pen);
    // 23 is the 3 and 20 of A001's two records added together.
    EXPECT_EQ(all[0].stock, 23.0);
    EXPECT_EQ(all[0].soldQuantity, 4.0);
    EXPECT_EQ(all[0].lastSale, d(2026, 2, 28));  // its code's sales, under either name

    // No sale in the last N days up to today, stock above 0. 橡皮 last sold
    // 1 February: inside the last 29 days on 1 March, outside the last 28.
    EXPECT_EQ(names(ledger.slowMovers(29, d(2026, 3, 1))), (QStringList{"本子"}));
    // Worked: counting back 28 days from 1 March leaves 1 February outside the window, so the
    // goods last sold that day now counts as slow.
    const auto slow = ledger.slowMovers(28, d(2026, 3, 1));
    EXPECT_EQ(names(slow), (QStringList{"橡皮", "本子"}));
    EXPECT_EQ(slow[0].key, keys.eraser);
    EXPECT_EQ(slow[0].lastSale, d(2026, 2, 1));

    // totalProfit adds the profit of the goods records, and topProfit returns at most the number
    // asked for, highest first, down to a loss of −1.5 in last place.
    EXPECT_DOUBLE_EQ(ledger.totalProfit(), 5.5);
    const auto top = ledger.topProfit(10);
    ASSERT_EQ(top.size(), 5u);  // 橡皮 has no profit recorded
    EXPECT_EQ(top[0].name, QStringLiteral("钢笔"));
    EXPECT_EQ(top[0].key, keys.pen);
    EXPECT_EQ(top[1].name, QStringLiteral("铅笔"));
    EXPECT_EQ(top[4].name, QStringLiteral("本子"));
    EXPECT_DOUBLE_EQ(top[4].profit, -1.5);
}

// previousDays for February 1 to 28 gives 1 to 28 January, which holds only the 1.75 sale. The
// undated count, 3, appears on both rows because an undated sale belongs to no period. February's
// average is 2.6 / 3, about 0.8667, shown as 0.87.
TEST_P(SalesLedgerTest, TheSummaryCsvHoldsTheSameFigures) {
    const DayRange feb{d(2026, 2, 1), d(2026, 2, 28)};
    const auto before = books::previousDays(PeriodKind::Month, feb);
    EXPECT_EQ(books::summaryCsv(ledger, feb, before, books::SummaryGrouping::Figures),
              QStringLiteral("期间,开始日期,结束日期,销售额,销售数量,销售笔数,平均每笔,客户数,"
                             "日期无法识别\n"
                             "本期,2026-02-01,2026-02-28,2.6,6,3,0.87,2,3\n"
                             "上期,2026-01-01,2026-01-28,1.75,1,1,1.75,1,3\n"));
    // Day grouping lists each day of the range in ISO form, and Month grouping labels its rows as
    // year-month.
    EXPECT_EQ(books::summaryCsv(ledger, {d(2026, 1, 31), d(2026, 2, 1)}, std::nullopt,
                                books::SummaryGrouping::Day),
              QStringLiteral("日期,销售额,销售数量,销售笔数\n"
                             "2026-01-31,12,1,1\n2026-02-01,2.5,6,2\n"));
    EXPECT_EQ(
        books::summaryCsv(ledger, ledger.saleDays(), std::nullopt, books::SummaryGrouping::Month),
        QStringLiteral("月份,销售额,销售数量,销售笔数\n"
                       "2025-12,3.5,2,1\n2026-01,13.75,2,2\n2026-02,2.6,6,3\n"));
    // The customer without a name gives a row that starts with a comma, the empty first field.
    EXPECT_EQ(books::summaryCsv(ledger, ledger.saleDays(), std::nullopt,
                                books::SummaryGrouping::Customer),
              QStringLiteral("客户姓名,销售额,销售数量,销售笔数\n"
                             "张三,15.5,3,2\n,2.5,5,1\n李四,1.75,2,2\n王五,0.1,0,1\n"));
    // A field holding a comma, a quote or a line break is wrapped in quotes, and each quote inside
    // it is doubled.
    EXPECT_EQ(books::csvField(QStringLiteral("a,\"b\"")), QStringLiteral("\"a,\"\"b\"\"\""));
    EXPECT_EQ(books::csvField(QStringLiteral("两\n行")), QStringLiteral("\"两\n行\""));
}

// A large 表3 is read in two halves at once and the upper added to the
// lower: the result must be the one pass's, whichever half holds the
// earlier days, with goods and customers met first in either half, amounts
// beyond 32 bits and damaged dates in both.
TEST(SalesLedgerInTwo, TheHalvesTogetherGiveWhatOnePassGives) {
    // Swapping which days the low and high keys carry checks that merging the halves does not
    // assume the upper half holds the later days.
    for (const bool upperEarlier : {false, true}) {
        SCOPED_TRACE(upperEarlier ? "upper half earlier" : "in date order");
        TempStore store;
        // Inserts one sale with an explicit key. Keys 1 to 4 and 100001 to 100004 give four rows
        // below the middle key and four above it.
        const auto sale = [&](qint64 key, const char* date, const char* code, const char* name,
                              const char* customer, double quantity, double amount) {
            store.insert(QStringLiteral("表3"),
                         {{QStringLiteral("ID"), key},
                          {QStringLiteral("销售日期"), QString::fromUtf8(date)},
                          {QStringLiteral("商品编码"), QString::fromUtf8(code)},
                          {QStringLiteral("商品名称"), QString::fromUtf8(name)},
                          {QStringLiteral("客户姓名"), QString::fromUtf8(customer)},
                          {QStringLiteral("销售数量"), quantity},
                          {QStringLiteral("销售金额"), amount}});
        };
        const char* lowerDay = upperEarlier ? "2026/3/2 9:00:00" : "2026/2/1 9:00:00";
        const char* upperDay = upperEarlier ? "2026/2/1 9:00:00" : "2026/3/2 9:00:00";
        sale(1, lowerDay, "A001", "铅笔", "张三", 2, 3.5);
        // In ten-thousandths this amount is 3000001234, which does not fit in 32 bits; the
        // quantity becomes 2500000000.
        sale(2, lowerDay, "A001", "钢笔", "王五", 250000, 300000.1234);  // beyond 2^31
        // An unreadable date makes this an undated sale. With the empty date further down, the
        // undated sales are 2, worth 100 + 7 = 107.
        sale(3, "坏日期", "A001", "铅笔", "张三", 1, 100);
        sale(4, "2026/2/15", "A001", "钢笔", "张三", 1, 12);
        sale(100001, upperDay, "C003", "胶水", "李四", 3, 4.5);  // met in the upper half only
        sale(100002, upperDay, "A001", "铅笔", "张三", 1, 1.75);
        sale(100003, upperDay, "C003", "胶水", "王五", 1, -500000.5);  // beyond 2^31
        sale(100004, "", "C003", "胶水", "李四", 1, 7);
        store.insertGoods(QStringLiteral("A001"), QStringLiteral("铅笔"), 1, 3);
        store.insertGoods(QStringLiteral("C003"), QStringLiteral("胶水"), 1, 2);
        store.insertGoods(QStringLiteral("D004"), QStringLiteral("尺子"), 1, 4);
        store::Connection c;
        c.setConnectionString(store::Connection::currentConnectionString());
        c.open();
        // One part after the other, so that the table is split at its middle key.
        bool split = false;
        const books::SalesLedger halves = [&] {
            // The BetweenParts object lives only for this one read and goes when the lambda
            // returns.
            const BetweenParts between([&] { split = true; });
            return books::SalesLedger::read(c);
        }();
        ASSERT_TRUE(split);
        // The single pass is the reference that every figure of the halves is compared against.
        const books::SalesLedger onePass = [&] {
            store::Connection::Transaction inside(c);  // no split inside a transaction
            return books::SalesLedger::read(c);
        }();
        // The halves were read as halves.
        int upperRows = 0;
        // forEachRowInTwo hands lower-half rows to the first callback and upper-half rows to the
        // second. Four upper rows confirm the split fell between keys 4 and 100001.
        ASSERT_TRUE(store::forEachRowInTwo(
            c, store::Statement::table(store::Tables::Sales), [](const store::StreamRow&) {},
            [&](const store::StreamRow&) { ++upperRows; }));
        ASSERT_EQ(upperRows, 4);

        // Formats every field, with amount and quantity as whole ten-thousandths, so two rankings
        // compare in a single check.
        const auto entries = [](const std::vector<books::RankedEntry>& v) {
            QStringList out;
            for (const auto& e : v)
                out << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(e.code, e.name)
                           .arg(qint64(e.sums.amount))
                           .arg(qint64(e.sums.quantity))
                           .arg(e.sums.sales);
            return out;
        };
        const auto standings = [](const std::vector<books::GoodsStanding>& v) {
            QStringList out;
            for (const auto& g : v) out << g.code + g.name + g.lastSale.toString(Qt::ISODate);
            return out;
        };
        const DayRange all{d(2026, 1, 1), d(2026, 12, 31)};
        for (const books::SalesLedger* l : {&halves, &onePass}) {
            SCOPED_TRACE(l == &halves ? "halves" : "one pass");
            EXPECT_EQ(l->saleCount(), 8);
            EXPECT_EQ(l->undatedSales(), 2);
            EXPECT_EQ(l->undatedSums(), sums(107, 2, 2));
            EXPECT_EQ(l->saleDays(), (DayRange{d(2026, 2, 1), d(2026, 3, 2)}));
            // Worked: the six dated amounts in ten-thousandths are 3000001234, 35000, 120000,
            // 45000, 17500 and −5000005000. The quantities total 2500000000 + 80000, and the count
            // is the 8 sales less the 2 undated.
            EXPECT_EQ(l->figures(all).sums,
                      (books::Sums{3000001234.0L + 35000 + 120000 + 45000 + 17500 - 5000005000,
                                   2500000000.0L + 20000 + 10000 + 30000 + 10000 + 10000, 6}));
            EXPECT_EQ(l->figures(all).customers, 3);
            // The glue's entry ends last because 45000 − 5000005000 = −4999960000, even though it
            // was first met only in the upper half.
            EXPECT_EQ(entries(l->byGoods(all)),
                      (QStringList{"A001 钢笔 3000121234 2500010000 2", "A001 铅笔 52500 30000 2",
                                   "C003 胶水 -4999960000 40000 2"}));
            // The top customer is 35000 + 120000 + 17500 = 172500 over 3 dated sales, quantity
            // 40000. The undated 100 is left out, and the entry starts with a space because a
            // customer entry has an empty code.
            EXPECT_EQ(entries(l->byCustomer(all, 1)), (QStringList{" 张三 172500 40000 3"}));
            // A001's latest sale is 2 March in both orders. The glue is sold only on the upper
            // half's day, so its last sale moves with upperEarlier. D004 is never sold and shows
            // no date.
            EXPECT_EQ(
                standings(l->stockWarnings(10)),
                (QStringList{
                    "A001铅笔" + QString::fromUtf8(upperEarlier ? "2026-03-02" : "2026-03-02"),
                    "C003胶水" + QString::fromUtf8(upperEarlier ? "2026-02-01" : "2026-03-02"),
                    "D004尺子"}));
        }
        // Beyond the whole year, the two single days each hold one half's sales, so each half's
        // part of the merge is also checked alone.
        for (const auto& days : {all, DayRange{d(2026, 2, 1), d(2026, 2, 1)},
                                 DayRange{d(2026, 3, 2), d(2026, 3, 2)}}) {
            EXPECT_EQ(halves.figures(days), onePass.figures(days));
            EXPECT_EQ(entries(halves.byGoodsQuantity(days)),
                      entries(onePass.byGoodsQuantity(days)));
            EXPECT_EQ(entries(halves.byCustomer(days)), entries(onePass.byCustomer(days)));
            const auto daysOf = [](const std::vector<books::SalesBucket>& v) {
                QStringList out;
                for (const auto& b : v)
                    out << b.start.toString(Qt::ISODate) + QString::number(qint64(b.sums.amount));
                return out;
            };
            EXPECT_EQ(daysOf(halves.byDay(days)), daysOf(onePass.byDay(days)));
        }
    }
}

// Another till commits a sale while 表3 is read in two parts: the parts
// show two states of the ledger, so it is read again in one pass, and the
// figures are those of the ledger with that sale.
TEST(SalesLedgerInTwo, ASaleCommittedBetweenThePartsIsCountedOnceAsOnePassCountsIt) {
    TempStore store;
    // Four sales of 2.5 on one day, two below and two above the middle key, so the table is read
    // in two parts.
    for (const qint64 key : {qint64(1), qint64(2), qint64(100001), qint64(100002)})
        store.insert(QStringLiteral("表3"),
                     {{QStringLiteral("ID"), key},
                      {QStringLiteral("销售日期"), QStringLiteral("2026/3/2 9:00:00")},
                      {QStringLiteral("商品编码"), QStringLiteral("A001")},
                      {QStringLiteral("商品名称"), QStringLiteral("铅笔")},
                      {QStringLiteral("客户姓名"), QStringLiteral("张三")},
                      {QStringLiteral("销售数量"), 1.0},
                      {QStringLiteral("销售金额"), 2.5}});
    store.insertGoods(QStringLiteral("A001"), QStringLiteral("铅笔"), 1, 3);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    c.open();
    int commits = 0;
    const books::SalesLedger ledger = [&] {
        // Runs between the parts. Only the first call commits, so if the callback ran again it
        // could not add a second sale.
        const BetweenParts between([&] {
            if (commits++ > 0) return;
            // A separate connection stands for another till, outside the reading connection.
            store::Connection till;
            till.setConnectionString(store::Connection::currentConnectionString());
            till.open();
            salesfixture::addSale(store, QStringLiteral("2026/3/2 10:00:00"),
                                  QStringLiteral("B002"), QStringLiteral("钢笔"),
                                  QStringLiteral("李四"), 2, 12.25);
            // The stock change shows whether the goods records are read again in the same state as
            // the sales.
            till.exec(QStringLiteral("update 表1 set 库存数量 = 0 where 商品编码 = 'A001'"));
        });
        return books::SalesLedger::read(c);
    }();
    // One call means the callback ran between the parts just once and was not run again.
    EXPECT_EQ(commits, 1);
    const books::SalesLedger onePass = [&] {
        store::Connection::Transaction inside(c);
        return books::SalesLedger::read(c);
    }();
    const DayRange day{d(2026, 3, 2), d(2026, 3, 2)};
    for (const books::SalesLedger* l : {&ledger, &onePass}) {
        SCOPED_TRACE(l == &ledger ? "read in two" : "one pass");
        EXPECT_EQ(l->saleCount(), 5);
        // Worked: the four 2.5 sales are 4 × 25000, plus 12.25 as 122500. Quantity is 4 + 2 = 6 as
        // 60000, over 5 sales.
        EXPECT_EQ(l->figures(day).sums, (books::Sums{4 * 25000 + 122500.0L, 60000, 5}));
        EXPECT_EQ(l->figures(day).customers, 2);
        const auto goods = l->byGoods(day);
        ASSERT_EQ(goods.size(), 2u);
        // B002 comes first because 12.25 is more than A001's 4 × 2.5 = 10.
        EXPECT_EQ(goods[0].code, QStringLiteral("B002"));
        // 表1 too as it stands after the commit.
        ASSERT_EQ(l->stockWarnings(0).size(), 1u);
        EXPECT_EQ(l->stockWarnings(0)[0].code, QStringLiteral("A001"));
    }
}

// Z1's two sales net 3000001234 − 5000005000 = −2000003766 ten-thousandths, below −2^31, and its
// quantity is 2500000000 + 10000.
TEST(SalesLedgerLarge, SumsBeyondThirtyTwoBitsStayExactAndTiesGoByCodeThenName) {
    TempStore store;
    const auto sale = [&](const QString& code, const QString& name, double quantity,
                          double amount) {
        salesfixture::addSale(store, QStringLiteral("2026/5/4 10:00:00"), code, name,
                              QStringLiteral("张三"), quantity, amount);
    };
    sale(QStringLiteral("Z1"), QStringLiteral("钢琴"), 250000, 300000.1234);  // beyond 2^31
    sale(QStringLiteral("Z1"), QStringLiteral("钢琴"), 1, -500000.5);
    sale(QStringLiteral("B"), QStringLiteral("乙"), 2, 3.5);
    sale(QStringLiteral("A"), QStringLiteral("乙"), 2, 3.5);
    sale(QStringLiteral("A"), QStringLiteral("甲"), 2, 3.5);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    c.open();
    const books::SalesLedger ledger = books::SalesLedger::read(c);
    const DayRange day{d(2026, 5, 4), d(2026, 5, 4)};
    EXPECT_EQ(ledger.figures(day).sums,
              (books::Sums{-2000003766.0L + 3 * 35000, 2500070000.0L, 5}));
    // The three goods at 3.5 tie on amount and are ordered by code, then by name, with 乙 before 甲.
    // Z1, with the negative amount, ends last.
    const auto goods = ledger.byGoods(day);
    ASSERT_EQ(goods.size(), 4u);
    QStringList order;
    for (const auto& g : goods) order << g.code + g.name;
    EXPECT_EQ(order, (QStringList{"A乙", "A甲", "B乙", "Z1钢琴"}));
    EXPECT_EQ(goods[3].sums, (books::Sums{-2000003766.0L, 2500010000.0L, 2}));
    // The only customer holds every quantity: 2500000000 + 10000 + 3 × 20000 = 2500070000.
    EXPECT_EQ(ledger.byCustomer(day)[0].sums.quantity, 2500070000);
}


// The stock lists are a reorder list: a goods restocked has a row of 表1
// per delivery, and is one goods by its code (by its name where it has
// none), with its rows' stock summed and its latest supplier; its sales are
// its code's, also those made before it was renamed.
class StockListsTest : public ::testing::TestWithParam<Ledger> {
protected:
    // Only the skip happens here: each test writes its own records into the empty store.
    void SetUp() override { SKIP_WITHOUT_SERVER(GetParam()); }
    // Inserts one goods record with its stock, supplier, contact and phone, and returns its key.
    // An invalid QVariant gives a null stock.
    qint64 goods(const char* code, const char* name, const QVariant& stock, const char* supplier,
                 const char* contact, const char* phone) {
        return store.insertGoods(QString::fromUtf8(code), QString::fromUtf8(name), 1, 1,
                                 {{QStringLiteral("库存数量"), stock},
                                  {QStringLiteral("供货单位"), QString::fromUtf8(supplier)},
                                  {QStringLiteral("联系人"), QString::fromUtf8(contact)},
                                  {QStringLiteral("联系电话"), QString::fromUtf8(phone)}});
    }
    // Each sale is for one unit at 1.0 to the same customer, so only its date, code and name
    // matter.
    void sale(const char* date, const char* code, const char* name) {
        salesfixture::addSale(store, QString::fromUtf8(date), QString::fromUtf8(code),
                              QString::fromUtf8(name), QStringLiteral("张三"), 1.0, 1.0);
    }
    // Each call opens a fresh connection and reads the whole ledger, passing 1 March 2026 as the
    // date argument.
    books::SalesLedger read() {
        store::Connection c;
        c.setConnectionString(store.connectionString());
        c.open();
        return books::SalesLedger::read(c, d(2026, 3, 1));
    }
    TempStore store{usableLedger(GetParam())};
};
INSTANTIATE_ON_BOTH_LEDGERS(StockListsTest);

// Worked: A1's rows hold 3 + 50 = 53, with the later row's supplier and key. B2's hold 0 + 2 = 2.
// The codeless sugar rows group by name to 1 + 1.5 = 2.5.
TEST_P(StockListsTest, GoodsAreTheirCodesRowsTogetherWithTheLatestSupplier) {
    goods("A1", "苹果", 3.0, "老果园", "王", "111");
    const qint64 apples = goods("A1", "苹果", 50.0, "新果园", "李", "222");
    goods("B2", "香蕉", 0.0, "甲", "甲", "1");
    const qint64 bananas = goods("B2", "香蕉", 2.0, "乙", "乙", "2");
    const qint64 sugar = goods("", "散装糖", 1.0, "糖厂", "赵", "3");
    goods("", "散装糖", 1.5, "糖厂", "赵", "3");
    goods("", "冰糖", 9.0, "", "", "");
    const qint64 pears = goods("C3", "梨", 10.0, "梨园", "钱", "4");
    goods("D4", "无货", QVariant(), "", "", "");
    sale("2026/2/1 10:00:00", "A1", "苹果");
    sale("2026/2/10 10:00:00", "C3", "旧梨");  // sold before the record was renamed
    sale("2026/1/5 10:00:00", "", "散装糖");
    sale("2026/2/20 10:00:00", "", "冰糖");
    // This sale names the sugar but has code B2X, so it is not counted for the codeless sugar.
    sale("2026/2/25 10:00:00", "B2X", "散装糖");  // another code: another goods
    const books::SalesLedger ledger = read();

    // A null stock prints as null and a goods never sold as never, so both stand out in one string
    // per goods.
    const auto rows = [](const std::vector<books::GoodsStanding>& v) {
        QStringList out;
        for (const auto& g : v)
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                       .arg(g.code, g.name,
                            g.stock ? QString::number(*g.stock) : QStringLiteral("null"),
                            g.lastSale.isValid() ? g.lastSale.toString(Qt::ISODate)
                                                 : QStringLiteral("never"),
                            g.supplier, g.contact, g.phone);
        return out;
    };
    // At or below 5 in stock: the apples' old row drained to 3 is no warning
    // beside the 50 delivered since.
    EXPECT_EQ(rows(ledger.stockWarnings(5)),
              (QStringList{"B2|香蕉|2|never|乙|乙|2", "|散装糖|2.5|2026-01-05|糖厂|赵|3",
                           "D4|无货|null|never|||"}));
    EXPECT_EQ(ledger.stockWarnings(5)[0].key, bananas);
    // The key is the second sugar record's, one past the first one inserted.
    EXPECT_EQ(ledger.stockWarnings(5)[1].key, sugar + 1);
    const auto everything = ledger.stockWarnings(1000);
    // Six goods: A1, B2, the two codeless names, C3 and D4. The second codeless name holds 9,
    // above 5, so it appears only here.
    ASSERT_EQ(everything.size(), 6u);
    EXPECT_EQ(rows({everything[0]}), (QStringList{"A1|苹果|53|2026-02-01|新果园|李|222"}));
    EXPECT_EQ(everything[0].key, apples);
    // C3 takes its last sale from the sale under its old name, 10 February.
    EXPECT_EQ(rows({everything[4]}), (QStringList{"C3|梨|10|2026-02-10|梨园|钱|4"}));
    EXPECT_EQ(everything[4].key, pears);

    // Not sold in the 30 days up to 1 March: the bananas, never sold, and the
    // sugar, last sold on 5 January; not the pears sold under their old name.
    EXPECT_EQ(rows(ledger.slowMovers(30, d(2026, 3, 1))),
              (QStringList{"B2|香蕉|2|never|乙|乙|2", "|散装糖|2.5|2026-01-05|糖厂|赵|3"}));
}

// Sums of 9.2E14 and more: a 64-bit count of ten-thousandths wrapped round
// to negative figures (-922337203685477.63 for 1E15).
TEST(SalesLedgerLarge, SumsPastTheRangeOfA64BitCountStayRight) {
    // Each case's amounts all have the same sign. The last case adds 123456789012.34 +
    // 877543210987.66 = 1001000000000.00, so the cents cancel.
    const struct {
        std::vector<double> amounts;
        const char* shown;
    } cases[] = {
        {{1e15}, "1000000000000000"},
        {{9e14, 9e14}, "1800000000000000"},
        {{2e15}, "2000000000000000"},
        {{-1e15}, "-1000000000000000"},
        {{123456789012.34, 877543210987.66}, "1001000000000"},
    };
    for (const auto& c : cases) {
        // A fresh store per case, so each case's sums are alone on the day.
        TempStore store;
        for (const double amount : c.amounts)
            salesfixture::addSale(store, QStringLiteral("2026/5/4 10:00:00"), QStringLiteral("Z"),
                                  QStringLiteral("钢琴"), QStringLiteral("张三"), amount, amount);
        store::Connection connection;
        connection.setConnectionString(store.connectionString());
        connection.open();
        const books::SalesLedger ledger = books::SalesLedger::read(connection, d(2026, 6, 1));
        const DayRange day{d(2026, 5, 4), d(2026, 5, 4)};
        SCOPED_TRACE(c.shown);
        const books::PeriodFigures f = ledger.figures(day);
        EXPECT_EQ(books::amountText(f.sums.amount), QString::fromUtf8(c.shown));
        EXPECT_EQ(books::amountText(ledger.byGoods(day)[0].sums.amount), QString::fromUtf8(c.shown));
        EXPECT_EQ(books::amountText(ledger.byCustomer(day)[0].sums.amount),
                  QString::fromUtf8(c.shown));
        EXPECT_EQ(books::amountText(ledger.byMonth(day)[0].sums.amount), QString::fromUtf8(c.shown));
        // The quantity's sign must follow the amount's sign, since both come from the same values.
        EXPECT_EQ(books::quantityValue(f.sums) > 0, c.amounts[0] > 0);
        // The commas on either side show the figure is a whole field of the goods CSV, not part of
        // a longer number.
        EXPECT_TRUE(books::summaryCsv(ledger, day, std::nullopt, books::SummaryGrouping::Goods)
                        .contains(u',' + QString::fromUtf8(c.shown) + u','));
    }
}

// A year mistyped (2206 for 2026) stretched 全部 over centuries: a sale
// dated before 2000 or after next year is counted as undated.
TEST(SalesLedgerDates, DaysOutsideThePlausibleYearsCountAsUndated) {
    // With 1 June 2026 as the date argument, the years kept are 2000 through 2027. The eight cases
    // have 3 inside those years and 5 outside.
    const struct {
        const char* date;
        bool dated;
    } cases[] = {
        {"2206/3/14 10:00:00", false}, {"1999/12/31 23:59:59", false}, {"2000/1/1", true},
        {"2026/3/14", true},           {"2027/12/31 23:59:59", true},   {"2028/1/1", false},
        {"1026/3/14", false},          {"9999/12/31", false},
    };
    TempStore store;
    int dated = 0;
    for (const auto& c : cases) {
        salesfixture::addSale(store, QString::fromUtf8(c.date), QStringLiteral("A"),
                              QStringLiteral("笔"), QStringLiteral("张三"), 1.0, 2.0);
        dated += c.dated;
    }
    store::Connection connection;
    connection.setConnectionString(store.connectionString());
    connection.open();
    const books::SalesLedger ledger = books::SalesLedger::read(connection, d(2026, 6, 1));
    // The count of cases minus those marked dated gives the undated count: 8 − 3 = 5.
    EXPECT_EQ(ledger.undatedSales(), qint64(std::size(cases)) - dated);
    EXPECT_EQ(ledger.saleDays(), (DayRange{d(2000, 1, 1), d(2027, 12, 31)}));
    EXPECT_EQ(books::SalesLedger::plausibleDays(d(2026, 6, 1)),
              (DayRange{d(2000, 1, 1), d(2027, 12, 31)}));
    // By year: each year of the span, the empty ones too.
    const auto years = ledger.byYear(ledger.saleDays());
    ASSERT_EQ(years.size(), 28u);
    EXPECT_EQ(years[0].start, d(2000, 1, 1));
    EXPECT_EQ(years[0].sums, sums(2, 1, 1));
    EXPECT_EQ(years[1].sums, sums(0, 0, 0));
    EXPECT_EQ(years[26].sums, sums(2, 1, 1));
    EXPECT_EQ(years[27].start, d(2027, 1, 1));
}

// A customer's name is trimmed as an empty one is: " " is no customer, and
// "张三 " is 张三.
TEST(SalesLedgerCustomers, BlankNamesAreNoCustomerAndNamesAreTrimmed) {
    TempStore store;
    // Worked: a space, an ideographic space, a tab and an empty name all trim to nothing, which is
    // 4 sales with no customer. The three forms of 张三 trim to one name with 3 sales, a trailing
    // ideographic space is dropped from 李四, and 中 文 keeps its inner space.
    const char* names[] = {" ", "\xe3\x80\x80", "\t", "张三", "张三 ", "\xc2\xa0张三", "",
                           "李四\xe3\x80\x80", "中 文"};
    for (const char* name : names)
        salesfixture::addSale(store, QStringLiteral("2026/5/4"), QStringLiteral("A"),
                              QStringLiteral("笔"), QString::fromUtf8(name), 1.0, 1.0);
    store::Connection connection;
    connection.setConnectionString(store.connectionString());
    connection.open();
    const books::SalesLedger ledger = books::SalesLedger::read(connection, d(2026, 6, 1));
    const DayRange day{d(2026, 5, 4), d(2026, 5, 4)};
    // Three customers: the trimmed names 张三, 李四 and 中 文. The empty name is not counted.
    EXPECT_EQ(ledger.figures(day).customers, 3);
    QStringList found;
    for (const auto& e : ledger.byCustomer(day)) found << e.name + u'=' + QString::number(e.sums.sales);
    // The empty name comes first because its 4 sales of 1.0 give the largest amount.
    EXPECT_EQ(found, (QStringList{"=4", "张三=3", "中 文=1", "李四=1"}));
}

// One rounding for every money figure, the printed reports' (ties at the
// cent to even): 1.005 showed "1" and 0.005 "0.01".
TEST(SalesSummary, MoneyFiguresRoundAsThePrintedTotalsDo) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {1.005, "1"},    {0.005, "0"},     {0.015, "0.01"},     {2.675, "2.67"},
        {0.125, "0.12"}, {-0.005, "0"},    {12345.675, "12345.67"}, {3, "3"},
        {0.1, "0.1"},    {-1.005, "-1"},
    };
    // Each value is shown three ways that must all agree: from its ten-thousandths count via
    // amountText, directly via totalLabelText, and via moneyText.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // addRounded4 adds the value, as a count of ten-thousandths, to a starting total of 0.
        const long double count = store::NumberText::addRounded4(0, c.value);
        EXPECT_EQ(books::amountText(count), QString::fromUtf8(c.shown));
        EXPECT_EQ(books::amountText(count), books::totalLabelText(c.value));
        EXPECT_EQ(books::moneyText(c.value), QString::fromUtf8(c.shown));
    }
    // 平均每笔 too.
    EXPECT_EQ(books::figureTexts({{10050, 0, 1}, 0}).average, QStringLiteral("1"));
    EXPECT_EQ(books::figureTexts({{100, 0, 2}, 0}).average, QStringLiteral("0"));
}

// A name that starts as a formula would run when a spreadsheet opens the
// CSV; it gets a single quote before it. Figures keep their sign.
TEST(SalesSummary, NamesThatLookLikeFormulasAreQuotedAndFiguresAreNot) {
    // Each name is used as code, goods name and customer. A leading =, +, −, @, tab or CR gets a
    // single quote. If the field also holds quotes or a CR, it is wrapped in quotes with inner
    // quotes doubled. An = inside a name, or a name that already starts with a quote, is left as
    // it is.
    const struct {
        const char* name;
        const char* field;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\",\"点我\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"点我\"\")\""},
        {"+86 138", "'+86 138"},
        {"-张三", "'-张三"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "'\tTAB"},
        {"\rCR", "\"'\rCR\""},
        {"张=三", "张=三"},
        {"'已引", "'已引"},
    };
    TempStore store;
    for (const auto& c : cases)
        salesfixture::addSale(store, QStringLiteral("2026/5/4"), QString::fromUtf8(c.name),
                              QString::fromUtf8(c.name), QString::fromUtf8(c.name), 1.0, -3.5);
    store::Connection connection;
    connection.setConnectionString(store.connectionString());
    connection.open();
    const books::SalesLedger ledger = books::SalesLedger::read(connection, d(2026, 6, 1));
    const DayRange day{d(2026, 5, 4), d(2026, 5, 4)};
    const QString goods =
        books::summaryCsv(ledger, day, std::nullopt, books::SummaryGrouping::Goods);
    const QString customers =
        books::summaryCsv(ledger, day, std::nullopt, books::SummaryGrouping::Customer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString field = QString::fromUtf8(c.field);
        // A goods row is code, then name, then the amount −3.5 with its minus sign unquoted, then
        // quantity and sales.
        EXPECT_TRUE(goods.contains(u'\n' + field + u',' + field + QStringLiteral(",-3.5,1,1\n")))
            << goods.toStdString();
        // A customer's name is trimmed first: "\tTAB" is TAB.
        if (c.name[0] != '\t' && c.name[0] != '\r')
            EXPECT_TRUE(customers.contains(u'\n' + field + QStringLiteral(",-3.5,1,1\n")))
                << customers.toStdString();
    }
}

}  // namespace
