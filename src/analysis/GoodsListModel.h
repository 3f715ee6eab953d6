#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "SalesLedger.h"

namespace analysis {

// The goods of a stock list (库存预警, 滞销商品): 商品编码, 商品名称,
// 库存数量, 销售数量, the day of the last sale, and whom to reorder from
// (供货单位, 联系人, 联系电话), sortable by any column.
class GoodsListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Code, Name, Stock, Sold, LastSale, Supplier, Contact, Phone, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // The goods at these positions of the ledger's goods; the ledger must
    // outlive the rows (set them again when it is read again).
    void setRows(const books::SalesLedger& ledger, std::vector<std::uint32_t> rows);
    books::GoodsStanding row(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // A cell's text as shown (also for printing and exporting the list).
    static QString cellText(const books::GoodsStanding& goods, int column);

private:
    // Positions only: a list of many goods holds 4 bytes for each, and
    // makes its texts when they are shown.
    const books::SalesLedger* m_ledger = nullptr;
    std::vector<std::uint32_t> m_rows;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

}  // namespace analysis
