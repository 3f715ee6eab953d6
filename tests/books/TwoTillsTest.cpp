#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>

#include "Connection.h"
#include "Engine.h"
#include "Ledgers.h"
#include "SaleRules.h"
#include "StoreError.h"
#include "TempStore.h"

namespace {

const QString kGoods = QStringLiteral("表1");
const QString kSales = QStringLiteral("表3");

// A till selling from the goods record "P1" in a process of its own.
class Till {
public:
    Till(const QString& uri, int attempts, const QString& stopAt = {}) {
        QStringList args{uri, QStringLiteral("P1"), QString::number(attempts)};
        if (!stopAt.isEmpty()) args << QStringLiteral("--stop-at") << stopAt;
        m_process.start(
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("LANTONG_BIN")) +
                QStringLiteral("/lantong_test_till"),
            args);
    }
    ~Till() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits for the line `expected` (the till's next one).
    void expectLine(const char* expected) {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        ASSERT_TRUE(m_process.canReadLine())
            << "no \"" << expected
            << "\" from the till: " << m_process.readAllStandardError().toStdString();
        EXPECT_EQ(m_process.readLine().trimmed().toStdString(), expected);
    }
    // Starts selling at `start` (milliseconds since the epoch).
    void go(qint64 start = 0) {
        m_process.write("go " + QByteArray::number(start) + '\n');
        m_process.waitForBytesWritten();
    }
    // The count of each message the till's sales ended with.
    QMap<QString, int> outcomes() {
        EXPECT_TRUE(m_process.waitForFinished(120000));
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
        QMap<QString, int> out;
        for (const QString& line :
             QString::fromUtf8(m_process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            out[line.section(u' ', 1)] += line.section(u' ', 0, 0).toInt();
        return out;
    }
    void killHard() {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

class TwoTills : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        ts.emplace(Ledger::Server);
        pen = ts->insertGoods(QStringLiteral("P1"), QStringLiteral("钢笔"), 5, 10);
        owner.setConnectionString(ts->connectionString());
    }

    double number(const QString& sql) {
        auto q = owner.engine().prepare(sql);
        EXPECT_TRUE(q->step()) << sql.toStdString();
        return q->isNull(0) ? 0 : q->number(0);
    }
    double goods(const char* column) {
        return ts->cell(kGoods, pen, QString::fromUtf8(column)).toDouble();
    }

    // What every sale must leave: the goods record's totals match its sale
    // rows, and nothing went below zero.
    void expectLedgerAgrees(double soldUnits) {
        EXPECT_EQ(ts->count(kSales), int(soldUnits));
        EXPECT_EQ(number(QStringLiteral("SELECT sum(\"销售数量\") FROM \"表3\"")), soldUnits);
        EXPECT_EQ(goods("销售数量"), soldUnits);
        EXPECT_EQ(goods("库存数量"), 10 - soldUnits);
        EXPECT_EQ(goods("库存数量") + goods("销售数量"), goods("进货数量"));
        EXPECT_EQ(goods("销售金额"), 8 * soldUnits);
        EXPECT_EQ(goods("库存金额"), 5 * (10 - soldUnits));
        EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM \"表1\" WHERE \"库存数量\" < 0")), 0);
    }

    std::optional<TempStore> ts;
    store::Connection owner;
    qint64 pen = 0;
};

}  // namespace

// Two tills sell the last ten units at once, 1,000 attempts in all: the
// goods row's lock lets exactly ten through, and every other attempt gets
// the stock message.
TEST_F(TwoTills, SellingTheSameGoodsAtOnceNeverOversells) {
    Till a(ts->connectionString(), 500), b(ts->connectionString(), 500);
    a.expectLine("ready");
    b.expectLine("ready");
    // Both at the same moment: a till sells ten units in a few milliseconds.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 300;
    a.go(start);
    b.go(start);
    QMap<QString, int> all = a.outcomes();
    for (auto [message, count] : b.outcomes().asKeyValueRange()) all[message] += count;
    EXPECT_EQ(all, (QMap<QString, int>{{sales::kSold, 10}, {sales::kStockShort, 990}}));
    expectLedgerAgrees(10);
}

// A till killed in the middle of a sale, between its statements: the
// server holds none of that sale, and the goods row it had locked is free
// again at once for the next till.
TEST_F(TwoTills, ATillKilledMidSaleLeavesNoHalfSale) {
    for (const char* step : {"sale-row", "goods-row"}) {
        SCOPED_TRACE(step);
        {
            Till stopped(ts->connectionString(), 1, QString::fromUtf8(step));
            stopped.expectLine("ready");
            stopped.go();
            stopped.expectLine("stopped");
            // It holds the goods row locked, its writes not yet seen by others.
            const QString busy = [&] {
                try {
                    owner.exec(QStringLiteral("SELECT 1 FROM \"表1\" FOR UPDATE NOWAIT"));
                } catch (const store::Error& e) {
                    return e.message();
                }
                return QString();
            }();
            EXPECT_TRUE(busy.contains(QLatin1String("could not obtain lock")))
                << busy.toStdString();
            EXPECT_EQ(ts->count(kSales), 0);
            stopped.killHard();
        }
        expectLedgerAgrees(0);

        QElapsedTimer timer;
        timer.start();
        Till next(ts->connectionString(), 1);
        next.expectLine("ready");
        next.go();
        EXPECT_EQ(next.outcomes(), (QMap<QString, int>{{sales::kSold, 1}}));
        EXPECT_LT(timer.elapsed(), 10000) << "the killed till's lock was kept";
        expectLedgerAgrees(1);
        owner.exec(QStringLiteral("DELETE FROM \"表3\""));
        owner.exec(QStringLiteral(
            "UPDATE \"表1\" SET \"销售数量\" = 0, \"销售金额\" = 0, \"销售利润\" = 0, "
            "\"库存数量\" = 10, \"库存金额\" = 50"));
    }
}
