#include "SaleRules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "Connection.h"
#include "KeepCurrent.h"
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
QString settledSum(std::initializer_list<long double> terms) {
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

}  // namespace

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

QString saleAmount(const QString& price, const QString& quantity) {
    return NumberText::product(price, quantity);
}

QString saleDate(const QDate& chosen, const QTime& confirmedAt) {
    const QTime time(confirmedAt.hour(), confirmedAt.minute(), confirmedAt.second());
    return store::dateTimeText(QDateTime(chosen, time));
}

Outcome sell(Dataset& goods, Dataset::Bookmark goodsRecord, Dataset& sales, const SaleTexts& sale,
             const QTime& confirmedAt) {
    // Nothing is written before the figures are known to be numbers.
    const long double p = NumberText::toNumber(sale.price);
    const long double q = NumberText::toNumber(sale.quantity);
    if (goods.rowCount() == 0 || goods.indexOf(goodsRecord) < 0) return {false, kNoGoods};
    if (&goods.connection() != &sales.connection())
        throw store::Error(QStringLiteral("The sale and its goods record need one connection"));

    KeepCurrent keep(goods);
    goods.gotoBookmark(goodsRecord);

    // The stored figures, not the panel's two-decimal display: the panel may
    // round a stock of 6.996 up to 7, and stock leaves at the price it came
    // in at, so that a sold-out record ends at a stock amount of 0.
    const long double cost = stored(goods, Col::PurchasePrice);
    const long double stock = stored(goods, Col::Stock);
    if (q > stock) return {false, kStockShort};
    const long double soldQuantity = stored(goods, Col::SaleQuantity);
    const long double soldAmount = stored(goods, Col::SaleAmount);
    const long double profit = stored(goods, Col::Profit);
    const long double stockAmount = stored(goods, Col::StockAmount);

    // The amount is price × quantity whatever the amount field shows; the
    // goods totals grow by the same figure the sale record holds.
    const QString amountText = NumberText::general(p * q);
    const long double a = NumberText::toNumber(amountText);
    const long double leaving = q * cost;

    store::Connection::Transaction transaction(goods.connection());

    // The append target holds no rows: 表3 grows to a million sales, and a
    // sale must not load them all to add one.
    sales.replaceStatement(store::Statement::emptyOf(store::Tables::Sales));
    sales.append();
    sales.setText(Col::SaleDate, saleDate(sale.date, confirmedAt));
    sales.setText(Col::Code, sale.code);
    sales.setText(Col::Name, sale.name);
    sales.setText(Col::Model, sale.model);
    sales.setText(Col::Size, sale.size);
    sales.setText(Col::Unit, sale.unit);
    sales.setText(Col::SalePrice, sale.price);
    sales.setText(Col::SaleQuantity, sale.quantity);
    sales.setText(Col::SaleAmount, amountText);
    sales.setText(Col::Customer, sale.customer);
    sales.setText(Col::Phone, sale.phone);
    sales.setText(Col::Address, sale.address);
    sales.setText(Col::Remark, sale.remark);
    sales.post();

    goods.edit();
    goods.setText(Col::SalePrice, sale.price);
    goods.setText(Col::SaleQuantity, settledSum({soldQuantity, q}));
    goods.setText(Col::SaleAmount, settledSum({soldAmount, a}));
    goods.setText(Col::Profit, settledSum({profit, a, -leaving}));
    goods.setText(Col::Stock, settledSum({stock, -q}));
    goods.setText(Col::StockAmount, settledSum({stockAmount, -leaving}));
    goods.post();

    transaction.commit();
    return {true, kSold};
}

Outcome correct(Dataset& sales, Dataset::Bookmark saleRecord, const CustomerTexts& texts,
                const CustomerFlags& changed) {
    if (sales.rowCount() == 0 || sales.indexOf(saleRecord) < 0) return {false, kNothingToCorrect};

    KeepCurrent keep(sales);
    sales.gotoBookmark(saleRecord);

    // From the stored figures, not their two-decimal display: correcting a
    // customer must not change what a 3.333 sale came to.
    std::optional<QString> amount;
    const QString price = sales.text(Col::SalePrice);
    const QString quantity = sales.text(Col::SaleQuantity);
    if (!price.isEmpty() && !quantity.isEmpty()) amount = NumberText::product(price, quantity);

    static const std::array<QString, CustomerFieldCount> columns{Col::Customer, Col::Phone,
                                                                 Col::Address, Col::Remark};
    sales.edit();
    if (amount) sales.setText(Col::SaleAmount, *amount);
    for (int f = 0; f < CustomerFieldCount; ++f)
        if (changed[f]) sales.setText(columns[f], texts[f]);
    sales.post();
    return {true, kCorrected};
}

}  // namespace sales
