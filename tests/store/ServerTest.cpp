#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

#include "Connection.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "Reopen.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

namespace {

// Stops or starts the test server with its script (halt / resume).
void serverScript(const QString& command) {
    const QString script =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("LANTONG_PG_SCRIPT"));
    ASSERT_FALSE(script.isEmpty()) << "LANTONG_PG_SCRIPT is not set";
    QProcess p;
    p.start(script, {command, TempStore::testServerState()});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

}  // namespace

// A server that cannot be reached is named, with what to check; nothing
// falls back to a local file.
TEST(Server, AnUnreachableServerIsNamedWithWhatToCheck) {
    TempStore local;  // a data.mdb in the working folder, which must stay unused
    store::Connection c;
    c.setConnectionString(QStringLiteral("postgresql://lantong@127.0.0.1:1/shopledger"));
    const QString message = storeErrorOf([&] { c.open(); });
    const QString first = message.section(u'\n', 0, 0);
    EXPECT_TRUE(first.contains(u8("无法连接服务器“127.0.0.1”上的数据库“shopledger”")))
        << message.toStdString();
    EXPECT_TRUE(first.contains(u8("网络"))) << message.toStdString();
    EXPECT_TRUE(first.contains(u8("密码文件"))) << message.toStdString();
    EXPECT_FALSE(c.isOpen());
    EXPECT_TRUE(c.filePath().isEmpty());
}

// lantong.conf in the working folder names the server; --server for one run
// wins over it; without either the folder's data.mdb is the ledger.
TEST(Server, TheConfigurationFileAndTheRunsServerChooseTheLedger) {
    TempStore local;
    EXPECT_EQ(store::Connection::currentConnectionString(),
              store::Connection::connectionStringFor(local.dbPath()));
    QFile conf(local.dir() + QStringLiteral("/lantong.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(
        "; the shop's "
        "server\n[server]\nuri=postgresql://till@shop-pc/lantong?sslmode=verify-full\n");
    conf.close();
    EXPECT_EQ(store::Connection::currentConnectionString(),
              QStringLiteral("postgresql://till@shop-pc/lantong?sslmode=verify-full"));
    EXPECT_EQ(store::Connection::describe(store::Connection::currentConnectionString()),
              u8("服务器“shop-pc”上的数据库“lantong”"));
    store::Connection::setServerForRun(QStringLiteral("postgresql://x@other/db"));
    EXPECT_EQ(store::Connection::currentConnectionString(),
              QStringLiteral("postgresql://x@other/db"));
    store::Connection::setServerForRun({});
    EXPECT_TRUE(store::Connection::namesServer(store::Connection::currentConnectionString()));
}

// The server goes away between two steps of a sale: the step fails with a
// Chinese message, nothing of the sale stays, and the next action connects
// again by itself.
TEST(Server, AServerGoneMidSaleLeavesNothingAndTheNextActionReconnects) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    TempStore ts(Ledger::Server);
    const qint64 pen = ts.insertGoods(QStringLiteral("A"), u8("钢笔"), 5, 10);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    Dataset goods(c, Statement::table(Goods));
    Dataset sales(c, Statement::emptyOf(Sales));
    goods.open();
    sales.open();
    QString message;
    {
        store::Connection::Transaction t(c);
        sales.append();
        sales.setText(kCode, QStringLiteral("A"));
        sales.setText(u8("销售数量"), QStringLiteral("2"));
        sales.post();
        serverScript(QStringLiteral("halt"));
        goods.edit();
        goods.setText(u8("库存数量"), QStringLiteral("8"));
        message = storeErrorOf([&] { goods.post(); });
    }
    serverScript(QStringLiteral("resume"));
    EXPECT_TRUE(message.startsWith(u8("与服务器“127.0.0.1”上的数据库“store_tests”的连接中断了")))
        << message.toStdString();
    EXPECT_EQ(sales.rowCount(), 0);
    EXPECT_EQ(goods.text(u8("库存数量")), QStringLiteral("10"));
    EXPECT_EQ(ts.count(Sales), 0);
    EXPECT_EQ(ts.cell(Goods, pen, u8("库存数量")), QVariant(10.0));

    // The next action: the window reloads (the mark says the session is
    // new) and writes.
    EXPECT_NE(c.mark(), store::Connection::Mark{});
    store::reopen(c, {{&goods, Statement::table(Goods)}});
    goods.edit();
    goods.setText(u8("库存数量"), QStringLiteral("9"));
    goods.post();
    EXPECT_EQ(ts.cell(Goods, pen, u8("库存数量")), QVariant(9.0));
}
