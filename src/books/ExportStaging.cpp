#include "ExportStaging.h"

#include <vector>

#include "Connection.h"
#include "NumberText.h"
#include "RowWriter.h"
#include "Schema.h"
#include "StoreError.h"

namespace staging {
namespace {

using store::ColumnType;
using store::Dataset;

QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list) out << QString::fromUtf8(n);
    return out;
}

// How one staging column is filled: from which goods column, and as what.
struct CopiedColumn {
    int source;  // column of the goods dataset
    ColumnType type;
    int size;
    QString name;
};

}  // namespace

QString tableOf(List list) {
    return list == List::Purchases ? store::Tables::PurchaseExport : store::Tables::SalesExport;
}

const QStringList& columnsOf(List list) {
    static const QStringList purchases =
        names({"商品编码", "商品名称", "商品型号", "商品规格", "单位", "进货单价", "进货数量",
               "进货金额", "供货单位", "联系人", "联系电话", "详细地址", "备注"});
    static const QStringList sales = names(
        {"商品编码", "商品名称", "商品型号", "商品规格", "单位", "进货单价", "进货数量", "进货金额",
         "销售单价", "销售数量", "销售金额", "销售利润", "库存数量", "库存金额", "备注"});
    return list == List::Purchases ? purchases : sales;
}

int refill(Dataset& goods, List list) {
    const QString table = tableOf(list);
    const store::TableDef* def = store::tableDef(table);
    const QStringList& columns = columnsOf(list);
    std::vector<CopiedColumn> copied;
    for (const QString& name : columns) {
        const int source = goods.columnIndex(name);
        if (source < 0) throw store::Error(QStringLiteral("Field '%1' not found").arg(name));
        const store::ColumnDef* target = def->column(name);
        copied.push_back({source, target->type, target->size, target->name});
    }

    store::Connection& conn = goods.connection();
    store::Connection::Transaction transaction(conn);
    store::RowWriter::deleteAll(conn, table);
    store::RowWriter writer(conn, table, columns);
    const int rows = goods.rowCount();
    for (int r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < copied.size(); ++i) {
            const CopiedColumn& c = copied[i];
            const QString text = goods.textAt(r, c.source);
            if (c.type == ColumnType::Text) {
                writer.setText(int(i), c.size > 0 ? text.left(c.size) : text);
            } else if (text.isEmpty()) {
                writer.setNull(int(i));
            } else if (auto v = store::NumberText::read(text)) {
                writer.setNumber(int(i), double(*v));
            } else {
                throw store::Error(
                    QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                        .arg(text, c.name));
            }
        }
        writer.insert();
    }
    writer.finish();
    transaction.commit();
    return rows;
}

void prepare(Dataset& goods, Dataset& staging, List list) {
    staging.close();
    staging.setStatement(store::Statement::table(tableOf(list)));
    try {
        refill(goods, list);
    } catch (...) {
        // The staging list shows what the table still holds.
        try {
            staging.open();
        } catch (const store::Error&) {
        }
        throw;
    }
    staging.open();
    staging.first();
    goods.last();
}

}  // namespace staging
