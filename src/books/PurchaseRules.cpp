#include "PurchaseRules.h"

#include <algorithm>
#include <optional>

#include "KeepCurrent.h"
#include "NumberText.h"
#include "Schema.h"

namespace purchase {
namespace {

using store::Dataset;
using store::KeepCurrent;
namespace NumberText = store::NumberText;
namespace Col = store::Columns;

}  // namespace

const std::array<QString, FieldCount>& columns() {
    static const std::array<QString, FieldCount> names{Col::Code,
                                                       Col::Name,
                                                       Col::Model,
                                                       Col::Size,
                                                       Col::Unit,
                                                       Col::PurchasePrice,
                                                       Col::PurchaseQuantity,
                                                       Col::Supplier,
                                                       Col::Contact,
                                                       Col::Phone,
                                                       Col::Address,
                                                       Col::Remark};
    return names;
}

Texts addDefaults() {
    Texts t;
    t[Price] = QStringLiteral("0");
    t[Quantity] = QStringLiteral("0");
    return t;
}

Texts fieldsOf(const Dataset& goods) {
    Texts t;
    for (int f = 0; f < FieldCount; ++f) t[f] = goods.text(columns()[f]);
    // A record stored without a price or quantity still opens, so that it
    // can be put right.
    for (int f : {Price, Quantity})
        if (!t[f].isEmpty()) t[f] = NumberText::round2(t[f]);
    return t;
}

Outcome add(Dataset& goods, const Texts& texts) {
    if (std::all_of(texts.begin(), texts.end(), [](const QString& s) { return s.isEmpty(); }))
        return {false, kEmptyEntry};

    // Both numbers are checked before the row is started: no half row.
    const QString amount = NumberText::product(texts[Price], texts[Quantity]);

    const auto& col = columns();
    const QString zero = QStringLiteral("0");
    goods.append();
    for (int f : {Code, Name, Model, Size, Unit, Price, Quantity}) goods.setText(col[f], texts[f]);
    goods.setText(Col::PurchaseAmount, amount);
    for (int f : {Supplier, Contact, Phone, Address, Remark}) goods.setText(col[f], texts[f]);
    for (const QString& c : {Col::SalePrice, Col::SaleQuantity, Col::SaleAmount, Col::Profit})
        goods.setText(c, zero);
    goods.setText(Col::Stock, texts[Quantity]);
    goods.setText(Col::StockAmount, amount);
    goods.post();
    return {true, kAdded};
}

Outcome modify(Dataset& goods, Dataset::Bookmark record, const Texts& texts, const Flags& changed) {
    if (goods.rowCount() == 0 || goods.indexOf(record) < 0) return {false, kNothingToModify};

    KeepCurrent keep(goods);
    goods.gotoBookmark(record);

    // Price and quantity left alone: the amount follows the stored figures,
    // not their two-decimal display, so an untouched record keeps its amount.
    // Either one edited: the amount follows the two fields as they stand.
    std::optional<QString> amount;
    if (changed[Price] || changed[Quantity]) {
        amount = NumberText::product(texts[Price], texts[Quantity]);
    } else {
        const QString price = goods.text(Col::PurchasePrice);
        const QString quantity = goods.text(Col::PurchaseQuantity);
        // Nothing to recompute from a record stored without them.
        if (!price.isEmpty() && !quantity.isEmpty()) amount = NumberText::product(price, quantity);
    }

    const auto& col = columns();
    goods.edit();
    for (int f : {Code, Name, Model, Size, Unit, Price, Quantity})
        if (changed[f]) goods.setText(col[f], texts[f]);
    if (amount) goods.setText(Col::PurchaseAmount, *amount);
    for (int f : {Supplier, Contact, Phone, Address, Remark})
        if (changed[f]) goods.setText(col[f], texts[f]);
    goods.post();
    return {true, kModified};
}

}  // namespace purchase
