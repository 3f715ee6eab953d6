/*
 * Builds each of the three report descriptions once, as a function-local static, by pairing
 * millimetre places with captions from the list windows' column tables. build() walks the groups
 * in the order written and appends one ReportColumn per place, so column order is the order of the
 * places. The remark column comes last, spans both header rows and belongs to no group.
 * totalledFields() keeps that column order, which is the order the summary consumes
 * ReportLabels::totals.
 */
#include "ReportDescription.h"

#include "ColumnSpec.h"
#include "Schema.h"

namespace reports {
namespace {

namespace C = store::Columns;

// field is held by reference, so the string it names must outlive the build() call.
struct Place {
    const QString& field;
    double x, width;
    bool totalled = false;
};

// The list's group caption without the circled number the grids put in front.
QString plainGroup(const QString& upper) {
    // An empty caption gives a null QChar, whose code 0 is outside U+2460..U+2473, so the caption
    // comes back unchanged.
    const QChar first = upper.isEmpty() ? QChar() : upper.front();
    return first.unicode() >= 0x2460 && first.unicode() <= 0x2473 ? upper.mid(1) : upper;
}

// Returns the first spec whose field matches; with no match it returns one shared
// default-constructed spec rather than failing.
const listui::ColumnSpec& listColumn(const QList<listui::ColumnSpec>& list, const QString& field) {
    for (const listui::ColumnSpec& c : list)
        if (c.field == field) return c;
    static const listui::ColumnSpec none;
    return none;
}

// These columns print whole or not at all, as numbers (ReportColumn::code).
bool isCode(const QString& field) {
    return field == C::Code || field == C::Phone;
}

// The captions come from the list window's column table; the millimetre
// geometry is the report's own. A group spans the columns from the one it
// starts at to the next group's first column.
ReportDescription build(
    const char* title, const QString& table, CellFormat format,
    const QList<listui::ColumnSpec>& list,
    std::initializer_list<std::pair<ReportGroup, std::initializer_list<Place>>> groups,
    Place remark) {
    ReportDescription description{QString::fromUtf8(title), table, format, {}, {}};
    for (const auto& [group, places] : groups) {
        ReportGroup g = group;
        for (const Place& p : places) {
            const listui::ColumnSpec& c = listColumn(list, p.field);
            // Every group() leaves the caption empty, so each group here takes the upper title of
            // its first column.
            if (g.caption.isEmpty()) g.caption = plainGroup(c.upperTitle());
            // The fields are field, lower title as caption, x, width, totalled, spansHeader false,
            // and code.
            description.columns.push_back(
                {p.field, c.lowerTitle(), p.x, p.width, p.totalled, false, isCode(p.field)});
        }
        description.groups.push_back(g);
    }
    // The remark is never totalled and has no group above it, so its caption is its upper title
    // over both header rows.
    const listui::ColumnSpec& r = listColumn(list, remark.field);
    description.columns.push_back(
        {remark.field, r.upperTitle(), remark.x, remark.width, false, true});
    return description;
}

// An uncaptioned group rectangle; build() fills in the caption.
ReportGroup group(double x, double width) {
    return {QString(), x, width};
}

}  // namespace

// For the purchase report this gives just PurchaseAmount; for the sales summary it gives
// SaleAmount, Profit and StockAmount.
QStringList ReportDescription::totalledFields() const {
    QStringList out;
    for (const ReportColumn& c : columns)
        if (c.totalled) out << c.field;
    return out;
}

// Five, three and three columns plus the remark make twelve; the remark ends at 247.7 + 23.5 =
// 271.2 mm.
const ReportDescription& purchaseReportDescription() {
    static const ReportDescription description =
        build("进货明细表", store::Tables::Goods, CellFormat::Money, listui::purchaseColumns(),
              {{group(0.0, 95.5),
                {{C::Code, 0.0, 19.3},
                 {C::Name, 19.1, 25.7},
                 {C::Model, 44.5, 21.4},
                 {C::Size, 65.6, 19.3},
                 {C::Unit, 84.7, 10.8}}},
               {group(95.2, 48.9),
                {{C::PurchasePrice, 95.2, 15.1},
                 {C::PurchaseQuantity, 110.1, 15.1},
                 {C::PurchaseAmount, 124.9, 19.3, true}}},
               {group(143.9, 104.0),
                {{C::Contact, 143.9, 17.2}, {C::Phone, 160.9, 23.5}, {C::Address, 184.2, 63.8}}}},
              {C::Remark, 247.7, 23.5});
    return description;
}

// With 5 + 4 + 2 + 1 = 12 columns, the remark still ends at 232.8 + 38.4 = 271.2 mm.
const ReportDescription& salesSummaryReportDescription() {
    static const ReportDescription description = build(
        "销售统计表", store::Tables::Goods, CellFormat::Money, listui::salesColumns(),
        {{group(0.0, 106.1),
          {{C::Code, 0.0, 19.3},
           {C::Name, 19.1, 27.8},
           {C::Model, 46.6, 23.5},
           {C::Size, 69.8, 23.5},
           {C::Unit, 93.1, 13.0}}},
         {group(105.8, 84.9),
          {{C::SalePrice, 105.8, 19.3},
           {C::SaleQuantity, 124.9, 19.3},
           {C::SaleAmount, 143.9, 23.5, true},
           {C::Profit, 167.2, 23.5, true}}},
         {group(190.5, 42.6), {{C::Stock, 190.5, 19.3}, {C::StockAmount, 209.6, 23.5, true}}}},
        {C::Remark, 232.8, 38.4});
    return description;
}

// The same geometry as the purchase report, with Customer in Contact's place, over Sales and in
// the general number format.
const ReportDescription& salesDetailReportDescription() {
    static const ReportDescription description =
        build("销售明细表", store::Tables::Sales, CellFormat::General, listui::salesDetailColumns(),
              {{group(0.0, 95.5),
                {{C::Code, 0.0, 19.3},
                 {C::Name, 19.1, 25.7},
                 {C::Model, 44.5, 21.4},
                 {C::Size, 65.6, 19.3},
                 {C::Unit, 84.7, 10.8}}},
               {group(95.2, 48.9),
                {{C::SalePrice, 95.2, 15.1},
                 {C::SaleQuantity, 110.1, 15.1},
                 {C::SaleAmount, 124.9, 19.3, true}}},
               {group(143.9, 104.0),
                {{C::Customer, 143.9, 17.2}, {C::Phone, 160.9, 23.5}, {C::Address, 184.2, 63.8}}}},
              {C::Remark, 247.7, 23.5});
    return description;
}

}  // namespace reports
