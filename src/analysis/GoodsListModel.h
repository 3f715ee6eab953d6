#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "SalesLedger.h"

namespace analysis {

// The goods of a stock list (库存预警, 滞销商品): 商品编码, 商品名称,
// 库存数量, 销售数量 and the day of the last sale, sortable by any column.
class GoodsListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Code, Name, Stock, Sold, LastSale, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<books::GoodsStanding> rows);
    const books::GoodsStanding& row(int index) const { return m_rows[std::size_t(index)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<books::GoodsStanding> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace analysis
