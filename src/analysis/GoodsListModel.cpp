/*
 * Shows a chosen set of a sales ledger's goods as an eight-column Qt table. It holds only their
 * ledger positions and asks the ledger for a good's standing each time a cell is drawn. Sorting
 * reorders those positions and resets the model, and setRows repeats the last chosen sort, so a
 * reload keeps the user's order. cellText alone turns a standing into the text that is shown.
 */
#include "GoodsListModel.h"

#include <QColor>
#include <algorithm>
#include <numeric>

#include "GridLook.h"
#include "NumberText.h"

namespace analysis {

// The positions are swapped inside the reset so views drop old indexes. The re-sort comes after
// endResetModel because sort() makes its own reset. m_sortColumn stays -1 until a view first asks
// for a sort, so until then the rows keep the order they were given in.
void GoodsListModel::setRows(const books::SalesLedger& ledger, std::vector<std::uint32_t> rows) {
    beginResetModel();
    m_ledger = &ledger;
    m_rows = std::move(rows);
    endResetModel();
    if (m_sortColumn >= 0) sort(m_sortColumn, m_sortOrder);
}

// index must lie in 0..rowCount()-1 and a ledger must have been set; the standing is asked of the
// ledger afresh on every call.
books::GoodsStanding GoodsListModel::row(int index) const {
    return m_ledger->standing(m_rows[std::size_t(index)]);
}

int GoodsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GoodsListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
// An absent number shows as an empty cell rather than as 0.
QString numberText(const std::optional<double>& v) {
    return v ? store::NumberText::general(*v) : QString();
}
}  // namespace

QString GoodsListModel::cellText(const books::GoodsStanding& r, int column) {
    switch (column) {
        case Code:
            return r.code;
        case Name:
            return r.name;
        case Stock:
            return numberText(r.stock);
        case Sold:
            return numberText(r.soldQuantity);
        case LastSale:
            return r.lastSale.isValid() ? r.lastSale.toString(QStringLiteral("yyyy-MM-dd"))
                                        : QStringLiteral("从未销售");
        case Supplier:
            return r.supplier;
        case Contact:
            return r.contact;
        case Phone:
            return r.phone;
    }
    return {};
}

QVariant GoodsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return cellText(row(index.row()), index.column());
        // The two count columns align right so their digits line up; all other columns align left.
        case Qt::TextAlignmentRole:
            return int((index.column() == Stock || index.column() == Sold ? Qt::AlignRight
                                                                          : Qt::AlignLeft) |
                       Qt::AlignVCenter);
        case Qt::BackgroundRole:
            // Row 0, shown as 1 in the vertical header, takes oddRow(); row 1 takes evenRow().
            return index.row() % 2 ? listui::look::evenRow() : listui::look::oddRow();
        case Qt::FontRole:
            return listui::look::gridFont();
    }
    return {};
}

QVariant GoodsListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // Rows are numbered from 1: row index 0 shows 1.
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    if (role == Qt::FontRole) return listui::look::titleFont();
    if (role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"商品编码", "商品名称", "库存数量", "销售数量",
                                         "最后销售日期", "供货单位", "联系人", "联系电话"};
    // A section outside 0..ColumnCount-1 gets an empty value instead of reading past the titles.
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void GoodsListModel::sort(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    // Each row's value made once, not at every comparison.
    std::vector<books::GoodsStanding> values;
    values.reserve(m_rows.size());
    // values[i] belongs to m_rows[i], so the comparator looks values up by position and builds no
    // standing while sorting.
    for (std::size_t i = 0; i < m_rows.size(); ++i) values.push_back(row(int(i)));
    const auto less = [&](std::uint32_t x, std::uint32_t y) {
        const books::GoodsStanding& a = values[x];
        const books::GoodsStanding& b = values[y];
        switch (column) {
            case Code:
                return a.code < b.code;
            case Name:
                return a.name < b.name;
            case Stock:
                // A missing count sorts as 0, among the goods that have zero.
                return a.stock.value_or(0) < b.stock.value_or(0);
            case Sold:
                return a.soldQuantity.value_or(0) < b.soldQuantity.value_or(0);
            case Supplier:
                return a.supplier < b.supplier;
            case Contact:
                return a.contact < b.contact;
            case Phone:
                return a.phone < b.phone;
            case LastSale:
                // Never sold comes before any day.
                return a.lastSale.isValid() ? b.lastSale.isValid() && a.lastSale < b.lastSale
                                            : b.lastSale.isValid();
        }
        // A column outside the enum compares everything equal, so the stable sort leaves the order
        // as it was.
        return false;
    };
    std::vector<std::uint32_t> positions(m_rows.size());
    std::iota(positions.begin(), positions.end(), 0u);
    // Descending order swaps the comparator's arguments rather than reversing the result, so equal
    // rows keep their earlier order in both directions.
    if (order == Qt::AscendingOrder)
        std::stable_sort(positions.begin(), positions.end(), less);
    else
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::uint32_t x, std::uint32_t y) { return less(y, x); });
    std::vector<std::uint32_t> sorted;
    sorted.reserve(m_rows.size());
    // Positions are mapped back to ledger positions: m_rows {7,3,9} with sorted positions {1,0,2}
    // gives {3,7,9}.
    for (std::uint32_t i : positions) sorted.push_back(m_rows[i]);
    beginResetModel();
    m_rows = std::move(sorted);
    endResetModel();
}

}  // namespace analysis
