#include "PurchaseRules.h"

#include <algorithm>
#include <optional>

#include "BoundRecord.h"
#include "NumberFields.h"
#include "NumberText.h"
#include "Schema.h"

namespace purchase {
namespace {

using store::Dataset;
namespace NumberText = store::NumberText;
namespace Col = store::Columns;

// 进货金额 of the panel's price and quantity, or why they cannot be stored.
// Both texts are read before anything is refused, so a text that is no
// number is named first.
struct Amount {
    QString text;
    std::optional<QString> refusal;
};
Amount typedAmount(const Texts& texts) {
    const long double price = books::fieldNumber(Col::PurchasePrice, texts[Price]);
    const long double quantity = books::fieldNumber(Col::PurchaseQuantity, texts[Quantity]);
    if (auto r = books::typedRefusal(Col::PurchasePrice, texts[Price], price)) return {{}, r};
    if (auto r = books::typedRefusal(Col::PurchaseQuantity, texts[Quantity], quantity))
        return {{}, r};
    if (auto r = books::computedRefusal(Col::PurchaseAmount, price * quantity)) return {{}, r};
    return {NumberText::general(price * quantity), std::nullopt};
}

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
    const Amount typed = typedAmount(texts);
    if (typed.refusal) return {false, *typed.refusal};
    const QString& amount = typed.text;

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

namespace {

// The modify on the record `goods` is positioned at.
Outcome modifyCurrent(Dataset& goods, const Texts& texts, const Flags& changed) {
    // Price and quantity left alone: the amount follows the stored figures,
    // not their two-decimal display, so an untouched record keeps its amount.
    // Either one edited: the amount follows the two fields as they stand.
    std::optional<QString> amount;
    if (changed[Price] || changed[Quantity]) {
        const Amount typed = typedAmount(texts);
        if (typed.refusal) return {false, *typed.refusal};
        amount = typed.text;
    } else {
        const QString price = goods.text(Col::PurchasePrice);
        const QString quantity = goods.text(Col::PurchaseQuantity);
        // Nothing to recompute from a record stored without them.
        if (!price.isEmpty() && !quantity.isEmpty()) {
            const long double a = NumberText::toNumber(price) * NumberText::toNumber(quantity);
            if (auto r = books::computedRefusal(Col::PurchaseAmount, a)) return {false, *r};
            amount = NumberText::general(a);
        }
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

}  // namespace

Outcome modify(Dataset& goods, Dataset::Bookmark record, const Texts& texts, const Flags& changed) {
    try {
        const auto outcome = books::onBoundRecord(
            goods, record, [&](Dataset& ds) { return modifyCurrent(ds, texts, changed); });
        return outcome ? *outcome : Outcome{false, kNothingToModify};
    } catch (const store::StaleRecord& e) {
        return {false, e.message(), true};
    }
}

}  // namespace purchase
