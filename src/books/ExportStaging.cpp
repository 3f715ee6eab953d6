#include "ExportStaging.h"

#include <optional>

#include "Connection.h"
#include "Schema.h"
#include "StoreError.h"
#include "TextCopy.h"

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

namespace {

// The refill inside a transaction the caller holds.
int fill(store::Connection& conn, List list) {
    return store::copyAsText(conn, store::Tables::Goods, tableOf(list), columnsOf(list));
}

}  // namespace

int refill(Dataset& goods, List list) {
    store::Connection& conn = goods.connection();
    const store::RefillScope cheap(conn, tableOf(list));
    store::Connection::Transaction transaction(conn);
    const int rows = fill(conn, list);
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
    // The staging rows are read before the refill commits: on a ledger that
    // several tills share, another till's export waits on the refilled
    // table until then, and never mixes its rows into these.
    store::Connection& conn = goods.connection();
    std::optional<store::RefillScope> cheap;
    std::optional<store::Connection::Transaction> transaction;
    const auto refillInTransaction = [&] {
        cheap.emplace(conn, tableOf(list));
        transaction.emplace(conn);
        fill(conn, list);
    };
    bool done = true;
    try {
        if (run)
            done = run(refillInTransaction);
        else
            refillInTransaction();
        if (done) staging.open();
    } catch (...) {
        // The staging list shows what the table still holds.
        transaction.reset();
        try {
            staging.open();
        } catch (const store::Error&) {
        }
        throw;
    }
    if (!done) {
        // Stopped: nothing of the refill stays (the table stays emptied).
        transaction.reset();
        staging.open();
        return Source::Stopped;
    }
    transaction->commit();
    staging.first();
    goods.last();
    return Source::Staging;
}

}  // namespace staging
