#include "ExportStaging.h"

#include "Connection.h"
#include "Schema.h"
#include "StoreError.h"

namespace staging {
namespace {

using store::Dataset;

QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list) out << QString::fromUtf8(n);
    return out;
}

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
    store::Connection& conn = goods.connection();
    store::Connection::Transaction transaction(conn);
    conn.exec(store::Statement::deleteAllSql(table));
    const int rows =
        conn.exec(store::Statement::insertCopySql(store::Tables::Goods, table, columnsOf(list)));
    transaction.commit();
    return rows;
}

Source prepare(Dataset& goods, Dataset& staging, List list, const RefillRunner& run) {
    staging.close();
    if (goods.connection().isReadOnly()) {
        staging.setStatement(
            store::Statement::copyAsText(store::Tables::Goods, tableOf(list), columnsOf(list)));
        staging.open();
        staging.first();
        goods.last();
        return Source::Snapshot;
    }
    staging.setStatement(store::Statement::table(tableOf(list)));
    bool done = true;
    try {
        if (run)
            done = run([&] { refill(goods, list); });
        else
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
    if (!done) return Source::Stopped;
    staging.first();
    goods.last();
    return Source::Staging;
}

}  // namespace staging
