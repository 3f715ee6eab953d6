#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>

#include "Connection.h"
#include "Dataset.h"
#include "ExportStaging.h"
#include "QtPrinters.h"
#include "Reopen.h"
#include "Schema.h"
#include "StoreError.h"
#include "TempStore.h"

namespace {

using staging::List;
using store::Statement;

const QString kGoods = QStringLiteral("表1");

struct Window {
    store::Connection conn;
    store::Dataset goods{conn, Statement::table(kGoods)};
    store::Dataset staged{conn};
    Window() { goods.open(); }
};

// Every row of a table as column -> value, straight from the file.
QList<QMap<QString, QVariant>> fileRows(const TempStore& ts, const QString& table) {
    QList<QMap<QString, QVariant>> rows;
    for (int id = 1; id <= ts.count(table); ++id) {
        QMap<QString, QVariant> row;
        for (const store::ColumnDef& c : store::tableDef(table)->columns)
            row[c.name] = ts.cell(table, id, c.name);
        rows << row;
    }
    return rows;
}

TEST(ExportStaging, CopiesEachListsColumnsAsText) {
    TempStore ts;
    ts.insertGoods(QStringLiteral("0012"), QStringLiteral("铅笔"), 12.5, 3,
                   {{QStringLiteral("进货金额"), 10.005},
                    {QStringLiteral("供货单位"), QStringLiteral("文具厂")},
                    {QStringLiteral("备注"), QVariant()}});
    // A null quantity, and a price needing more than 15 digits.
    ts.insertGoods(QStringLiteral("B"), QStringLiteral("橡皮"), 0.1 + 0.2, 0,
                   {{QStringLiteral("进货数量"), QVariant()}});

    for (List list : {List::Purchases, List::Sales}) {
        SCOPED_TRACE(staging::tableOf(list).toStdString());
        Window w;
        EXPECT_EQ(staging::refill(w.goods, list), 2);
        const QString table = staging::tableOf(list);
        ASSERT_EQ(ts.count(table), 2);
        QStringList expected;
        for (const store::ColumnDef& c : store::tableDef(table)->columns) expected << c.name;
        EXPECT_EQ(staging::columnsOf(list), expected);

        const auto rows = fileRows(ts, table);
        EXPECT_EQ(rows[0][QStringLiteral("商品编码")], QVariant(QStringLiteral("0012")));
        EXPECT_EQ(rows[0][QStringLiteral("进货单价")], QVariant(12.5));
        EXPECT_EQ(rows[0][QStringLiteral("进货金额")], QVariant(10.005));
        // A null text arrives as the empty text.
        EXPECT_EQ(rows[0][QStringLiteral("备注")], QVariant(QString()));
        // A null number stays null; a number passes through its 15-digit text.
        EXPECT_FALSE(rows[1][QStringLiteral("进货数量")].isValid());
        EXPECT_EQ(rows[1][QStringLiteral("进货单价")], QVariant(0.3));
        if (list == List::Purchases)
            EXPECT_EQ(rows[0][QStringLiteral("供货单位")], QVariant(QStringLiteral("文具厂")));
        else
            EXPECT_EQ(rows[0][QStringLiteral("库存数量")], QVariant(3.0));
    }
}

TEST(ExportStaging, ReplacesTheLastExportAndFailsAsAWhole) {
    TempStore ts;
    for (int i = 0; i < 3; ++i)
        ts.insertGoods(QStringLiteral("G%1").arg(i), QStringLiteral("n"), 1, 1);
    Window w;
    staging::refill(w.goods, List::Purchases);
    staging::refill(w.goods, List::Purchases);
    EXPECT_EQ(ts.count(QStringLiteral("表4")), 3);  // emptied first, not added to

    // The file refuses the third row: the table keeps the last export's rows.
    ts.exec(QStringLiteral("UPDATE 表4 SET 商品名称 = 'old'"));
    ts.exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 表4 WHEN NEW.商品编码 = 'G2' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Window again;
    EXPECT_THROW(staging::refill(again.goods, List::Purchases), store::Error);
    ASSERT_EQ(ts.count(QStringLiteral("表4")), 3);
    for (const auto& row : fileRows(ts, QStringLiteral("表4")))
        EXPECT_EQ(row[QStringLiteral("商品名称")], QVariant(QStringLiteral("old")));
}

TEST(ExportStaging, PrepareAfterTheReopenCycleExportsTheWholeTable) {
    TempStore ts;
    for (int i = 0; i < 4; ++i)
        ts.insertGoods(QStringLiteral("G%1").arg(i), QStringLiteral("n"), 1, 1);
    Window w;
    w.goods.replaceStatement(
        Statement::containing(kGoods, QStringLiteral("商品编码"), QStringLiteral("G1")));
    ASSERT_EQ(w.goods.rowCount(), 1);
    ts.insertGoods(QStringLiteral("G4"), QStringLiteral("n"), 1, 1);  // by another window

    store::reopen(w.conn, {{&w.goods, Statement::table(kGoods)}});
    staging::prepare(w.goods, w.staged, List::Sales);
    EXPECT_EQ(w.goods.rowCount(), 5);
    EXPECT_EQ(w.goods.currentRow(), 5);
    EXPECT_EQ(w.staged.statement(), Statement::table(QStringLiteral("表5")));
    ASSERT_EQ(w.staged.rowCount(), 5);
    EXPECT_EQ(w.staged.currentRow(), 1);
    EXPECT_EQ(w.staged.text(QStringLiteral("商品编码")), QStringLiteral("G0"));
}

}  // namespace
