/*
 * Lists the goods records whose stock figures do not add up. For each row the purchased, sold and
 * in-stock numbers are read, with a null counting 0. In-stock plus sold is compared with purchased
 * as general() number text. Each differing row is returned with its ID and with its code, name and
 * three figures as the dataset's stored text.
 */
#include "StockCheck.h"

#include "NumberText.h"
#include "StoreError.h"

namespace stock {
namespace {

// Finds a column by its UTF-8 name. A missing column throws store::Error naming the field, so
// mismatches() fails before it reads any row.
int columnOf(const store::Dataset& goods, const char* name) {
    const int c = goods.columnIndex(QString::fromUtf8(name));
    if (c < 0)
        throw store::Error(QStringLiteral("Field '%1' not found").arg(QString::fromUtf8(name)));
    return c;
}

}  // namespace

QList<Mismatch> mismatches(const store::Dataset& goods) {
    namespace NumberText = store::NumberText;
    const int id = columnOf(goods, "ID"), code = columnOf(goods, "商品编码"),
              name = columnOf(goods, "商品名称"), purchased = columnOf(goods, "进货数量"),
              sold = columnOf(goods, "销售数量"), inStock = columnOf(goods, "库存数量");
    QList<Mismatch> out;
    for (int r = 0; r < goods.rowCount(); ++r) {
        const long double p = goods.numberAt(r, purchased).value_or(0);
        const long double s = goods.numberAt(r, sold).value_or(0);
        const long double k = goods.numberAt(r, inStock).value_or(0);
        // The sums are compared as text, not as long doubles, so values that differ only beyond
        // the digits general() writes count as equal.
        if (NumberText::general(k + s) == NumberText::general(p)) continue;
        // The figures go out as the dataset's own text, not as the values compared.
        out << Mismatch{qint64(*goods.numberAt(r, id)), goods.textAt(r, code),
                        goods.textAt(r, name),          goods.textAt(r, purchased),
                        goods.textAt(r, sold),          goods.textAt(r, inStock)};
    }
    return out;
}

}  // namespace stock
