#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "AnalysisPeriod.h"
#include "ByteKeys.h"
#include "MappedMemory.h"

namespace store {
class Connection;
}  // namespace store

namespace books {

// Money and quantities summed the reports' way: each value rounded to four
// decimals (ties to even) and added as a whole number of ten-thousandths, so
// a sum is the same in any order and in every place that shows it. The count
// is a long double, as the reports' running totals: a 64-bit one wraps round
// at 9.2E14.
struct Sums {
    long double amount = 0;    // 销售金额, ten-thousandths
    long double quantity = 0;  // 销售数量, ten-thousandths
    qint64 sales = 0;          // sale records
    void add(const Sums& other) {
        amount += other.amount;
        quantity += other.quantity;
        sales += other.sales;
    }
    bool operator==(const Sums&) const = default;
};

// The figures of one span of days.
struct PeriodFigures {
    Sums sums;
    qint64 customers = 0;  // distinct non-empty 客户姓名
    bool operator==(const PeriodFigures&) const = default;
};

// One column of the sales chart: a day, or a month.
struct SalesBucket {
    QDate start;  // the day, or the month's first day
    Sums sums;
};

// One goods (商品编码 and 商品名称 as stored with the sale) or one customer,
// with its sums over a span.
struct RankedEntry {
    QString code;  // empty for a customer
    QString name;  // 商品名称, or 客户姓名
    Sums sums;
};

// A goods of 表1 in the stock lists: its rows (one per restocking) taken
// together by 商品编码, or by 商品名称 where the code is empty.
struct GoodsStanding {
    qint64 key = 0;  // the rowid of its latest row, for finding it in the main window
    QString code, name;  // the latest row's
    std::optional<double> stock, soldQuantity;  // summed; nothing when every row's is null
    QDate lastSale;  // invalid when never sold
    QString supplier, contact, phone;  // 供货单位, 联系人, 联系电话 of the latest row
};

// A goods record and its running 销售利润.
struct GoodsProfit {
    qint64 key = 0;
    QString code, name;
    double profit = 0;
};

// The sales of 表3 and the goods of 表1 as the analysis needs them, read
// once as the engine hands the rows and grouped in memory: every question
// about a span of days is then answered from the sales of those days alone.
// Sales are held in day order, 16 bytes each; codes, names and customers
// once per distinct text, as UTF-8.
class SalesLedger {
public:
    // Reads 表3 (销售日期, 商品编码, 商品名称, 客户姓名, 销售数量, 销售金额)
    // and 表1 (商品编码, 商品名称, 库存数量, 销售数量, 销售利润, 供货单位,
    // 联系人, 联系电话) through `connection`. A sale dated outside
    // plausibleDays(today) counts as undated. Throws store::Error.
    static SalesLedger read(store::Connection& connection,
                            const QDate& today = QDate::currentDate());
    // The days a sale may be dated on: from 2000 to the end of the year
    // after `today`'s. A year mistyped (2206 for 2026) would otherwise
    // stretch 全部 over centuries.
    static DayRange plausibleDays(const QDate& today);

    qint64 saleCount() const { return qint64(m_sales.size()) + m_undated; }
    // Sales whose 销售日期 is no date, or no plausible one: in no span, but counted.
    qint64 undatedSales() const { return m_undated; }
    const Sums& undatedSums() const { return m_undatedSums; }
    // The first and the last sale day; invalid when there is no dated sale.
    DayRange saleDays() const;

    PeriodFigures figures(const DayRange& days) const;
    // Every day (or month) of the span in order, the empty ones too.
    std::vector<SalesBucket> byDay(const DayRange& days) const;
    std::vector<SalesBucket> byMonth(const DayRange& days) const;
    std::vector<SalesBucket> byYear(const DayRange& days) const;
    // The goods or customers with sales in the span, most 销售金额 first
    // (then most 销售数量, then by code and name); `limit` 0 for all.
    std::vector<RankedEntry> byGoods(const DayRange& days, std::size_t limit = 0) const;
    std::vector<RankedEntry> byGoodsQuantity(const DayRange& days, std::size_t limit = 0) const;
    std::vector<RankedEntry> byCustomer(const DayRange& days, std::size_t limit = 0) const;

    // The goods (their positions among goods()) whose summed 库存数量 is at
    // or below `threshold` (a null stock counts as 0), in 表1's order. A
    // goods' sales are those of its code; of its name where it has no code.
    std::vector<std::uint32_t> stockWarningGoods(double threshold) const;
    // Goods with stock above 0 and no sale in the `days` days up to `today`.
    std::vector<std::uint32_t> slowMoverGoods(int days, const QDate& today) const;
    // The goods at a position.
    GoodsStanding standing(std::uint32_t goods) const;
    std::size_t goodsCount() const { return m_goods.size(); }
    std::size_t goodsRowCount() const { return m_goodsRowKey.size(); }  // rows of 表1
    std::vector<GoodsStanding> stockWarnings(double threshold) const;
    std::vector<GoodsStanding> slowMovers(int days, const QDate& today) const;
    // The running 销售利润 of 表1: its total, and the goods most profitable first.
    double totalProfit() const;
    std::vector<GoodsProfit> topProfit(std::size_t limit) const;

    // Memory held, for the benchmark.
    std::size_t bytes() const;

private:
    // One dated sale. 销售金额 and 销售数量 in ten-thousandths; when either
    // does not fit in 32 bits, kLarge is set in `customer` and `amount` is
    // the place of both in m_large.
    struct Sale {
        std::uint32_t goods, customer;
        std::int32_t amount, quantity;
    };
    static constexpr std::uint32_t kLarge = 0x80000000u;
    // The sales of a part of 表3 as read, with goods and customers of its own.
    class Part;
    // A goods of the stock lists: its latest row of 表1, and its rows' sums.
    struct Goods {
        std::uint32_t latestRow = 0;
        long double stock = 0, sold = 0;  // ten-thousandths
        bool anyStock = false, anySold = false;
        qint32 lastSaleDay = 0;  // 0 when never sold
        QString supplier, contact, phone;
    };
    Sums sumsOf(const Sale& s) const {
        if (s.customer & kLarge) {
            const auto& [a, q] = m_large[std::size_t(s.amount)];
            return {a, q, 1};
        }
        return {static_cast<long double>(s.amount), static_cast<long double>(s.quantity), 1};
    }
    template <class Visit>
    void forEachSale(const DayRange& days, Visit&& visit) const;
    std::vector<RankedEntry> ranked(const DayRange& days, std::size_t limit, bool customers,
                                    bool byQuantity) const;
    // 商品编码 and 商品名称 of a goods key.
    std::pair<QString, QString> goodsTexts(std::uint32_t goodsKey) const;

    // Sales in day order; m_dayStart[d - m_firstDay] is the first of day d.
    // The large arrays are mapped: see MappedMemory.h.
    qint64 m_firstDay = 0;
    MappedVector<std::uint32_t> m_dayStart;
    MappedVector<Sale> m_sales;
    std::vector<std::pair<long double, long double>> m_large;
    qint64 m_undated = 0;
    Sums m_undatedSums;

    ByteKeys m_goodsKeys;                // the code's length, the code and the name
    MappedVector<qint32> m_lastSaleDay;  // per goods key, 0 when none
    ByteKeys m_customers;                // trimmed

    // 表1, one entry per row; numbers NaN for a null.
    MappedVector<qint64> m_goodsRowKey;
    MappedVector<std::uint32_t> m_goodsOfRow;
    MappedVector<double> m_profit;
    std::vector<Goods> m_goods;
};

}  // namespace books
