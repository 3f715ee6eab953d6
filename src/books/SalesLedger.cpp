#include "SalesLedger.h"

#include <algorithm>
#include <numeric>

#include "Connection.h"
#include "Dataset.h"
#include "NumberText.h"
#include "Schema.h"
#include "StoreError.h"

namespace books {

namespace Col = store::Columns;
using store::NumberText::addRounded4;

namespace {

qint64 tenThousandths(const std::optional<double>& value) {
    return value ? addRounded4(0, *value) : 0;
}

int requireColumn(const store::Dataset& rows, const QString& name) {
    const int i = rows.columnIndex(name);
    if (i < 0) throw store::Error(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

struct PairHash {
    QString code, name;
    bool operator==(const PairHash&) const = default;
};
size_t qHash(const PairHash& k, size_t seed = 0) {
    return qHashMulti(seed, k.code, k.name);
}

}  // namespace

SalesLedger SalesLedger::read(store::Connection& connection) {
    using store::Statement;
    store::Dataset sales(connection,
                         Statement::columnsOf(store::Tables::Sales,
                                              {Col::SaleDate, Col::Code, Col::Name, Col::Customer,
                                               Col::SaleQuantity, Col::SaleAmount}));
    store::Dataset goods(
        connection, Statement::columnsOf(store::Tables::Goods, {Col::Code, Col::Name, Col::Stock,
                                                                Col::SaleQuantity, Col::Profit}));
    sales.open();
    goods.open();
    return fromDatasets(sales, goods);
}

SalesLedger SalesLedger::fromDatasets(const store::Dataset& sales, const store::Dataset& goods) {
    SalesLedger l;
    const int date = requireColumn(sales, Col::SaleDate);
    const int code = requireColumn(sales, Col::Code);
    const int name = requireColumn(sales, Col::Name);
    const int customer = requireColumn(sales, Col::Customer);
    const int quantity = requireColumn(sales, Col::SaleQuantity);
    const int amount = requireColumn(sales, Col::SaleAmount);

    // First pass: each sale's day and keys, in the file's order.
    struct Dated {
        qint32 day;
        std::uint32_t goods, customer;
        qint64 amount, quantity;
    };
    std::vector<Dated> dated;
    const int n = sales.rowCount();
    dated.reserve(n);
    QHash<QString, qint32> dayOfText;  // a shop's dates repeat: parse each text once
    QHash<PairHash, std::uint32_t> goodsIndex;
    QHash<QString, std::uint32_t> customerIndex;
    QString lastDateText;
    qint32 lastDay = 0;
    for (int r = 0; r < n; ++r) {
        const qint64 a = tenThousandths(sales.numberAt(r, amount));
        const qint64 q = tenThousandths(sales.numberAt(r, quantity));
        // Sales are mostly stored in date order: the text of the row before
        // usually answers without a lookup.
        QString dateText = sales.textAt(r, date);
        if (dateText != lastDateText) {
            auto found = dayOfText.constFind(dateText);
            if (found == dayOfText.cend()) {
                const std::optional<QDate> d =
                    sales.isNullAt(r, date) ? std::nullopt : saleDay(dateText);
                found = dayOfText.insert(dateText, d ? qint32(d->toJulianDay()) : 0);
            }
            lastDay = *found;
            lastDateText = std::move(dateText);
        }
        const qint32 day = lastDay;
        if (day == 0) {
            ++l.m_undated;
            l.m_undatedSums.add({a, q, 1});
            continue;
        }
        PairHash key{sales.textAt(r, code), sales.textAt(r, name)};
        auto g = goodsIndex.constFind(key);
        if (g == goodsIndex.cend()) {
            g = goodsIndex.insert(key, std::uint32_t(l.m_goodsKeys.size()));
            l.m_goodsKeys.push_back({std::move(key.code), std::move(key.name)});
        }
        const QString who = sales.textAt(r, customer);
        auto c = customerIndex.constFind(who);
        if (c == customerIndex.cend()) {
            c = customerIndex.insert(who, std::uint32_t(l.m_customerNames.size()));
            l.m_customerNames.push_back(who);
        }
        dated.push_back({day, *g, *c, a, q});
    }

    // Into day order by counting: the days are few, the sales many.
    if (!dated.empty()) {
        const auto [lo, hi] =
            std::minmax_element(dated.begin(), dated.end(),
                                [](const Dated& x, const Dated& y) { return x.day < y.day; });
        l.m_firstDay = lo->day;
        const std::size_t days = std::size_t(hi->day - lo->day) + 1;
        l.m_dayStart.assign(days + 1, 0);
        for (const Dated& d : dated) ++l.m_dayStart[d.day - l.m_firstDay + 1];
        std::partial_sum(l.m_dayStart.begin(), l.m_dayStart.end(), l.m_dayStart.begin());
        std::vector<std::uint32_t> next(l.m_dayStart.begin(), l.m_dayStart.end() - 1);
        const std::size_t count = dated.size();
        l.m_goodsOf.resize(count);
        l.m_customerOf.resize(count);
        l.m_amount.resize(count);
        l.m_quantity.resize(count);
        l.m_lastSaleDay.assign(l.m_goodsKeys.size(), 0);
        for (const Dated& d : dated) {
            const std::uint32_t at = next[d.day - l.m_firstDay]++;
            l.m_goodsOf[at] = d.goods;
            l.m_customerOf[at] = d.customer;
            l.m_amount[at] = d.amount;
            l.m_quantity[at] = d.quantity;
            l.m_lastSaleDay[d.goods] = std::max(l.m_lastSaleDay[d.goods], d.day);
        }
    }

    const int gCode = requireColumn(goods, Col::Code);
    const int gName = requireColumn(goods, Col::Name);
    const int gStock = requireColumn(goods, Col::Stock);
    const int gSold = requireColumn(goods, Col::SaleQuantity);
    const int gProfit = requireColumn(goods, Col::Profit);
    l.m_goods.reserve(goods.rowCount());
    for (int r = 0; r < goods.rowCount(); ++r) {
        GoodsRow row{goods.bookmarkAt(r),
                     goods.textAt(r, gCode),
                     goods.textAt(r, gName),
                     goods.numberAt(r, gStock),
                     goods.numberAt(r, gSold),
                     goods.numberAt(r, gProfit),
                     -1};
        const auto g = goodsIndex.constFind(PairHash{row.code, row.name});
        if (g != goodsIndex.cend()) row.goodsKey = qint32(*g);
        l.m_goods.push_back(std::move(row));
    }
    return l;
}

DayRange SalesLedger::saleDays() const {
    if (m_goodsOf.empty()) return {};
    return {QDate::fromJulianDay(m_firstDay),
            QDate::fromJulianDay(m_firstDay + qint64(m_dayStart.size()) - 2)};
}

template <class Visit>
void SalesLedger::forEachSale(const DayRange& days, Visit&& visit) const {
    if (!days.isValid() || m_goodsOf.empty()) return;
    const qint64 last = m_firstDay + qint64(m_dayStart.size()) - 2;
    const qint64 from = std::max(days.from.toJulianDay(), m_firstDay);
    const qint64 to = std::min(days.to.toJulianDay(), last);
    for (qint64 d = from; d <= to; ++d) {
        const std::uint32_t end = m_dayStart[d - m_firstDay + 1];
        for (std::uint32_t i = m_dayStart[d - m_firstDay]; i < end; ++i) visit(d, i);
    }
}

PeriodFigures SalesLedger::figures(const DayRange& days) const {
    PeriodFigures f;
    std::vector<bool> seen(m_customerNames.size());
    forEachSale(days, [&](qint64, std::uint32_t i) {
        f.sums.add({m_amount[i], m_quantity[i], 1});
        const std::uint32_t c = m_customerOf[i];
        if (!seen[c]) {
            seen[c] = true;
            if (!m_customerNames[c].isEmpty()) ++f.customers;
        }
    });
    return f;
}

std::vector<SalesBucket> SalesLedger::byDay(const DayRange& days) const {
    std::vector<SalesBucket> out;
    if (!days.isValid()) return out;
    out.resize(days.days());
    for (std::size_t i = 0; i < out.size(); ++i) out[i].start = days.from.addDays(qint64(i));
    const qint64 first = days.from.toJulianDay();
    forEachSale(days, [&](qint64 d, std::uint32_t i) {
        out[d - first].sums.add({m_amount[i], m_quantity[i], 1});
    });
    return out;
}

std::vector<SalesBucket> SalesLedger::byMonth(const DayRange& days) const {
    std::vector<SalesBucket> out;
    if (!days.isValid()) return out;
    const QDate first(days.from.year(), days.from.month(), 1);
    for (QDate m = first; m <= days.to; m = m.addMonths(1)) out.push_back({m, {}});
    std::size_t at = 0;
    qint64 nextMonth = first.addMonths(1).toJulianDay();
    forEachSale(days, [&](qint64 d, std::uint32_t i) {
        while (d >= nextMonth) {
            ++at;
            nextMonth = QDate::fromJulianDay(nextMonth).addMonths(1).toJulianDay();
        }
        out[at].sums.add({m_amount[i], m_quantity[i], 1});
    });
    return out;
}

std::vector<RankedEntry> SalesLedger::ranked(const DayRange& days, std::size_t limit,
                                             bool customers, bool byQuantity) const {
    const std::vector<std::uint32_t>& keyOf = customers ? m_customerOf : m_goodsOf;
    std::vector<Sums> sums(customers ? m_customerNames.size() : m_goodsKeys.size());
    forEachSale(days, [&](qint64, std::uint32_t i) {
        sums[keyOf[i]].add({m_amount[i], m_quantity[i], 1});
    });
    std::vector<std::uint32_t> keys;
    for (std::uint32_t k = 0; k < sums.size(); ++k)
        if (sums[k].sales > 0) keys.push_back(k);
    const auto label = [&](std::uint32_t k) -> std::pair<const QString&, const QString&> {
        static const QString none;
        if (customers) return {none, m_customerNames[k]};
        return {m_goodsKeys[k].code, m_goodsKeys[k].name};
    };
    const auto before = [&](std::uint32_t x, std::uint32_t y) {
        const qint64 x1 = byQuantity ? sums[x].quantity : sums[x].amount;
        const qint64 y1 = byQuantity ? sums[y].quantity : sums[y].amount;
        if (x1 != y1) return x1 > y1;
        const qint64 x2 = byQuantity ? sums[x].amount : sums[x].quantity;
        const qint64 y2 = byQuantity ? sums[y].amount : sums[y].quantity;
        if (x2 != y2) return x2 > y2;
        return label(x) < label(y);
    };
    if (limit > 0 && limit < keys.size()) {
        std::partial_sort(keys.begin(), keys.begin() + qsizetype(limit), keys.end(), before);
        keys.resize(limit);
    } else {
        std::sort(keys.begin(), keys.end(), before);
    }
    std::vector<RankedEntry> out;
    out.reserve(keys.size());
    for (std::uint32_t k : keys) {
        const auto [code, name] = label(k);
        out.push_back({code, name, sums[k]});
    }
    return out;
}

std::vector<RankedEntry> SalesLedger::byGoods(const DayRange& days, std::size_t limit) const {
    return ranked(days, limit, false, false);
}

std::vector<RankedEntry> SalesLedger::byGoodsQuantity(const DayRange& days,
                                                      std::size_t limit) const {
    return ranked(days, limit, false, true);
}

std::vector<RankedEntry> SalesLedger::byCustomer(const DayRange& days, std::size_t limit) const {
    return ranked(days, limit, true, false);
}

GoodsStanding SalesLedger::standing(std::size_t goodsRow) const {
    const GoodsRow& g = m_goods[goodsRow];
    GoodsStanding s{g.key, g.code, g.name, g.stock, g.sold, {}};
    if (g.goodsKey >= 0 && m_lastSaleDay[g.goodsKey] != 0)
        s.lastSale = QDate::fromJulianDay(m_lastSaleDay[g.goodsKey]);
    return s;
}

std::vector<GoodsStanding> SalesLedger::stockWarnings(double threshold) const {
    std::vector<GoodsStanding> out;
    for (std::size_t i = 0; i < m_goods.size(); ++i)
        if (m_goods[i].stock.value_or(0) <= threshold) out.push_back(standing(i));
    return out;
}

std::vector<GoodsStanding> SalesLedger::slowMovers(int days, const QDate& today) const {
    std::vector<GoodsStanding> out;
    const qint64 recentFrom = today.toJulianDay() - days + 1;
    for (std::size_t i = 0; i < m_goods.size(); ++i) {
        const GoodsRow& g = m_goods[i];
        if (g.stock.value_or(0) <= 0) continue;
        const qint64 last = g.goodsKey >= 0 ? m_lastSaleDay[g.goodsKey] : 0;
        if (last == 0 || last < recentFrom) out.push_back(standing(i));
    }
    return out;
}

double SalesLedger::totalProfit() const {
    qint64 total = 0;
    for (const GoodsRow& g : m_goods)
        if (g.profit) total = addRounded4(total, *g.profit);
    return store::NumberText::fromTenThousandths(total);
}

std::vector<GoodsProfit> SalesLedger::topProfit(std::size_t limit) const {
    std::vector<std::uint32_t> rows;
    for (std::uint32_t i = 0; i < m_goods.size(); ++i)
        if (m_goods[i].profit) rows.push_back(i);
    const auto before = [&](std::uint32_t x, std::uint32_t y) {
        if (*m_goods[x].profit != *m_goods[y].profit)
            return *m_goods[x].profit > *m_goods[y].profit;
        return x < y;
    };
    limit = std::min(limit, rows.size());
    std::partial_sort(rows.begin(), rows.begin() + qsizetype(limit), rows.end(), before);
    std::vector<GoodsProfit> out;
    for (std::size_t i = 0; i < limit; ++i) {
        const GoodsRow& g = m_goods[rows[i]];
        out.push_back({g.key, g.code, g.name, *g.profit});
    }
    return out;
}

std::size_t SalesLedger::bytes() const {
    const auto text = [](const QString& s) { return std::size_t(s.capacity()) * 2 + 24; };
    std::size_t b = sizeof(*this);
    b += m_dayStart.capacity() * 4 + m_goodsOf.capacity() * 4 + m_customerOf.capacity() * 4;
    b += m_amount.capacity() * 8 + m_quantity.capacity() * 8 + m_lastSaleDay.capacity() * 4;
    for (const GoodsKey& k : m_goodsKeys) b += text(k.code) + text(k.name);
    for (const QString& c : m_customerNames) b += text(c);
    for (const GoodsRow& g : m_goods) b += sizeof(GoodsRow) + text(g.code) + text(g.name);
    return b;
}

}  // namespace books
