/*
 * Runs two separate till processes against one server store and checks what they leave behind.
 * Each BasketTill starts the binary under LANTONG_BIN with the store URI, the goods codes, a
 * basket count and a seed. It waits for the process's "ready" line, then both tills are sent the
 * same start time so they sell at once. After each till exits, its printed outcomes are matched
 * basket by basket against sale rows tagged with its pid, and each goods record's figures are
 * checked against the sum of its sale rows.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <optional>

#include "BasketRules.h"
#include "Connection.h"
#include "Engine.h"
#include "Ledgers.h"
#include "SaleRules.h"
#include "TempStore.h"

// Two counter tills, each a process of its own, selling baskets that share
// goods on one server: every basket is stored whole or not at all, no
// goods record is oversold, and no basket waits on the other till's for
// ever (their goods rows are locked in key order).
namespace {

class BasketTill {
public:
    BasketTill(const QString& uri, const QString& codes, int baskets, int seed) {
        m_process.start(
            QProcessEnvironment::systemEnvironment().value(QStringLiteral("LANTONG_BIN")) +
                QStringLiteral("/lantong_test_basket_till"),
            {uri, codes, QString::number(baskets), QString::number(seed)});
    }
    // Kills a till that is still running, e.g. after a failed assertion, so that no process
    // outlives the test.
    ~BasketTill() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Waits up to 30 s per read until a whole line has arrived. A till that never answers shows
    // its stderr.
    void expectReady() {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) {
        }
        ASSERT_TRUE(m_process.canReadLine()) << m_process.readAllStandardError().toStdString();
        EXPECT_EQ(m_process.readLine().trimmed().toStdString(), "ready");
    }
    void go(qint64 start) {
        m_process.write("go " + QByteArray::number(start) + '\n');
        m_process.waitForBytesWritten();
    }
    // Per basket: its line count and the message it ended with.
    QList<QPair<int, QString>> outcomes() {
        EXPECT_TRUE(m_process.waitForFinished(600000));
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
        QList<QPair<int, QString>> out;
        for (const QString& line :
             QString::fromUtf8(m_process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            out << qMakePair(line.section(u' ', 1, 1).toInt(), line.section(u' ', 2));
        return out;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// Reads the first column of the first row, with NULL read as 0.
double number(store::Connection& c, const QString& sql) {
    auto q = c.engine().prepare(sql);
    EXPECT_TRUE(q->step()) << sql.toStdString();
    return q->isNull(0) ? 0 : q->number(0);
}

}  // namespace

TEST(BasketTills, TwoTillsSellingSharedGoodsNeverOversellAndStoreBasketsWhole) {
    SKIP_WITHOUT_SERVER(Ledger::Server);
    TempStore ts(Ledger::Server);
    const QStringList codes{QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3"),
                            QStringLiteral("G4"), QStringLiteral("G5")};
    // Five goods, 300 each at purchase price 5. The amount checks below rely on every sale being
    // at 8.
    for (const QString& code : codes) ts.insertGoods(code, QStringLiteral("商品") + code, 5, 300);
    store::Connection owner;
    owner.setConnectionString(ts.connectionString());

    const int baskets = 300;
    BasketTill a(ts.connectionString(), codes.join(u','), baskets, 1),
        b(ts.connectionString(), codes.join(u','), baskets, 2);
    a.expectReady();
    b.expectReady();
    // Starting 300 ms ahead leaves time for both go lines to arrive before the shared start.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 300;
    a.go(start);
    b.go(start);

    int stored = 0, refused = 0;
    QMap<QString, int> other;
    for (auto* till : {&a, &b}) {
        const qint64 pid = till->pid();
        const auto outcomes = till->outcomes();
        ASSERT_EQ(outcomes.size(), baskets);
        for (int n = 0; n < outcomes.size(); ++n) {
            const auto& [lines, message] = outcomes[n];
            // The basket's rows in 表3: all of its lines, or none.
            auto q = owner.engine().prepare(
                QStringLiteral("SELECT count(*) FROM \"表3\" WHERE \"客户姓名\" = ?"));
            // Basket n of a till is tagged with the customer name "<pid>-<n>", e.g. "4711-0" for
            // pid 4711.
            q->bindText(1, QStringLiteral("%1-%2").arg(pid).arg(n));
            ASSERT_TRUE(q->step());
            const qint64 rows = q->key(0);
            if (message == basket::kSold) {
                ++stored;
                EXPECT_EQ(rows, lines) << "basket " << n;
            } else {
                EXPECT_EQ(rows, 0) << "basket " << n << ": " << message.toStdString();
                // A refused basket must leave no row. Only a stock-short refusal is expected, and
                // any other message is counted under its own text.
                if (message.contains(sales::kStockShort))
                    ++refused;
                else
                    ++other[message];
            }
        }
    }
    // Stock runs out part way: both outcomes happen, nothing else.
    EXPECT_GT(stored, 150);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(other, (QMap<QString, int>{})) << "a deadlock or another failure";
    // The number of distinct customer names must equal the number of stored baskets, and no record
    // may go below zero stock.
    EXPECT_EQ(number(owner, QStringLiteral("SELECT count(DISTINCT \"客户姓名\") FROM \"表3\"")),
              stored);
    EXPECT_EQ(number(owner, QStringLiteral("SELECT count(*) FROM \"表1\" WHERE \"库存数量\" < 0")),
              0);
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        const auto goodsFigure = [&](const char* column) {
            auto q = owner.engine().prepare(
                QStringLiteral("SELECT \"%1\" FROM \"表1\" WHERE \"商品编码\" = ?")
                    .arg(QString::fromUtf8(column)));
            q->bindText(1, code);
            EXPECT_TRUE(q->step());
            return q->number(0);
        };
        auto q = owner.engine().prepare(QStringLiteral(
            "SELECT coalesce(sum(\"销售数量\"), 0) FROM \"表3\" WHERE \"商品编码\" = ?"));
        q->bindText(1, code);
        ASSERT_TRUE(q->step());
        const double soldRows = q->number(0);
        // Per code: the sold quantity equals the sum of its sale rows, stock plus sold is the 300
        // bought, and the amounts are 8 times sold and 5 times unsold.
        EXPECT_EQ(goodsFigure("销售数量"), soldRows);
        EXPECT_EQ(goodsFigure("库存数量") + goodsFigure("销售数量"), 300);
        EXPECT_EQ(goodsFigure("销售金额"), 8 * soldRows);
        EXPECT_EQ(goodsFigure("库存金额"), 5 * (300 - soldRows));
    }
}
