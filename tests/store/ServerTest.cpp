#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

#include "Connection.h"
#include "DataFile.h"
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

// A column of another type on the server (a varchar quantity, a text stock)
// would pass every read as text: the ledger's check names it.
TEST(Server, AColumnOfAnotherTypeIsNamedByTheLedgersCheck) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    struct Case {
        const char* alter;
        const char* named;
    };
    const Case cases[] = {
        {"ALTER TABLE \"表3\" ALTER COLUMN \"销售数量\" TYPE varchar(50)",
         "数据表“表3”的列“销售数量”的类型是 character varying，应该是 double precision"},
        {"ALTER TABLE \"表1\" ALTER COLUMN \"库存数量\" TYPE text",
         "数据表“表1”的列“库存数量”的类型是 text，应该是 double precision"},
        {"ALTER TABLE \"表1\" ALTER COLUMN \"商品名称\" TYPE integer USING 0",
         "数据表“表1”的列“商品名称”的类型是 integer，应该是 character varying(255)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alter);
        TempStore ts(Ledger::Server);
        store::Connection c;
        c.setConnectionString(ts.connectionString());
        EXPECT_EQ(store::DataFile::missingSchemaPart(c), QString());
        c.exec(QString::fromUtf8(k.alter));
        EXPECT_EQ(store::DataFile::missingSchemaPart(c), QString::fromUtf8(k.named));
    }
}

// A server on another machine is reached only with TLS that checks its
// certificate and name, unless lantong.conf allows less in so many words;
// one on this machine (socket or loopback) is not held to it.
TEST(Server, AServerOnAnotherMachineNeedsVerifiedTls) {
    TempStore local;
    const QString refusal = u8("程序拒绝连接");
    struct Case {
        const char* uri;
        bool refused;
    };
    const Case cases[] = {
        {"postgresql://lantong@10.255.255.1:5432/shop?connect_timeout=1", true},
        {"postgresql://lantong@10.255.255.1:5432/shop?sslmode=require&connect_timeout=1", true},
        {"postgresql://lantong@10.255.255.1:5432/shop?sslmode=verify-ca&connect_timeout=1", true},
        {"postgresql://lantong@10.255.255.2:5432/shop?sslmode=disable&connect_timeout=1", true},
        {"postgresql://lantong@10.255.255.1:5432/shop?sslmode=verify-full&connect_timeout=1",
         false},
        {"postgresql://lantong@127.0.0.1:1/shop?sslmode=disable", false},
        {"postgresql://lantong@localhost:1/shop", false},
        {"postgresql:///shop?host=/nonexistent&sslmode=disable", false},
    };
    for (bool allowed : {false, true}) {
        if (allowed) {
            QFile conf(local.dir() + QStringLiteral("/lantong.conf"));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write("[server]\nallow_unverified=true\n");
        }
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.uri) + (allowed ? " allowed" : ""));
            store::Connection c;
            c.setConnectionString(QString::fromUtf8(k.uri));
            const QString message = storeErrorOf([&] { c.open(); });
            EXPECT_EQ(message.startsWith(refusal), k.refused && !allowed) << message.toStdString();
            if (k.refused && !allowed)
                EXPECT_TRUE(message.contains(u8("allow_unverified=true"))) << message.toStdString();
        }
    }
}
