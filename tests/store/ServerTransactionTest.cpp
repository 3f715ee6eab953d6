#include <gtest/gtest.h>

#include "Connection.h"
#include "Dataset.h"
#include "Engine.h"
#include "Ledgers.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

// On a server a transaction's BEGIN travels with its first statement, and
// its COMMIT may travel with its last: fewer round trips must keep all or
// nothing, and leave the session ready for the next transaction.
TEST(ServerTransaction, StatementsSentWithBeginOrCommitStayAllOrNothing) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    TempStore ts(Ledger::Server);
    const qint64 pen = ts.insertGoods(QStringLiteral("A"), u8("钢笔"), 5, 10);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    Dataset goods(c, Statement::table(Goods));
    Dataset sales(c, Statement::emptyOf(Sales));
    goods.open();
    sales.open();
    const QString stock = u8("库存数量");
    const auto setStock = [&](const QString& value) {
        goods.edit();
        goods.setText(stock, value);
        goods.post();
    };
    const auto failingStatement = [&] {
        const std::unique_ptr<store::Query> q =
            c.engine().prepare(QStringLiteral("select 1 / cast(? as integer)"));
        q->bindKey(1, 0);
        q->step();
    };

    // The last statement fails: the commit sent with it must not keep the
    // first one.
    {
        store::Connection::Transaction t(c);
        setStock(QStringLiteral("9"));
        t.commitWithNext();
        EXPECT_TRUE(storeErrorOf(failingStatement).contains(QStringLiteral("division by zero")));
    }
    EXPECT_EQ(ts.cell(Goods, pen, stock), QVariant(10.0));
    EXPECT_EQ(goods.text(stock), QStringLiteral("10"));
    EXPECT_FALSE(c.engine().busy());

    // The first statement fails with its BEGIN: nothing runs on, and the
    // session takes the next transaction.
    {
        store::Connection::Transaction t(c);
        EXPECT_FALSE(storeErrorOf(failingStatement).isEmpty());
    }
    EXPECT_FALSE(c.engine().busy());

    // Both sent with another statement: stored together.
    {
        store::Connection::Transaction t(c);
        setStock(QStringLiteral("8"));
        t.commitWithNext();
        sales.append();
        sales.setText(kCode, QStringLiteral("A"));
        sales.post();
        EXPECT_FALSE(c.engine().busy()) << "the commit went with the sale row";
        t.commit();
    }
    EXPECT_EQ(ts.cell(Goods, pen, stock), QVariant(8.0));
    EXPECT_EQ(ts.count(Sales), 1);

    // A transaction that sent nothing ends without a word to the server; one
    // left uncommitted keeps nothing; the next one still commits.
    {
        store::Connection::Transaction t(c);
        t.commit();
    }
    {
        store::Connection::Transaction t(c);
        setStock(QStringLiteral("7"));
        t.commitWithNext();
    }
    EXPECT_EQ(ts.cell(Goods, pen, stock), QVariant(8.0));
    EXPECT_EQ(goods.text(stock), QStringLiteral("8"));
    {
        store::Connection::Transaction t(c);
        setStock(QStringLiteral("6"));
        t.commit();
    }
    EXPECT_EQ(ts.cell(Goods, pen, stock), QVariant(6.0));
    EXPECT_FALSE(c.engine().busy());
}
