#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Connection.h"
#include "CuttingProxy.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "SaleRules.h"
#include "StoreError.h"
#include "TempStore.h"

// A sale whose connection dies after its COMMIT went out and before the
// answer came: the program learns from the server what became of it before
// it says anything, and never calls a stored sale unwritten.
namespace {

const QString kGoods = QStringLiteral("表1");
const QString kSales = QStringLiteral("表3");

int serverPort() {
    QFile f(TempStore::testServerState() + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().trimmed().toInt();
}

class CommitOutcome : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        ts.emplace(Ledger::Server);
        pen = ts->insertGoods(QStringLiteral("P1"), QStringLiteral("钢笔"), 5, 10);
    }
    sales::SaleTexts saleOf(store::Dataset& goods, const QString& remark) {
        goods.gotoBookmark(pen);
        const sales::GoodsPanel panel = sales::goodsPanel(goods);
        sales::SaleTexts sale;
        sale.date = QDate(2024, 5, 17);
        sale.code = panel.code;
        sale.name = panel.name;
        sale.price = QStringLiteral("8");
        sale.quantity = QStringLiteral("1");
        sale.remark = remark;
        return sale;
    }
    double stock() { return ts->cell(kGoods, pen, QStringLiteral("库存数量")).toDouble(); }

    std::optional<TempStore> ts;
    qint64 pen = 0;
};

struct Case {
    const char* name;
    CuttingProxy::Cut cut;
    bool serverReachable;  // for the program's question afterwards
    bool storedOnServer;
    // What sell() ends with: its outcome, or the kind of the error it throws.
    bool throws;
    store::FailureKind kind;
    bool stored;
    QString message;
};

}  // namespace

TEST_F(CommitOutcome, EachOutcomeIsLearntBeforeAWordIsSaid) {
    using Cut = CuttingProxy::Cut;
    using Kind = store::FailureKind;
    const Case cases[] = {
        // Stored: the panel behaves as after any sale.
        {"answer lost", Cut::AfterAnswer, true, true, false, Kind::Other, true, sales::kSold},
        // Never committed: the usual word that nothing was written is true.
        {"commit lost", Cut::BeforeCommit, true, false, true, Kind::CommitNotStored, false, {}},
        // The server's session still holds the transaction: it is ended.
        {"session left running",
         Cut::KeepServerSession,
         true,
         false,
         true,
         Kind::CommitNotStored,
         false,
         {}},
        // The server cannot be asked: said plainly, never "not written".
        {"server unreachable", Cut::AfterAnswer, false, true, false, Kind::Other, false,
         sales::kSaleUnknown},
    };
    CuttingProxy proxy(serverPort());
    int soldSoFar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.refuseNew(false);
        store::Connection till;
        till.setConnectionString(proxy.through(ts->connectionString()));
        store::Dataset goods(till, store::Statement::table(kGoods));
        store::Dataset sold(till, store::Statement::emptyOf(kSales));
        goods.open();
        sold.open();
        // A sale that goes through first: the connection is the one a till
        // has used all day.
        ASSERT_EQ(sales::sell(goods, pen, sold, saleOf(goods, QStringLiteral("before"))).message,
                  sales::kSold);
        ++soldSoFar;

        proxy.cutNextCommit(c.cut);
        if (!c.serverReachable) proxy.refuseNew(true);
        const QString remark = QString::fromUtf8(c.name);
        sales::Outcome outcome;
        QString error;
        Kind kind = Kind::Other;
        try {
            outcome = sales::sell(goods, pen, sold, saleOf(goods, remark));
        } catch (const store::Error& e) {
            error = e.message();
            kind = e.kind();
        }
        EXPECT_TRUE(proxy.cut());
        if (c.throws) {
            EXPECT_EQ(kind, c.kind) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("没有写入半条记录"))) << error.toStdString();
        } else {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(outcome.stored, c.stored);
            EXPECT_EQ(outcome.message, c.message);
            EXPECT_TRUE(outcome.reread);
        }
        if (c.storedOnServer) ++soldSoFar;
        EXPECT_EQ(ts->count(kSales), soldSoFar);
        EXPECT_EQ(stock(), 10 - soldSoFar);

        // The till goes on selling on a new connection.
        proxy.refuseNew(false);
        goods.close();
        goods.open();
        sold.open();
        EXPECT_EQ(sales::sell(goods, pen, sold, saleOf(goods, QStringLiteral("after"))).message,
                  sales::kSold);
        ++soldSoFar;
        EXPECT_EQ(ts->count(kSales), soldSoFar);
    }
}

// A stream of sales while the server is stopped with "immediate" again and
// again: every sale is told as it came out, checked against the rows the
// server holds once it is back. LANTONG_SERVER_STOPS sets how many stops
// (20 by default).
TEST_F(CommitOutcome, ImmediateServerStopsDuringASaleStreamNeverMisreportASale) {
    const QString script = qEnvironmentVariable("LANTONG_PG_SCRIPT");
    if (script.isEmpty()) GTEST_SKIP() << "LANTONG_PG_SCRIPT is not set";
    const int stops = qEnvironmentVariableIsSet("LANTONG_SERVER_STOPS")
                          ? qEnvironmentVariableIntValue("LANTONG_SERVER_STOPS")
                          : 20;
    ts->exec(QStringLiteral("UPDATE \"表1\" SET \"库存数量\" = 1000000"));
    // A commit answered is on disk before the answer, as on a shop's server
    // (the test server runs without that, for speed).
    ts->exec(
        QStringLiteral("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET "
                       "synchronous_commit = on', current_database()); END $$"));
    std::atomic<bool> done{false};
    std::atomic<int> stopped{0};
    std::thread stopper([&] {
        QRandomGenerator random(20261213);
        for (int i = 0; i < stops; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + random.bounded(700)));
            QProcess::execute(script, {QStringLiteral("crash"), TempStore::testServerState()});
            ++stopped;
            std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(500)));
            QProcess::execute(script, {QStringLiteral("resume"), TempStore::testServerState()});
        }
        done = true;
    });

    // Each sale's remark names it; what the program said of it, by name.
    QMap<QString, QString> told;
    int unknown = 0, storedAfterLoss = 0, notStoredAfterLoss = 0;
    int n = 0;
    store::Connection till;
    till.setConnectionString(ts->connectionString());
    while (!done) {
        const QString name = QStringLiteral("s%1").arg(++n);
        try {
            store::Dataset goods(till, store::Statement::table(kGoods));
            store::Dataset sold(till, store::Statement::emptyOf(kSales));
            goods.open();
            sold.open();
            const sales::Outcome o = sales::sell(goods, pen, sold, saleOf(goods, name));
            if (o.reread && o.stored) ++storedAfterLoss;
            if (o.reread && !o.stored) ++unknown;
            told[name] = o.stored ? QStringLiteral("stored") : o.message;
        } catch (const store::Error& e) {
            told[name] = e.message();
            if (e.kind() == store::FailureKind::CommitNotStored) ++notStoredAfterLoss;
            // The server is away: the next sale waits a moment for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    stopper.join();

    store::Connection owner;
    owner.setConnectionString(ts->connectionString());
    QSet<QString> onServer;
    {
        store::Dataset all(owner, store::Statement::table(kSales));
        all.open();
        const int remark = all.columnIndex(QStringLiteral("备注"));
        for (int r = 0; r < all.rowCount(); ++r) onServer << all.textAt(r, remark);
    }
    int storedSales = 0;
    for (auto [name, word] : told.asKeyValueRange()) {
        if (word == QStringLiteral("stored")) {
            ++storedSales;
            EXPECT_TRUE(onServer.contains(name)) << name.toStdString() << " told stored, not there";
        } else if (word != sales::kSaleUnknown) {
            EXPECT_FALSE(onServer.contains(name))
                << name.toStdString() << " told " << word.toStdString() << ", but stored";
        }
    }
    std::printf(
        "%d immediate stops, %d sales: %d stored, %d not; commits whose answer was lost: "
        "%d learnt stored, %d learnt not stored, %d left unknown\n",
        int(stopped), n, storedSales, n - storedSales, storedAfterLoss, notStoredAfterLoss,
        unknown);
    EXPECT_EQ(int(stopped), stops);
}
