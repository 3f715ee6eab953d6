/*
 * Each Ledgers test runs twice, once on the data file and once on the server, and is skipped by
 * SKIP_WITHOUT_SERVER where the server case cannot run. A TempStore seeds rows and reads cells
 * behind the code under test, while a store::Connection with Dataset and RowWriter does the reads
 * and writes being checked. The checks cover number round trips, posting and deleting,
 * transactions, change marks and containment searches. The last test builds one store of each kind
 * and compares their search results directly.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "Connection.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "Reopen.h"
#include "RowWriter.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

// What every window relies on, on the data file and on the server alike.
class Ledgers : public ::testing::TestWithParam<Ledger> {
protected:
    // The connection string is read only after the TempStore exists, and the first test expects it
    // to equal that store's own string.
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        ts = std::make_unique<TempStore>(GetParam());
        conn.setConnectionString(store::Connection::currentConnectionString());
    }
    std::unique_ptr<TempStore> ts;
    store::Connection conn;
};

INSTANTIATE_ON_BOTH_LEDGERS(Ledgers);

TEST_P(Ledgers, TheWorkingFolderNamesTheLedger) {
    EXPECT_EQ(store::Connection::currentConnectionString(), ts->connectionString());
    conn.open();
    // Each ledger shows exactly one side: a server connection says onServer, and only a file
    // connection has a non-null handle.
    EXPECT_EQ(conn.onServer(), GetParam() == Ledger::Server);
    EXPECT_EQ(conn.handle() != nullptr, GetParam() == Ledger::File);
}

// Doubles come back bit for bit, through every way a row is read.
TEST_P(Ledgers, DoublesComeBackBitForBit) {
    // Among these are the largest finite double, the smallest subnormal and values needing all 17
    // digits, so any pass through 15-digit text would change their bits.
    const double values[] = {0.1 + 0.2,
                             1.0 / 3.0,
                             1e-300,
                             1.7976931348623157e308,
                             -2.5e-308,
                             4.9406564584124654e-324,
                             123456789.123456789};
    std::vector<qint64> keys;
    for (double v : values)
        keys.push_back(ts->insert(Goods, {{kCode, QStringLiteral("N")}, {u8("进货单价"), v}}));
    {
        store::Connection::Transaction t(conn);
        // The writer has the one listed column, so column 0 is the unit price, and finish must
        // come before the commit.
        store::RowWriter w(conn, store::Tables::PurchaseExport, {u8("进货单价")});
        for (double v : values) {
            w.setNumber(0, v);
            w.insert();
        }
        w.finish();
        t.commit();
    }
    // A null turns into bit pattern 0, which is also +0.0, but no value here is zero, so a lost
    // number still fails.
    const auto bits = [](std::optional<double> d) {
        return d ? std::bit_cast<quint64>(*d) : quint64(0);
    };
    // Rows are matched to values by position, so both tables must give rows back in insert order.
    for (const QString& table : {Goods, store::Tables::PurchaseExport}) {
        Dataset ds(conn, Statement::table(table));
        ds.open();
        ASSERT_EQ(ds.rowCount(), int(std::size(values)));
        const int c = ds.columnIndex(u8("进货单价"));
        for (int i = 0; i < ds.rowCount(); ++i)
            EXPECT_EQ(bits(ds.numberAt(i, c)), bits(values[i])) << table.toStdString() << " " << i;
    }
    // The one-row read a write starts from.
    Dataset goods(conn, Statement::table(Goods));
    goods.open();
    // refetch rereads just the row keyed keys[1], which sits at index 1 because keys follow insert
    // order.
    ASSERT_TRUE(goods.refetch(keys[1]));
    EXPECT_EQ(bits(goods.numberAt(1, goods.columnIndex(u8("进货单价")))), bits(1.0 / 3.0));
}

// Add, modify, delete through a dataset; a reload shows the rows in key order,
// a modified row where it was.
TEST_P(Ledgers, PostAndDeleteWriteOneRowAndKeepTheOrder) {
    const qint64 a = ts->insertGoods(QStringLiteral("A"), u8("钢笔"), 5, 10);
    const qint64 b = ts->insertGoods(QStringLiteral("B"), u8("墨水"), 3, 20);
    Dataset goods(conn, Statement::table(Goods));
    goods.open();
    goods.append();
    goods.setText(kCode, QStringLiteral("C"));
    goods.setText(u8("商品名称"), u8("纸"));
    goods.setText(u8("进货单价"), QStringLiteral("2.5"));
    // The 300-character remark is stored cut to 255, and a column never set reads back as an
    // invalid QVariant.
    goods.setText(u8("备注"), QString(300, u'长'));
    goods.post();
    // The posted row's bookmark is its new key, which comes after every existing key.
    const qint64 c = goods.bookmark();
    EXPECT_GT(c, b);
    EXPECT_EQ(ts->cell(Goods, c, u8("进货单价")), QVariant(2.5));
    EXPECT_EQ(ts->cell(Goods, c, u8("备注")), QVariant(QString(255, u'长')));
    EXPECT_EQ(ts->cell(Goods, c, u8("联系人")), QVariant());

    ASSERT_TRUE(goods.gotoBookmark(a));
    goods.edit();
    goods.setText(u8("商品名称"), u8("钢笔（改）"));
    // An empty text is stored as a null, not as an empty string.
    goods.setText(u8("进货数量"), QString());
    goods.post();
    EXPECT_EQ(ts->cell(Goods, a, u8("商品名称")), QVariant(u8("钢笔（改）")));
    EXPECT_EQ(ts->cell(Goods, a, u8("进货数量")), QVariant());

    ASSERT_TRUE(goods.gotoBookmark(b));
    goods.deleteCurrent();
    EXPECT_EQ(ts->count(Goods), 2);

    // After the reload the deleted row b is gone, and the edited row a stays first by key.
    store::reopen(conn, {{&goods, Statement::table(Goods)}});
    EXPECT_EQ(keysOf(goods), QList<qint64>({a, c}));
    EXPECT_EQ(columnTexts(goods, kCode), QStringList({"A", "C"}));
    EXPECT_EQ(columnTexts(goods, u8("进货数量")), QStringList({"", ""}));

    // A row another connection deleted cannot be modified.
    ts->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = %3")
                 .arg(Statement::quoted(Goods), Statement::quoted(QStringLiteral("ID")))
                 .arg(c));
    // The dataset still holds row c, which was deleted behind its back, so only the post finds
    // that the row is missing.
    goods.last();
    goods.edit();
    goods.setText(kCode, QStringLiteral("X"));
    EXPECT_EQ(storeErrorOf([&] { goods.post(); }),
              QStringLiteral("Row cannot be located for updating. Some values may have been "
                             "changed since it was last read."));
}

// The company table has no ID: its one row is still edited again and again.
TEST_P(Ledgers, TheKeylessCompanyRowIsWrittenBackEveryTime) {
    Dataset company(conn, Statement::table(Company));
    company.open();
    company.append();
    company.setText(u8("公司名称"), u8("岚桐商行"));
    company.post();
    for (const QString& name : {u8("一号店"), u8("二号店")}) {
        company.edit();
        company.setText(u8("公司名称"), name);
        company.post();
    }
    EXPECT_EQ(ts->count(Company), 1);
    store::reopen(conn, {{&company, Statement::table(Company)}});
    EXPECT_EQ(columnTexts(company, u8("公司名称")), QStringList({u8("二号店")}));
    EXPECT_EQ(company.columnCount(), 6);  // the server's hidden key is no column
}

// All or nothing: an unfinished transaction leaves neither the ledger nor
// the snapshot changed.
TEST_P(Ledgers, AnUnfinishedTransactionLeavesNothing) {
    const qint64 a = ts->insertGoods(QStringLiteral("A"), u8("钢笔"), 5, 10);
    Dataset goods(conn, Statement::table(Goods));
    Dataset sales(conn, Statement::emptyOf(Sales));
    goods.open();
    sales.open();
    {
        // t is never committed, so leaving the block rolls back both posts, and the datasets drop
        // their own changes as well.
        store::Connection::Transaction t(conn);
        sales.append();
        sales.setText(kCode, QStringLiteral("A"));
        sales.post();
        goods.edit();
        goods.setText(u8("库存数量"), QStringLiteral("7"));
        goods.post();
    }
    EXPECT_EQ(ts->count(Sales), 0);
    EXPECT_EQ(ts->cell(Goods, a, u8("库存数量")), QVariant(10.0));
    EXPECT_EQ(sales.rowCount(), 0);
    EXPECT_EQ(goods.text(u8("库存数量")), QStringLiteral("10"));
}

// A window's "has anything changed since I read it": nothing, another
// connection's write, its own write.
TEST_P(Ledgers, TheMarkTellsWhetherAnythingChanged) {
    ts->insertGoods(QStringLiteral("A"), u8("钢笔"), 5, 10);
    Dataset goods(conn, Statement::table(Goods));
    // reopen returns the mark as of the read, and asking again with no write in between gives the
    // same mark.
    const store::Connection::Mark read = store::reopen(conn, {{&goods, Statement::table(Goods)}});
    EXPECT_EQ(conn.mark(), read);
    EXPECT_EQ(conn.mark(), read);
    EXPECT_TRUE(conn.opensSameFile(store::Connection::currentConnectionString()));

    // A write made through the TempStore counts as a change made elsewhere.
    ts->insertGoods(QStringLiteral("B"), u8("墨水"), 3, 20);  // another till
    const store::Connection::Mark afterOther = conn.mark();
    EXPECT_NE(afterOther, read);

    goods.edit();
    goods.setText(kCode, QStringLiteral("A1"));
    goods.post();
    const store::Connection::Mark afterOwn = conn.mark();
    EXPECT_NE(afterOwn, afterOther);
    QThread::msleep(50);  // its own announcement, if any, is no change
    EXPECT_EQ(conn.mark(), afterOwn);
}

// The search: the text's "%" and "_" are wildcards, "\\" and quotes are
// ordinary, ASCII letters match either case and other letters only
// themselves; the rows come in key order.
TEST_P(Ledgers, ContainmentSearchesFindTheSameRows) {
    const QStringList codes = {u8("ab"),       u8("AB"),  u8("a_b"),   u8("a%b"),
                               u8("a\\b"),     u8("É1"),  u8("é2"),    u8("x'y"),
                               u8("全角ＡＢ"), u8("50%"), u8("a\\\\b")};
    for (const QString& code : codes) ts->insert(Goods, {{kCode, code}});
    ts->insert(Goods, {{u8("商品名称"), u8("无编码")}});
    Dataset goods(conn, Statement::table(Goods));
    const auto found = [&](const QString& text) {
        goods.replaceStatement(Statement::containing(Goods, kCode, text));
        return columnTexts(goods, kCode);
    };
    // "b" finds ab and AB because ASCII matches either case, but not the full-width ＡＢ, which
    // matches only itself.
    EXPECT_EQ(found(u8("b")), QStringList({"ab", "AB", "a_b", "a%b", "a\\b", "a\\\\b"}));
    // "_" stands for exactly one character, so a\\b, with two characters between a and b, is left
    // out.
    EXPECT_EQ(found(u8("a_b")), QStringList({"a_b", "a%b", "a\\b"}));
    // "%" also matches nothing, so plain ab and AB qualify.
    EXPECT_EQ(found(u8("a%b")), QStringList({"ab", "AB", "a_b", "a%b", "a\\b", "a\\\\b"}));
    // A backslash in the text is an ordinary character, not an escape.
    EXPECT_EQ(found(u8("\\")), QStringList({"a\\b", "a\\\\b"}));
    EXPECT_EQ(found(u8("\\\\")), QStringList({"a\\\\b"}));
    // É1 is left out because letters beyond ASCII match only their own case.
    EXPECT_EQ(found(u8("é")), QStringList({u8("é2")}));
    EXPECT_EQ(found(u8("'")), QStringList({"x'y"}));
    EXPECT_EQ(found(u8("ａｂ")), QStringList());
    EXPECT_EQ(found(u8("%")).size(), codes.size());  // not the row without a code
    // This means a "0" followed by anything, and only 50% has a 0.
    EXPECT_EQ(found(u8("0%")), QStringList({"50%"}));
    // Only the first containing row in key order comes back, and since B matches b, that is ab.
    goods.replaceStatement(Statement::firstContaining(Goods, kCode, u8("B")));
    EXPECT_EQ(columnTexts(goods, kCode), QStringList({"ab"}));
}

// The same searches over the same rows give the same rows on both ledgers.
TEST(LedgerParity, SearchesGiveTheSameRowsOnBothLedgers) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    // These codes include bare wildcards, doubled quotes and a mix of every special character, and
    // each one is also used as a search text.
    const QStringList codes = {u8("ab"), u8("AB"), u8("a_b"), u8("a%b"), u8("a\\b"),   u8("É"),
                               u8("é"),  u8("_"),  u8("%"),   u8("''"),  u8("Ab%_\\x")};
    TempStore file(Ledger::File), server(Ledger::Server);
    for (TempStore* ts : {&file, &server})
        for (const QString& code : codes) ts->insert(Goods, {{kCode, code}});
    // Each search opens a new connection to that one store, so neither ledger's state leaks into
    // the other.
    const auto found = [](const TempStore& ts, const QString& text) {
        store::Connection c;
        c.setConnectionString(ts.connectionString());
        Dataset ds(c, Statement::containing(Goods, kCode, text));
        ds.open();
        return std::make_pair(columnTexts(ds, kCode), keysOf(ds));
    };
    // Keys are compared as well, which relies on both stores giving the same keys to rows inserted
    // in the same order; the empty QString() search is compared too.
    for (const QString& text : codes + QStringList{u8("a"), u8("B"), u8("\\x"), u8("%_"), u8("b%"),
                                                   u8("_b"), u8("É"), u8("a\\"), QString()})
        EXPECT_EQ(found(file, text), found(server, text)) << text.toStdString();
}
