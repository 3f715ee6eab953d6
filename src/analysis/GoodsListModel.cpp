#include "GoodsListModel.h"

#include <QColor>
#include <algorithm>

#include "GridLook.h"
#include "NumberText.h"

namespace analysis {

void GoodsListModel::setRows(std::vector<books::GoodsStanding> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (m_sortColumn >= 0) sort(m_sortColumn, m_sortOrder);
}

int GoodsListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int GoodsListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {
QString numberText(const std::optional<double>& v) {
    return v ? store::NumberText::general(*v) : QString();
}
}  // namespace

QVariant GoodsListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const books::GoodsStanding& r = m_rows[std::size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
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
            }
            return {};
        case Qt::TextAlignmentRole:
            return int((index.column() == Stock || index.column() == Sold ? Qt::AlignRight
                                                                          : Qt::AlignLeft) |
                       Qt::AlignVCenter);
        case Qt::BackgroundRole:
            return index.row() % 2 ? listui::look::evenRow() : listui::look::oddRow();
        case Qt::FontRole:
            return listui::look::gridFont();
    }
    return {};
}

QVariant GoodsListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    if (role == Qt::FontRole) return listui::look::titleFont();
    if (role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"商品编码", "商品名称", "库存数量", "销售数量",
                                         "最后销售日期"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void GoodsListModel::sort(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    const auto less = [column](const books::GoodsStanding& a, const books::GoodsStanding& b) {
        switch (column) {
            case Code:
                return a.code < b.code;
            case Name:
                return a.name < b.name;
            case Stock:
                return a.stock.value_or(0) < b.stock.value_or(0);
            case Sold:
                return a.soldQuantity.value_or(0) < b.soldQuantity.value_or(0);
            case LastSale:
                // Never sold comes before any day.
                return a.lastSale.isValid() ? b.lastSale.isValid() && a.lastSale < b.lastSale
                                            : b.lastSale.isValid();
        }
        return false;
    };
    beginResetModel();
    if (order == Qt::AscendingOrder)
        std::stable_sort(m_rows.begin(), m_rows.end(), less);
    else
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [&](const auto& a, const auto& b) { return less(b, a); });
    endResetModel();
}

}  // namespace analysis
