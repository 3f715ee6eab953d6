/*
 * Static column tables for the purchase, sales and sales-detail lists. Each entry gives field,
 * title, alignment, format, width and footer. A title of the form "upper|lower" becomes two header
 * rows, so neighbouring columns sharing an upper part form a group. Each table is built on first
 * call and returned by reference.
 */
#include "ColumnSpec.h"

#include "Schema.h"

namespace listui {
namespace {

namespace Col = store::Columns;
using F = ColumnSpec::Format;
using S = ColumnSpec::Footer;
// Short aliases keep each table at one line per column.
constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;

// The title is a UTF-8 literal; the footer defaults to none.
ColumnSpec col(const QString& field, const char* title, Qt::Alignment a, F f, int w,
               S s = S::None) {
    return {field, QString::fromUtf8(title), a, f, w, s};
}

}  // namespace

QString ColumnSpec::upperTitle() const {
    // "①商品信息|商品编码" gives "①商品信息" here. A title without a bar is used whole, and an empty title
    // falls back to the field name.
    const QString t = title.isEmpty() ? field : title;
    const int bar = t.indexOf(u'|');
    return bar < 0 ? t : t.left(bar);
}

QString ColumnSpec::lowerTitle() const {
    // Reads title, not the field fallback, so an empty title or one without a bar gives no lower
    // title.
    const int bar = title.indexOf(u'|');
    return bar < 0 ? QString() : title.mid(bar + 1);
}

const QList<ColumnSpec>& purchaseColumns() {
    // The first column carries the footer label and the amount column the sum.
    static const QList<ColumnSpec> cols{
        col(Col::Code, "①商品信息|商品编码", C, F::None, 65, S::Label),
        col(Col::Name, "①商品信息|商品名称", L, F::None, 65),
        col(Col::Model, "①商品信息|商品型号", L, F::None, 65),
        col(Col::Size, "①商品信息|商品规格", L, F::None, 65),
        col(Col::Unit, "①商品信息|单位", C, F::None, 45),
        col(Col::PurchasePrice, "②进货信息|单价", C, F::Money, 50),
        col(Col::PurchaseQuantity, "②进货信息|数量", C, F::Money, 50),
        col(Col::PurchaseAmount, "②进货信息|金额", C, F::Money, 65, S::Sum),
        col(Col::Supplier, "③供货商信息|供货单位", L, F::None, 65),
        col(Col::Contact, "③供货商信息|联系人", C, F::None, 65),
        col(Col::Phone, "③供货商信息|联系电话", L, F::None, 80),
        col(Col::Address, "③供货商信息|详细地址", L, F::None, 120),
        col(Col::Remark, "", L, F::None, 90),
    };
    return cols;
}

const QList<ColumnSpec>& salesColumns() {
    // Purchase, sale and stock groups side by side, with each amount and the profit summed;
    // quantities take the Money format too.
    static const QList<ColumnSpec> cols{
        col(Col::Code, "①商品信息|商品编码", C, F::None, 65, S::Label),
        col(Col::Name, "①商品信息|商品名称", L, F::None, 65),
        col(Col::Model, "①商品信息|商品型号", L, F::None, 65),
        col(Col::Size, "①商品信息|商品规格", L, F::None, 65),
        col(Col::Unit, "①商品信息|单位", C, F::None, 45),
        col(Col::PurchasePrice, "②进货信息|单价", C, F::Money, 50),
        col(Col::PurchaseQuantity, "②进货信息|数量", C, F::Money, 50),
        col(Col::PurchaseAmount, "②进货信息|金额", C, F::Money, 65, S::Sum),
        col(Col::SalePrice, "③销售信息|单价", C, F::Money, 50),
        col(Col::SaleQuantity, "③销售信息|数量", C, F::Money, 50),
        col(Col::SaleAmount, "③销售信息|金额", C, F::Money, 65, S::Sum),
        col(Col::Profit, "③销售信息|利润", C, F::Money, 65, S::Sum),
        col(Col::Stock, "④库存信息|数量", C, F::Money, 50),
        col(Col::StockAmount, "④库存信息|金额", C, F::Money, 65, S::Sum),
        col(Col::Remark, "", L, F::None, 75),
    };
    return cols;
}

const QList<ColumnSpec>& salesDetailColumns() {
    // The date column takes the footer label, and only the sale amount has a footer figure, with
    // SumGeneral.
    static const QList<ColumnSpec> cols{
        col(Col::SaleDate, "", L, F::None, 65, S::Label),
        col(Col::Code, "①商品信息|商品编码", L, F::None, 65),
        col(Col::Name, "①商品信息|商品名称", L, F::None, 65),
        col(Col::Model, "①商品信息|商品型号", L, F::None, 65),
        col(Col::Size, "①商品信息|商品规格", L, F::None, 65),
        col(Col::Unit, "①商品信息|单位", C, F::None, 45),
        col(Col::SalePrice, "②销售信息|单价", C, F::Money, 50),
        col(Col::SaleQuantity, "②销售信息|数量", C, F::Money, 50),
        col(Col::SaleAmount, "②销售信息|金额", C, F::Money, 65, S::SumGeneral),
        col(Col::Customer, "③客户信息|客户姓名", L, F::None, 65),
        col(Col::Phone, "③客户信息|联系电话", L, F::None, 80),
        col(Col::Address, "③客户信息|详细地址", L, F::None, 135),
        col(Col::Remark, "", L, F::None, 75),
    };
    return cols;
}

}  // namespace listui
