#include <gtest/gtest.h>

#include "Connection.h"
#include "RowStream.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

namespace {

// Cells of every kind the file may hold, in columns of both types: texts
// in Chinese, empty and null; numbers, null, and what another writer may
// have left (a number in a text column, a text in a number column).
void fillAwkwardSales(TempStore& ts) {
    ts.exec(QStringLiteral(
        "insert into 表3 (销售日期, 商品编码, 商品名称, 客户姓名, 销售数量, 销售金额) values "
        "('2026/3/14 15:18:15', 'A001', '铅笔', '张三', 2, 3.5),"
        "('', 123, '', null, null, -0.25),"
        "(null, 1.5, '纸,\"大\"', '李四', '12.5', 'abc'),"
        "('2026年3月14日', x'41e4b880', 'ok', '王五', 1e300, 7)"));
}

}  // namespace

TEST(RowStream, HandsEachRowTheCellsADatasetReads) {
    TempStore ts;
    fillAwkwardSales(ts);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    const Statement statement = Statement::table(Sales);
    Dataset ds(c, statement);
    ds.open();
    ASSERT_EQ(ds.rowCount(), 4);
    int r = 0;
    store::forEachRow(c, statement, [&](const store::StreamRow& row) {
        ASSERT_LT(r, ds.rowCount());
        EXPECT_EQ(row.key(), ds.bookmarkAt(r));
        ASSERT_EQ(row.columnCount(), ds.columnCount());
        for (int i = 0; i < ds.columnCount(); ++i) {
            const std::string where = (ds.column(i).name + u' ' + QString::number(r)).toStdString();
            EXPECT_EQ(row.isNull(i), ds.isNullAt(r, i)) << where;
            if (ds.column(i).type == store::ColumnType::Text) {
                const std::string_view t = row.text(i);
                EXPECT_EQ(QString::fromUtf8(t.data(), qsizetype(t.size())), ds.textAt(r, i))
                    << where;
            } else {
                EXPECT_EQ(row.number(i), ds.numberAt(r, i)) << where;
            }
        }
        ++r;
    });
    EXPECT_EQ(r, 4);
}

TEST(RowStream, AStopInTheVisitLeavesTheConnectionReadyAndOddStatementsAreRefused) {
    TempStore ts;
    fillAwkwardSales(ts);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    const Statement columns =
        Statement::columnsOf(Sales, {QStringLiteral("商品名称"), QStringLiteral("销售金额")});
    int seen = 0;
    EXPECT_THROW(store::forEachRow(c, columns,
                                   [&](const store::StreamRow&) {
                                       if (++seen == 2) throw std::runtime_error("enough");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(seen, 2);
    // The same statement runs again from its first row, and a write is not
    // blocked by a read left half done.
    QStringList names;
    store::forEachRow(c, columns, [&](const store::StreamRow& row) {
        names << QString::fromUtf8(row.text(0).data(), qsizetype(row.text(0).size()));
        EXPECT_EQ(row.columnCount(), 2);
    });
    EXPECT_EQ(names, (QStringList{"铅笔", "", "纸,\"大\"", "ok"}));
    EXPECT_EQ(c.exec(QStringLiteral("delete from 表3 where 商品名称 = ''")), 1);

    const auto refused = [&](const Statement& s) {
        return storeErrorOf([&] { store::forEachRow(c, s, [](const store::StreamRow&) {}); });
    };
    EXPECT_NE(refused(Statement::containing(Sales, kCode, QStringLiteral("A"))), u"<no error>");
    EXPECT_NE(refused(Statement::distinctCustomers()), u"<no error>");
}
