#pragma once

#include <QList>
#include <QString>

// The five tables of data.mdb, their columns, types and text sizes.
namespace store {

enum class ColumnType { AutoNumber, Text, Float };

struct ColumnDef {
    QString name;
    ColumnType type;
    int size = 0;  // characters, for text columns
};

struct TableDef {
    QString name;
    QList<ColumnDef> columns;
    const ColumnDef* column(const QString& name) const;
    bool hasKey() const;  // has the autonumber ID
};

namespace Tables {
inline const QString Goods = QStringLiteral("表1");
inline const QString Company = QStringLiteral("表2");
inline const QString Sales = QStringLiteral("表3");
inline const QString PurchaseExport = QStringLiteral("表4");
inline const QString SalesExport = QStringLiteral("表5");
}  // namespace Tables

// Every column of the five tables, by the name the file knows it by. A
// column several tables share has one constant.
namespace Columns {
inline const QString Id = QStringLiteral("ID");
inline const QString SaleDate = QStringLiteral("销售日期");
inline const QString Code = QStringLiteral("商品编码");
inline const QString Name = QStringLiteral("商品名称");
inline const QString Model = QStringLiteral("商品型号");
inline const QString Size = QStringLiteral("商品规格");
inline const QString Unit = QStringLiteral("单位");
inline const QString PurchasePrice = QStringLiteral("进货单价");
inline const QString PurchaseQuantity = QStringLiteral("进货数量");
inline const QString PurchaseAmount = QStringLiteral("进货金额");
inline const QString SalePrice = QStringLiteral("销售单价");
inline const QString SaleQuantity = QStringLiteral("销售数量");
inline const QString SaleAmount = QStringLiteral("销售金额");
inline const QString Profit = QStringLiteral("销售利润");
inline const QString Stock = QStringLiteral("库存数量");
inline const QString StockAmount = QStringLiteral("库存金额");
inline const QString Supplier = QStringLiteral("供货单位");
inline const QString Contact = QStringLiteral("联系人");
inline const QString Customer = QStringLiteral("客户姓名");
inline const QString Phone = QStringLiteral("联系电话");
inline const QString Address = QStringLiteral("详细地址");
inline const QString Remark = QStringLiteral("备注");
inline const QString CompanyName = QStringLiteral("公司名称");
inline const QString CompanyAddress = QStringLiteral("公司地址");
inline const QString WebSite = QStringLiteral("网址");
}  // namespace Columns

const QList<TableDef>& schema();
const TableDef* tableDef(const QString& table);
// The table of that name; an error names a table the program does not know.
const TableDef& knownTable(const QString& table);

// The statement that creates a table, for the blank database and test fixtures.
QString createTableSql(const TableDef& table);

}  // namespace store
