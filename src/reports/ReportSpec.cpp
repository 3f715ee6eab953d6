/*
 * Builds each of the three printed reports' layout specs once: a title, a table and a cell format,
 * with columns placed in millimetres and grouped under captions. build() looks each field up by
 * name in a list window's column table for its captions, and takes its geometry from the Place
 * entries given here. The remark column always goes last. totalledFields() reads back the columns
 * marked for totals.
 */
#include "ReportSpec.h"

#include "ColumnSpec.h"
#include "Schema.h"

namespace reports {
namespace {

// One report column: its field name as in the list's column table, its left edge and width in
// millimetres, and whether it is totalled.
struct Place {
    const char* field;
    double x, width;
    bool totalled = false;
};

// The list's group caption without the circled number the grids put in front.
QString plainGroup(const QString& upper) {
    // U+2460 to U+2473 are the circled numbers ① to ⑳. An empty caption gives a null QChar, which
    // is outside that range, so the empty caption comes back unchanged.
    const QChar first = upper.isEmpty() ? QChar() : upper.front();
    return first.unicode() >= 0x2460 && first.unicode() <= 0x2473 ? upper.mid(1) : upper;
}

// Searches the list by field name. A field the list lacks gets one shared default-constructed
// spec, so its captions are whatever that spec gives.
const listui::ColumnSpec& listColumn(const QList<listui::ColumnSpec>& list, const QString& field) {
    for (const listui::ColumnSpec& c : list)
        if (c.field == field) return c;
    static const listui::ColumnSpec none;
    return none;
}

// The captions come from the list window's column table; the millimetre
// geometry is the report's own. A group spans the columns from the one it
// starts at to the next group's first column.
ReportSpec build(const char* title, const QString& table, CellFormat format,
                 const QList<listui::ColumnSpec>& list,
                 std::initializer_list<std::pair<ReportGroup, std::initializer_list<Place>>> groups,
                 Place remark) {
    ReportSpec spec{QString::fromUtf8(title), table, format, {}, {}};
    for (const auto& [group, places] : groups) {
        ReportGroup g = group;
        for (const Place& p : places) {
            const listui::ColumnSpec& c = listColumn(list, QString::fromUtf8(p.field));
            // The caption comes from the first column in the group whose stripped upper title is
            // not empty. group() always leaves the caption empty.
            if (g.caption.isEmpty()) g.caption = plainGroup(c.upperTitle());
            spec.columns.push_back(
                {QString::fromUtf8(p.field), c.lowerTitle(), p.x, p.width, p.totalled, false});
        }
        spec.groups.push_back(g);
    }
    const listui::ColumnSpec& r = listColumn(list, QString::fromUtf8(remark.field));
    // The remark takes the upper title, not the lower one, and is the only column with the last
    // flag set.
    spec.columns.push_back(
        {QString::fromUtf8(remark.field), r.upperTitle(), remark.x, remark.width, false, true});
    return spec;
}

ReportGroup group(double x, double width) {
    return {QString(), x, width};
}

}  // namespace

// Keeps column order. The sales summary gives 销售金额, 销售利润 and 库存金额; the purchase report gives only
// 进货金额.
QStringList ReportSpec::totalledFields() const {
    QStringList out;
    for (const ReportColumn& c : columns)
        if (c.totalled) out << c.field;
    return out;
}

const ReportSpec& purchaseReportSpec() {
    // Built on the first call and kept for the run. The groups span 0 to 95.5, 95.2 to 144.1 and
    // 143.9 to 247.9 millimetres; the remark runs from 247.7 to 271.2.
    static const ReportSpec spec = build(
        "进货明细表", store::Tables::Goods, CellFormat::Money, listui::purchaseColumns(),
        {{group(0.0, 95.5),
          {{"商品编码", 0.0, 19.3},
           {"商品名称", 19.1, 25.7},
           {"商品型号", 44.5, 21.4},
           {"商品规格", 65.6, 19.3},
           {"单位", 84.7, 10.8}}},
         {group(95.2, 48.9),
          {{"进货单价", 95.2, 15.1}, {"进货数量", 110.1, 15.1}, {"进货金额", 124.9, 19.3, true}}},
         {group(143.9, 104.0),
          {{"联系人", 143.9, 17.2}, {"联系电话", 160.9, 23.5}, {"详细地址", 184.2, 63.8}}}},
        {"备注", 247.7, 23.5});
    return spec;
}

const ReportSpec& salesSummaryReportSpec() {
    static const ReportSpec spec =
        build("销售统计表", store::Tables::Goods, CellFormat::Money, listui::salesColumns(),
              {{group(0.0, 106.1),
                {{"商品编码", 0.0, 19.3},
                 {"商品名称", 19.1, 27.8},
                 {"商品型号", 46.6, 23.5},
                 {"商品规格", 69.8, 23.5},
                 {"单位", 93.1, 13.0}}},
               {group(105.8, 84.9),
                {{"销售单价", 105.8, 19.3},
                 {"销售数量", 124.9, 19.3},
                 {"销售金额", 143.9, 23.5, true},
                 {"销售利润", 167.2, 23.5, true}}},
               {group(190.5, 42.6), {{"库存数量", 190.5, 19.3}, {"库存金额", 209.6, 23.5, true}}}},
              {"备注", 232.8, 38.4});
    return spec;
}

const ReportSpec& salesDetailReportSpec() {
    static const ReportSpec spec = build(
        "销售明细表", store::Tables::Sales, CellFormat::General, listui::salesDetailColumns(),
        {{group(0.0, 95.5),
          {{"商品编码", 0.0, 19.3},
           {"商品名称", 19.1, 25.7},
           {"商品型号", 44.5, 21.4},
           {"商品规格", 65.6, 19.3},
           {"单位", 84.7, 10.8}}},
         {group(95.2, 48.9),
          {{"销售单价", 95.2, 15.1}, {"销售数量", 110.1, 15.1}, {"销售金额", 124.9, 19.3, true}}},
         {group(143.9, 104.0),
          {{"客户姓名", 143.9, 17.2}, {"联系电话", 160.9, 23.5}, {"详细地址", 184.2, 63.8}}}},
        {"备注", 247.7, 23.5});
    return spec;
}

}  // namespace reports
