#include "SaleRules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "BoundRecord.h"
#include "Connection.h"
#include "KeepCurrent.h"
#include "NumberFields.h"
#include "NumberText.h"
#include "Reopen.h"
#include "Schema.h"
#include "StoreError.h"

namespace sales {
namespace {

using store::Dataset;
using store::KeepCurrent;
namespace NumberText = store::NumberText;
namespace Col = store::Columns;

// A column of the current row as a number, read through its text as every
// figure is; a null fails like an empty field would.
long double stored(const Dataset& ds, const QString& column) {
    return NumberText::toNumber(ds.text(column));
}

// The general form of a running total. Each term carries at most fifteen
// significant digits, so anything below the fifteenth digit of the largest
// term is left over from binary conversion (20.06 - 10 × 2.006 is not
// exactly 0 even in extended precision); it is rounded away so that a
// sold-out record shows 0 and not 8.67E-19.
QString settledSum(std::span<const long double> terms) {
    long double sum = 0, largest = 0;
    for (long double t : terms) {
        sum += t;
        largest = std::max(largest, std::fabs(t));
    }
    if (largest == 0 || !std::isfinite(sum)) return NumberText::general(sum);
    const int exponent = int(std::floor(std::log10(largest))) - 14;
    long double settled;
    if (exponent < 0) {
        const long double scale = std::pow(10.0L, -exponent);
        settled = std::roundl(sum * scale) / scale;
    } else {
        const long double quantum = std::pow(10.0L, exponent);
        settled = std::roundl(sum / quantum) * quantum;
    }
    return NumberText::general(settled);
}

QString settledSum(std::initializer_list<long double> terms) {
    return settledSum(std::span<const long double>(terms.begin(), terms.size()));
}

std::function<void(SaleStep)>& saleStepHook() {
    static std::function<void(SaleStep)> hook;
    return hook;
}

}  // namespace

void setSaleStepHook(std::function<void(SaleStep)> hook) {
    saleStepHook() = std::move(hook);
}

QString settledTotal(const QStringList& amounts) {
    std::vector<long double> terms;
    terms.reserve(std::size_t(amounts.size()));
    for (const QString& a : amounts) terms.push_back(NumberText::toNumber(a));
    return settledSum(terms);
}

GoodsPanel goodsPanel(const Dataset& goods) {
    GoodsPanel p;
    p.code = goods.text(Col::Code);
    p.name = goods.text(Col::Name);
    p.model = goods.text(Col::Model);
    p.size = goods.text(Col::Size);
    p.unit = goods.text(Col::Unit);
    p.price = NumberText::round2(goods.text(Col::PurchasePrice));
    p.stock = NumberText::round2(goods.text(Col::Stock));
    return p;
}

bool exceedsStock(const QString& quantity, const QString& stockShown) {
    const long double q = NumberText::toNumber(quantity);
    const long double s = NumberText::toNumber(stockShown);
    return q > s;
}

bool exceedsStoredStock(const Dataset& goods, Dataset::Bookmark goodsRecord,
                        const QString& quantity) {
    const long double q = NumberText::toNumber(quantity);
    const int row = goods.indexOf(goodsRecord);
    const int stock = goods.columnIndex(Col::Stock);
    if (row < 0 || stock < 0) return false;  // 确定 reports a record that is gone
    return q > NumberText::toNumber(goods.textAt(row, stock));
}

QString saleAmount(const QString& price, const QString& quantity) {
    return NumberText::product(price, quantity);
}

QString saleDate(const QDate& chosen, const QTime& confirmedAt) {
    const QTime time(confirmedAt.hour(), confirmedAt.minute(), confirmedAt.second());
    // Only written out: no time zone's rules may move the clock time.
    return store::dateTimeText(QDateTime(chosen, time, Qt::UTC));
}

namespace {

// The checks of a sale's typed figures, before anything is written: the
// price and quantity as numbers and the amount they make, or a refusal.
struct Figures {
    long double price = 0, quantity = 0, amount = 0;
    QString amountText;
};
std::optional<QString> typedFigures(const SaleTexts& sale, Figures& f) {
    f.price = books::fieldNumber(Col::SalePrice, sale.price);
    f.quantity = books::fieldNumber(Col::SaleQuantity, sale.quantity);
    if (auto r = books::typedRefusal(Col::SalePrice, sale.price, f.price)) return r;
    if (auto r = books::typedRefusal(Col::SaleQuantity, sale.quantity, f.quantity)) return r;
    // The amount is price × quantity whatever the amount field shows; the
    // goods totals grow by the same figure the sale record holds.
    if (auto r = books::computedRefusal(Col::SaleAmount, f.price * f.quantity)) return r;
    f.amountText = NumberText::general(f.price * f.quantity);
    f.amount = NumberText::toNumber(f.amountText);
    return std::nullopt;
}

// The writes of one sale (or return) inside the caller's transaction: the
// goods record's totals, then the sale row appended to `sales`.
std::optional<QString> writeSale(Dataset& goods, Dataset::Bookmark goodsRecord, Dataset& sales,
                                 const SaleTexts& sale, const Figures& f, const QTime& confirmedAt,
                                 Direction direction, store::Connection::Transaction* lastOf,
                                 bool emptyTarget) {
    const bool back = direction == Direction::Return;
    // A return is the sale's update with the quantity and amount negated.
    const long double q = back ? -f.quantity : f.quantity;
    const long double a = back ? -f.amount : f.amount;
    KeepCurrent keep(goods);
    if (!goods.gotoBookmark(goodsRecord)) return kNoGoods;
    const QStringList figures{Col::PurchasePrice, Col::SaleQuantity, Col::SaleAmount,
                              Col::Profit,        Col::Stock,        Col::StockAmount};
    // The totals from the current row's figures; a refusal, or none.
    std::array<std::pair<QString, QString>, 5> totals;
    const auto work = [&]() -> std::optional<QString> {
        // The stored figures, not the panel's two-decimal display: the panel
        // may round a stock of 6.996 up to 7, and stock leaves at the price
        // it came in at, so that a sold-out record ends at a stock amount of 0.
        const long double cost = stored(goods, Col::PurchasePrice);
        const long double stock = stored(goods, Col::Stock);
        const long double soldQuantity = stored(goods, Col::SaleQuantity);
        if (!back && q > stock) return kStockShort;
        if (back && -q > soldQuantity) return kOverReturn;
        const long double soldAmount = stored(goods, Col::SaleAmount);
        const long double profit = stored(goods, Col::Profit);
        const long double stockAmount = stored(goods, Col::StockAmount);
        const long double leaving = q * cost;
        totals = {{
            {Col::SaleQuantity, settledSum({soldQuantity, q})},
            {Col::SaleAmount, settledSum({soldAmount, a})},
            {Col::Profit, settledSum({profit, a, -leaving})},
            {Col::Stock, settledSum({stock, -q})},
            {Col::StockAmount, settledSum({stockAmount, -leaving})},
        }};
        for (const auto& [column, text] : totals) {
            const auto value = NumberText::read(text);
            if (auto r = books::computedRefusal(column, value ? *value : INFINITY)) return *r;
        }
        return std::nullopt;
    };
    const auto edit = [&] {
        goods.edit();
        // The latest sale's price is the record's; a return leaves it.
        if (!back) goods.setText(Col::SalePrice, sale.price);
        for (const auto& [column, text] : totals) goods.setText(column, text);
    };
    // Most sales find the record as the list shows it: one statement checks
    // and writes it.
    bool written = false;
    if (!work()) {
        edit();
        written = goods.postIfUnchanged(figures);
        if (!written) goods.cancel();
    }
    if (!written) {
        // The record as stored, locked until the end of the transaction.
        if (!goods.refetch(goodsRecord)) return kNoGoods;
        goods.gotoBookmark(goodsRecord);
        if (const auto refusal = work()) return *refusal;
        edit();
        goods.post();
    }
    if (saleStepHook()) saleStepHook()(SaleStep::GoodsRowWritten);

    if (emptyTarget) {
        // The append target holds no rows: 表3 grows to a million sales, and
        // a sale must not load them all to add one.
        static const store::Statement empty = store::Statement::emptyOf(store::Tables::Sales);
        sales.replaceStatement(empty);
    }
    // The sale row is the last write: its commit may travel with it. A step
    // hook stops the sale between the two, so they stay apart for it.
    if (lastOf && !saleStepHook()) lastOf->commitWithNext();
    sales.append();
    sales.setText(Col::SaleDate, saleDate(sale.date, confirmedAt));
    sales.setText(Col::Code, sale.code);
    sales.setText(Col::Name, sale.name);
    sales.setText(Col::Model, sale.model);
    sales.setText(Col::Size, sale.size);
    sales.setText(Col::Unit, sale.unit);
    sales.setText(Col::SalePrice, sale.price);
    sales.setText(Col::SaleQuantity, back ? NumberText::general(q) : sale.quantity);
    sales.setText(Col::SaleAmount, back ? NumberText::general(a) : f.amountText);
    sales.setText(Col::Customer, sale.customer);
    sales.setText(Col::Phone, sale.phone);
    sales.setText(Col::Address, sale.address);
    sales.setText(Col::Remark, back ? kReturnRemark : sale.remark);
    sales.post();
    if (saleStepHook()) saleStepHook()(SaleStep::SaleRowWritten);
    return std::nullopt;
}

}  // namespace

Outcome sell(Dataset& goods, Dataset::Bookmark goodsRecord, Dataset& sales, const SaleTexts& sale,
             const QTime& confirmedAt) {
    // Nothing is written before the figures are known to be numbers.
    Figures f;
    f.price = books::fieldNumber(Col::SalePrice, sale.price);
    f.quantity = books::fieldNumber(Col::SaleQuantity, sale.quantity);
    if (goods.rowCount() == 0 || goods.indexOf(goodsRecord) < 0) return {false, kNoGoods};
    if (&goods.connection() != &sales.connection())
        throw store::Error(QStringLiteral("The sale and its goods record need one connection"));
    if (auto r = typedFigures(sale, f)) return {false, *r};

    // The goods totals are worked out from the figures a record holds; they
    // are written only where the stored record still holds them. Another
    // copy of the program may have sold from it since this list was loaded:
    // its sale must neither be lost nor let the stock be oversold.
    store::Connection::Transaction transaction(goods.connection());
    try {
        if (auto refusal = writeSale(goods, goodsRecord, sales, sale, f, confirmedAt,
                                     Direction::Sale, &transaction, true))
            return {false, *refusal};
        transaction.commit();
    } catch (const store::Error& e) {
        // The commit went out and its answer never came; the store has
        // asked the server since what became of it.
        if (e.kind() == store::FailureKind::CommitStored) return {true, kSold, false, true};
        if (e.kind() == store::FailureKind::CommitUnknown)
            return {false, kSaleUnknown, false, true};
        throw;
    }
    return {true, kSold};
}

std::optional<QString> sellInTransaction(Dataset& goods, Dataset::Bookmark goodsRecord,
                                         Dataset& sales, const SaleTexts& sale,
                                         const QTime& confirmedAt, Direction direction,
                                         store::Connection::Transaction* lastOf) {
    if (!goods.connection().inTransaction())
        throw store::Error(QStringLiteral("A basket line needs the caller's transaction"));
    Figures f;
    if (auto r = typedFigures(sale, f)) return r;
    return writeSale(goods, goodsRecord, sales, sale, f, confirmedAt, direction, lastOf, false);
}

namespace {

// The correction of the sale record `sales` is positioned at.
Outcome correctCurrent(Dataset& sales, const CustomerTexts& texts, const CustomerFlags& changed) {
    // From the stored figures, not their two-decimal display: correcting a
    // customer must not change what a 3.333 sale came to.
    std::optional<QString> amount;
    const QString price = sales.text(Col::SalePrice);
    const QString quantity = sales.text(Col::SaleQuantity);
    if (!price.isEmpty() && !quantity.isEmpty()) {
        // A sale stored with a negative figure would keep a negative amount.
        for (const auto& [field, text] :
             {std::pair{Col::SalePrice, price}, std::pair{Col::SaleQuantity, quantity}})
            if (NumberText::toNumber(text) < 0)
                return {false, QStringLiteral("这条销售记录的%1“%2”是负数，不能修改！请删除这条"
                                              "记录，再重新销售。")
                                   .arg(field, text)};
        const long double a = NumberText::toNumber(price) * NumberText::toNumber(quantity);
        if (auto r = books::computedRefusal(Col::SaleAmount, a)) return {false, *r};
        amount = NumberText::general(a);
    }

    static const std::array<QString, CustomerFieldCount> columns{Col::Customer, Col::Phone,
                                                                 Col::Address, Col::Remark};
    sales.edit();
    if (amount) sales.setText(Col::SaleAmount, *amount);
    for (int f = 0; f < CustomerFieldCount; ++f)
        if (changed[f]) sales.setText(columns[f], texts[f]);
    sales.post();
    return {true, kCorrected};
}

}  // namespace

Outcome correct(Dataset& sales, Dataset::Bookmark saleRecord, const CustomerTexts& texts,
                const CustomerFlags& changed) {
    try {
        const auto outcome = books::onBoundRecord(
            sales, saleRecord, [&](Dataset& ds) { return correctCurrent(ds, texts, changed); });
        return outcome ? *outcome : Outcome{false, kNothingToCorrect};
    } catch (const store::StaleRecord& e) {
        return {false, e.message(), true};
    }
}

}  // namespace sales
