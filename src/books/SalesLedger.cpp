#include "SalesLedger.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>

#include "Connection.h"
#include "NumberText.h"
#include "RowStream.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace books {

namespace Col = store::Columns;
using store::NumberText::addRounded4;

namespace {

// Past 9E14 the whole count no longer fits 64 bits: the reports' long double sum.
long double tenThousandths(const std::optional<double>& value) {
    if (!value) return 0;
    if (std::abs(*value) < 9.0e14) return store::NumberText::tenThousandths(*value);
    return addRounded4(0, *value);
}

// The code point at the start of UTF-8 bytes that may be a blank (U+0085,
// U+00A0, U+1680, U+2000 to U+205F, U+3000), and its length; 0 for the
// others. Han characters start at 0xE4: they are never decoded here.
std::pair<char32_t, std::size_t> blankCandidate(std::string_view b, std::size_t at) {
    const auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (at + 1 < b.size() && u(at) == 0xC2) return {char32_t(u(at + 1) & 0x3F) | 0x80, 2};
    if (at + 2 < b.size() && u(at) >= 0xE1 && u(at) <= 0xE3)
        return {char32_t((u(at) & 0x0F) << 12 | (u(at + 1) & 0x3F) << 6 | (u(at + 2) & 0x3F)),
                3};
    return {0, 0};
}

// A customer's name without the blanks around it, as QString::trimmed()
// takes them: " " is no name, as "" is, and "张三 " is 张三.
std::string_view trimmedName(std::string_view b) {
    const auto blank = [](char32_t c) { return c && QChar::isSpace(c); };
    for (;;) {
        if (!b.empty() && (b.front() == ' ' || (b.front() >= '\t' && b.front() <= '\r'))) {
            b.remove_prefix(1);
            continue;
        }
        const auto [c, n] = blankCandidate(b, 0);
        if (!blank(c)) break;
        b.remove_prefix(n);
    }
    for (;;) {
        if (!b.empty() && (b.back() == ' ' || (b.back() >= '\t' && b.back() <= '\r'))) {
            b.remove_suffix(1);
            continue;
        }
        bool cut = false;
        for (std::size_t n : {std::size_t(2), std::size_t(3)}) {
            if (b.size() < n) continue;
            const auto [c, length] = blankCandidate(b, b.size() - n);
            if (length == n && blank(c)) {
                b.remove_suffix(n);
                cut = true;
                break;
            }
        }
        if (!cut) break;
    }
    return b;
}

// A goods of the stock lists by its code, or by its name where the code is empty.
std::string groupKey(std::string_view code, std::string_view name) {
    std::string key(code.empty() ? "n" : "c");
    key.append(code.empty() ? name : code);
    return key;
}

std::optional<double> orNothing(double value) {
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

// The key of a goods: the code's length (as a varint), the code, the name;
// added to the end of `key`.
template <class Bytes>
void goodsKey(Bytes& key, std::string_view code, std::string_view name) {
    std::size_t n = code.size();
    do {
        key.push_back(char((n & 0x7f) | (n > 0x7f ? 0x80 : 0)));
        n >>= 7;
    } while (n);
    key.append(code);
    key.append(name);
}

std::pair<std::string_view, std::string_view> splitGoodsKey(std::string_view key) {
    std::size_t n = 0, at = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(key[at++]);
        n |= std::size_t(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    return {key.substr(at, n), key.substr(at + n)};
}

QString fromBytes(std::string_view b) {
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

}  // namespace

class SalesLedger::Part {
public:
    struct Dated {
        qint32 day;
        Sale sale;
    };
    ByteKeys goods;  // the code's length, the code and the name
    ByteKeys customers;
    // The dated sales in the order read, in blocks: a growing part is
    // never copied, and each block is given back once placed.
    std::vector<MappedVector<Dated>> dated;
    std::size_t datedCount = 0;
    std::vector<std::pair<long double, long double>> large;
    qint32 firstPlausible = 0, lastPlausible = 0;  // Julian days
    qint64 undated = 0;
    Sums undatedSums;

    enum { Date, Code, Name, Customer, Quantity, Amount };
    static store::Statement statement() {
        return store::Statement::columnsOf(store::Tables::Sales,
                                           {Col::SaleDate, Col::Code, Col::Name, Col::Customer,
                                            Col::SaleQuantity, Col::SaleAmount});
    }

    void take(const store::StreamRow& row) {
        const long double a = tenThousandths(row.number(Amount));
        const long double q = tenThousandths(row.number(Quantity));
        // A shop's sales mostly come in date order, many a day: the text of
        // the row before usually answers without parsing.
        const std::string_view dateText = row.text(Date);
        if (!m_lastKnown || dateText != m_lastDateText) {
            const std::optional<QDate> d = saleDay(dateText);
            m_lastDay = d ? qint32(d->toJulianDay()) : 0;
            if (m_lastDay < firstPlausible || m_lastDay > lastPlausible) m_lastDay = 0;
            m_lastDateText.assign(dateText);
            m_lastKnown = true;
        }
        if (m_lastDay == 0) {
            ++undated;
            undatedSums.add({a, q, 1});
            return;
        }
        // The row's goods and customer are looked up some rows later, when
        // the memory asked for now has come (see ByteKeys): the engine's
        // work on the rows between hides the wait.
        if (m_taken >= kAhead) lookUp(m_ring[m_taken % kAhead]);
        Waiting& w = m_ring[m_taken % kAhead];
        w.bytes.clear();
        goodsKey(w.bytes, row.text(Code), row.text(Name));
        w.goodsSize = w.bytes.size();
        w.bytes.append(trimmedName(row.text(Customer)));
        w.day = m_lastDay;
        w.amount = a;
        w.quantity = q;
        w.goodsHash = ByteKeys::hash(w.goods());
        w.customerHash = ByteKeys::hash(w.customer());
        goods.prefetchSlot(w.goodsHash);
        customers.prefetchSlot(w.customerHash);
        // Not behind a branch (see ByteKeys): before the ring is half full
        // this asks for an unused slot's bytes, which does no harm.
        const Waiting& half = m_ring[(m_taken + kAhead / 2) % kAhead];
        goods.prefetchBytes(half.goodsHash);
        customers.prefetchBytes(half.customerHash);
        ++m_taken;
    }

    // The rows still waiting, in the order read.
    void lookUpWaiting() {
        const std::uint64_t from = m_taken > kAhead ? m_taken - kAhead : 0;
        for (std::uint64_t i = from; i < m_taken; ++i) lookUp(m_ring[i % kAhead]);
        m_taken = 0;
    }

    // The sales of `upper`, read after this part's, as if this part had
    // read them: its goods and customers numbered after this part's own in
    // the order first met, as one pass numbers them.
    void append(Part&& upper) {
        const std::vector<std::uint32_t> goodsOf = numbered(goods, upper.goods);
        const std::vector<std::uint32_t> customerOf = numbered(customers, upper.customers);
        for (const std::uint32_t c : customerOf)
            if (c & kLarge) throw store::Error(QStringLiteral("Too many customers"));
        upper.goods = ByteKeys();
        upper.customers = ByteKeys();
        const auto largeBase = std::int32_t(large.size());
        large.insert(large.end(), upper.large.begin(), upper.large.end());
        for (MappedVector<Dated>& block : upper.dated) {
            for (Dated& d : block) {
                const std::uint32_t isLarge = d.sale.customer & kLarge;
                d.sale.goods = goodsOf[d.sale.goods];
                d.sale.customer = customerOf[d.sale.customer & ~kLarge] | isLarge;
                if (isLarge) d.sale.amount += largeBase;
            }
            dated.push_back(std::move(block));
        }
        datedCount += upper.datedCount;
        undated += upper.undated;
        undatedSums.add(upper.undatedSums);
        upper = Part();
    }

private:
    // The numbers in `into` of the strings of `from`, in order, added when
    // new: the hashes first, and each slot asked for some strings ahead,
    // as the table is far from the processor.
    static std::vector<std::uint32_t> numbered(ByteKeys& into, const ByteKeys& from) {
        const std::size_t n = from.size();
        std::vector<std::size_t> hashes(n);
        for (std::uint32_t i = 0; i < n; ++i) hashes[i] = ByteKeys::hash(from.bytes(i));
        std::vector<std::uint32_t> out(n);
        constexpr std::size_t kAhead = 8;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i + kAhead < n) into.prefetchSlot(hashes[i + kAhead]);
            out[i] = into.intern(from.bytes(i), hashes[i]);
        }
        return out;
    }

    Sale sale(std::uint32_t g, std::uint32_t c, long double amount, long double quantity) {
        const auto fits = [](long double v) { return v >= INT32_MIN && v <= INT32_MAX; };
        if (fits(amount) && fits(quantity) && !(c & kLarge))
            return {g, c, std::int32_t(amount), std::int32_t(quantity)};
        if (c & kLarge) throw store::Error(QStringLiteral("Too many customers"));
        large.emplace_back(amount, quantity);
        return {g, c | kLarge, std::int32_t(large.size() - 1), 0};
    }

    struct Waiting {
        qint32 day = 0;
        long double amount = 0, quantity = 0;
        std::size_t goodsHash = 0, customerHash = 0;
        std::size_t goodsSize = 0;
        std::string bytes;  // the goods key, then the customer
        std::string_view goods() const { return std::string_view(bytes).substr(0, goodsSize); }
        std::string_view customer() const { return std::string_view(bytes).substr(goodsSize); }
    };
    void lookUp(const Waiting& w) {
        const std::uint32_t g = goods.intern(w.goods(), w.goodsHash);
        const std::uint32_t c = customers.intern(w.customer(), w.customerHash);
        if (dated.empty() || dated.back().size() == kBlock) {
            dated.emplace_back();
            dated.back().reserve(kBlock);
        }
        dated.back().push_back({w.day, sale(g, c, w.amount, w.quantity)});
        ++datedCount;
    }
    static constexpr std::size_t kBlock = 262144;
    static constexpr std::size_t kAhead = 16;
    std::array<Waiting, kAhead> m_ring;
    std::uint64_t m_taken = 0;  // rows taken since the last lookUpWaiting()
    std::string m_lastDateText;
    qint32 m_lastDay = 0;
    bool m_lastKnown = false;
};

namespace {

// The goods of 表1 as read, before they are numbered among the sales' goods.
template <class Goods>
struct GoodsRead {
    enum { Code, Name, Stock, Sold, Profit, Supplier, Contact, Phone };
    static store::Statement statement() {
        return store::Statement::columnsOf(store::Tables::Goods,
                                           {Col::Code, Col::Name, Col::Stock, Col::SaleQuantity,
                                            Col::Profit, Col::Supplier, Col::Contact, Col::Phone});
    }
    MappedBytes keys;  // each row's goods key, one after another
    MappedVector<std::uint32_t> ends;
    MappedVector<std::size_t> hashes;
    MappedVector<qint64> rowKeys;
    MappedVector<double> profit;  // NaN for a null
    // The goods of the stock lists in the order first met.
    std::vector<Goods> goods;
    std::unordered_map<std::string, std::uint32_t> goodsOf;

    void take(const store::StreamRow& row) {
        const std::size_t from = keys.size();
        goodsKey(keys, row.text(Code), row.text(Name));
        ends.push_back(std::uint32_t(keys.size()));
        hashes.push_back(ByteKeys::hash(std::string_view(keys).substr(from)));
        constexpr double none = std::numeric_limits<double>::quiet_NaN();
        rowKeys.push_back(row.key());
        profit.push_back(row.number(Profit).value_or(none));

        const auto [at, added] =
            goodsOf.try_emplace(groupKey(row.text(Code), row.text(Name)), goods.size());
        if (added) goods.emplace_back();
        Goods& g = goods[at->second];
        const std::uint32_t r = std::uint32_t(rowKeys.size() - 1);
        // The latest row is the one added last: the highest key.
        if (added || row.key() > rowKeys[g.latestRow]) {
            g.latestRow = r;
            g.supplier = fromBytes(row.text(Supplier));
            g.contact = fromBytes(row.text(Contact));
            g.phone = fromBytes(row.text(Phone));
        }
        if (const auto v = row.number(Stock)) {
            g.stock = addRounded4(g.stock, *v);
            g.anyStock = true;
        }
        if (const auto v = row.number(Sold)) {
            g.sold = addRounded4(g.sold, *v);
            g.anySold = true;
        }
    }
    std::string_view key(std::size_t row) const {
        const std::size_t from = row == 0 ? 0 : ends[row - 1];
        return std::string_view(keys).substr(from, ends[row] - from);
    }
};

}  // namespace

DayRange SalesLedger::plausibleDays(const QDate& today) {
    return {QDate(2000, 1, 1), QDate(today.year() + 1, 12, 31)};
}

SalesLedger SalesLedger::read(store::Connection& connection, const QDate& today) {
    using store::Statement;
    SalesLedger l;

    // On a data file 表3 is read and grouped in two parts at once, one on
    // each core, and the upper part then added to the lower; the second
    // core reads 表1 first, and its part of 表3 is the smaller for it.
    std::optional<Part> lower(std::in_place), upper(std::in_place);
    const DayRange plausible = plausibleDays(today);
    const auto limit = [&](Part& p) {
        p.firstPlausible = qint32(plausible.from.toJulianDay());
        p.lastPlausible = qint32(plausible.to.toJulianDay());
    };
    limit(*lower);
    limit(*upper);
    using GoodsRead = books::GoodsRead<Goods>;
    std::optional<GoodsRead> goods(std::in_place);
    const Statement sales = Part::statement();
    const bool split = store::forEachRowInTwo(
        connection, sales, [&](const store::StreamRow& row) { lower->take(row); },
        [&](const store::StreamRow& row) { upper->take(row); }, GoodsRead::statement(),
        [&](const store::StreamRow& row) { goods->take(row); });
    if (split) {
        lower->lookUpWaiting();
        upper->lookUpWaiting();
        lower->append(std::move(*upper));
    } else {
        lower.emplace();
        limit(*lower);
        goods.emplace();
        store::forEachRow(connection, sales,
                          [&](const store::StreamRow& row) { lower->take(row); });
        lower->lookUpWaiting();
        store::forEachRow(connection, GoodsRead::statement(),
                          [&](const store::StreamRow& row) { goods->take(row); });
    }
    upper.reset();
    Part& part = *lower;
    using Dated = Part::Dated;
    std::vector<MappedVector<Dated>>& dated = part.dated;
    l.m_goodsKeys = std::move(part.goods);
    l.m_customers = std::move(part.customers);
    l.m_large = std::move(part.large);
    l.m_undated = part.undated;
    l.m_undatedSums = part.undatedSums;

    // Into day order by counting: the days are few, the sales many. A shop
    // writes its sales in date order, and then they are only copied.
    l.m_lastSaleDay.assign(l.m_goodsKeys.size(), 0);
    if (part.datedCount != 0) {
        qint32 lo = dated.front().front().day, hi = lo;
        bool inOrder = true;
        for (const MappedVector<Dated>& block : dated)
            for (const Dated& d : block) {
                inOrder = inOrder && d.day >= hi;
                lo = std::min(lo, d.day);
                hi = std::max(hi, d.day);
            }
        l.m_firstDay = lo;
        l.m_dayStart.assign(std::size_t(hi - lo) + 2, 0);
        for (const MappedVector<Dated>& block : dated)
            for (const Dated& d : block) ++l.m_dayStart[d.day - l.m_firstDay + 1];
        std::partial_sum(l.m_dayStart.begin(), l.m_dayStart.end(), l.m_dayStart.begin());
        std::vector<std::uint32_t> next;
        if (inOrder) {
            l.m_sales.reserve(part.datedCount);
        } else {
            next.assign(l.m_dayStart.begin(), l.m_dayStart.end() - 1);
            l.m_sales.resize(part.datedCount);
        }
        for (MappedVector<Dated>& block : dated) {
            for (const Dated& d : block) {
                if (inOrder)
                    l.m_sales.push_back(d.sale);
                else
                    l.m_sales[next[d.day - l.m_firstDay]++] = d.sale;
                qint32& last = l.m_lastSaleDay[d.sale.goods];
                last = std::max(last, d.day);
            }
            MappedVector<Dated>().swap(block);
        }
    }
    lower.reset();

    // The goods of 表1 numbered after those of the sales, in 表1's order, as
    // one pass over both tables numbers them.
    const std::size_t goodsRows = goods->rowKeys.size();
    l.m_goodsOfRow.reserve(goodsRows);
    constexpr std::size_t kAhead = 8;
    for (std::size_t r = 0; r < goodsRows; ++r) {
        if (r + kAhead < goodsRows) l.m_goodsKeys.prefetchSlot(goods->hashes[r + kAhead]);
        l.m_goodsOfRow.push_back(l.m_goodsKeys.intern(goods->key(r), goods->hashes[r]));
    }
    l.m_goodsRowKey = std::move(goods->rowKeys);
    l.m_profit = std::move(goods->profit);
    l.m_lastSaleDay.resize(l.m_goodsKeys.size(), 0);
    // A goods' last sale: its code's, whatever name the sale was made under
    // (a record renamed after it sold is still the goods that sold).
    l.m_goods = std::move(goods->goods);
    for (std::uint32_t k = 0; k < l.m_goodsKeys.size(); ++k) {
        if (l.m_lastSaleDay[k] == 0) continue;
        const auto [code, name] = splitGoodsKey(l.m_goodsKeys.bytes(k));
        const auto found = goods->goodsOf.find(groupKey(code, name));
        if (found == goods->goodsOf.end()) continue;
        qint32& last = l.m_goods[found->second].lastSaleDay;
        last = std::max(last, l.m_lastSaleDay[k]);
    }
    goods.reset();
    // Nothing is looked up by its text from here on.
    l.m_goodsKeys.finish();
    l.m_customers.finish();
    l.m_profit.shrink_to_fit();
    l.m_goods.shrink_to_fit();
    l.m_goodsRowKey.shrink_to_fit();
    l.m_goodsOfRow.shrink_to_fit();
    l.m_large.shrink_to_fit();
    return l;
}

std::pair<QString, QString> SalesLedger::goodsTexts(std::uint32_t goodsKey) const {
    const auto [code, name] = splitGoodsKey(m_goodsKeys.bytes(goodsKey));
    return {fromBytes(code), fromBytes(name)};
}

DayRange SalesLedger::saleDays() const {
    if (m_sales.empty()) return {};
    return {QDate::fromJulianDay(m_firstDay),
            QDate::fromJulianDay(m_firstDay + qint64(m_dayStart.size()) - 2)};
}

template <class Visit>
void SalesLedger::forEachSale(const DayRange& days, Visit&& visit) const {
    if (!days.isValid() || m_sales.empty()) return;
    const qint64 last = m_firstDay + qint64(m_dayStart.size()) - 2;
    const qint64 from = std::max(days.from.toJulianDay(), m_firstDay);
    const qint64 to = std::min(days.to.toJulianDay(), last);
    for (qint64 d = from; d <= to; ++d) {
        const std::uint32_t end = m_dayStart[d - m_firstDay + 1];
        for (std::uint32_t i = m_dayStart[d - m_firstDay]; i < end; ++i) visit(d, m_sales[i]);
    }
}

PeriodFigures SalesLedger::figures(const DayRange& days) const {
    PeriodFigures f;
    std::vector<bool> seen(m_customers.size());
    forEachSale(days, [&](qint64, const Sale& s) {
        f.sums.add(sumsOf(s));
        const std::uint32_t c = s.customer & ~kLarge;
        if (!seen[c]) {
            seen[c] = true;
            if (!m_customers.bytes(c).empty()) ++f.customers;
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
    forEachSale(days, [&](qint64 d, const Sale& s) { out[d - first].sums.add(sumsOf(s)); });
    return out;
}

std::vector<SalesBucket> SalesLedger::byMonth(const DayRange& days) const {
    std::vector<SalesBucket> out;
    if (!days.isValid()) return out;
    const QDate first(days.from.year(), days.from.month(), 1);
    for (QDate m = first; m <= days.to; m = m.addMonths(1)) out.push_back({m, {}});
    std::size_t at = 0;
    qint64 nextMonth = first.addMonths(1).toJulianDay();
    forEachSale(days, [&](qint64 d, const Sale& s) {
        while (d >= nextMonth) {
            ++at;
            nextMonth = QDate::fromJulianDay(nextMonth).addMonths(1).toJulianDay();
        }
        out[at].sums.add(sumsOf(s));
    });
    return out;
}

std::vector<SalesBucket> SalesLedger::byYear(const DayRange& days) const {
    std::vector<SalesBucket> out;
    if (!days.isValid()) return out;
    const int first = days.from.year();
    for (int y = first; y <= days.to.year(); ++y) out.push_back({QDate(y, 1, 1), {}});
    forEachSale(days, [&](qint64 d, const Sale& s) {
        out[std::size_t(QDate::fromJulianDay(d).year() - first)].sums.add(sumsOf(s));
    });
    return out;
}

std::vector<RankedEntry> SalesLedger::ranked(const DayRange& days, std::size_t limit,
                                             bool customers, bool byQuantity) const {
    std::vector<Sums> sums(customers ? m_customers.size() : m_goodsKeys.size());
    forEachSale(days, [&](qint64, const Sale& s) {
        sums[customers ? s.customer & ~kLarge : s.goods].add(sumsOf(s));
    });
    std::vector<std::uint32_t> keys;
    for (std::uint32_t k = 0; k < sums.size(); ++k)
        if (sums[k].sales > 0) keys.push_back(k);
    const auto label = [&](std::uint32_t k) -> std::pair<QString, QString> {
        if (customers) return {QString(), m_customers.text(k)};
        return goodsTexts(k);
    };
    const auto before = [&](std::uint32_t x, std::uint32_t y) {
        const long double x1 = byQuantity ? sums[x].quantity : sums[x].amount;
        const long double y1 = byQuantity ? sums[y].quantity : sums[y].amount;
        if (x1 != y1) return x1 > y1;
        const long double x2 = byQuantity ? sums[x].amount : sums[x].quantity;
        const long double y2 = byQuantity ? sums[y].amount : sums[y].quantity;
        if (x2 != y2) return x2 > y2;
        // Ties are few: their labels are made only for them.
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
        auto [code, name] = label(k);
        out.push_back({std::move(code), std::move(name), sums[k]});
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

GoodsStanding SalesLedger::standing(std::uint32_t goods) const {
    const Goods& g = m_goods[goods];
    auto [code, name] = goodsTexts(m_goodsOfRow[g.latestRow]);
    GoodsStanding s{m_goodsRowKey[g.latestRow], std::move(code), std::move(name), {}, {}, {},
                    g.supplier, g.contact, g.phone};
    if (g.anyStock) s.stock = store::NumberText::fromTenThousandths(g.stock);
    if (g.anySold) s.soldQuantity = store::NumberText::fromTenThousandths(g.sold);
    if (g.lastSaleDay != 0) s.lastSale = QDate::fromJulianDay(g.lastSaleDay);
    return s;
}

namespace {
double stockOf(long double tenThousandths) {
    return store::NumberText::fromTenThousandths(tenThousandths);
}
}  // namespace

std::vector<std::uint32_t> SalesLedger::stockWarningGoods(double threshold) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < m_goods.size(); ++i)
        if (stockOf(m_goods[i].stock) <= threshold) out.push_back(i);
    return out;
}

std::vector<std::uint32_t> SalesLedger::slowMoverGoods(int days, const QDate& today) const {
    std::vector<std::uint32_t> out;
    const qint64 recentFrom = today.toJulianDay() - days + 1;
    for (std::uint32_t i = 0; i < m_goods.size(); ++i) {
        if (stockOf(m_goods[i].stock) <= 0) continue;
        const qint64 last = m_goods[i].lastSaleDay;
        if (last == 0 || last < recentFrom) out.push_back(i);
    }
    return out;
}

std::vector<GoodsStanding> SalesLedger::stockWarnings(double threshold) const {
    std::vector<GoodsStanding> out;
    for (std::uint32_t i : stockWarningGoods(threshold)) out.push_back(standing(i));
    return out;
}

std::vector<GoodsStanding> SalesLedger::slowMovers(int days, const QDate& today) const {
    std::vector<GoodsStanding> out;
    for (std::uint32_t i : slowMoverGoods(days, today)) out.push_back(standing(i));
    return out;
}

double SalesLedger::totalProfit() const {
    long double total = 0;
    for (const double p : m_profit)
        if (!std::isnan(p)) total = addRounded4(total, p);
    return store::NumberText::fromTenThousandths(total);
}

std::vector<GoodsProfit> SalesLedger::topProfit(std::size_t limit) const {
    std::vector<std::uint32_t> rows;
    for (std::uint32_t i = 0; i < m_profit.size(); ++i)
        if (!std::isnan(m_profit[i])) rows.push_back(i);
    const auto before = [&](std::uint32_t x, std::uint32_t y) {
        if (m_profit[x] != m_profit[y]) return m_profit[x] > m_profit[y];
        return x < y;
    };
    limit = std::min(limit, rows.size());
    std::partial_sort(rows.begin(), rows.begin() + qsizetype(limit), rows.end(), before);
    std::vector<GoodsProfit> out;
    for (std::size_t i = 0; i < limit; ++i) {
        auto [code, name] = goodsTexts(m_goodsOfRow[rows[i]]);
        out.push_back(
            {m_goodsRowKey[rows[i]], std::move(code), std::move(name), m_profit[rows[i]]});
    }
    return out;
}

std::size_t SalesLedger::bytes() const {
    std::size_t b = sizeof(*this);
    b += m_dayStart.capacity() * 4 + m_sales.capacity() * sizeof(Sale) +
         m_large.capacity() * sizeof(m_large[0]);
    b += m_goodsKeys.memoryBytes() + m_customers.memoryBytes() + m_lastSaleDay.capacity() * 4;
    b += m_goodsRowKey.capacity() * 8 + m_goodsOfRow.capacity() * 4;
    b += m_profit.capacity() * 8 + m_goods.capacity() * sizeof(Goods);
    return b;
}

}  // namespace books
