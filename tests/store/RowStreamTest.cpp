#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BetweenParts.h"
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

namespace {

// 表3 with keys 1-200 and 100001-100200, and the middle key 50100 and the
// one after it: a table read in two parts. Long names fill many pages.
void fillSpreadSales(TempStore& ts) {
    ts.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO 表3 (ID, 商品名称, 销售金额) "
        "SELECT k, '商品' || k || hex(randomblob(400)), k FROM "
        "(SELECT i AS k FROM n UNION ALL SELECT i + 100000 FROM n "
        "UNION ALL SELECT 50100 UNION ALL SELECT 50101)"));
}

struct Seen {
    std::vector<qint64> keys;
    std::vector<std::string> names;
    std::thread::id thread;
    std::function<void(const store::StreamRow&)> visitor() {
        return [this](const store::StreamRow& row) {
            keys.push_back(row.key());
            names.emplace_back(row.text(0));
            EXPECT_EQ(row.number(1), std::optional<double>(double(row.key())));
            thread = std::this_thread::get_id();
        };
    }
};

const Statement kNameAndAmount =
    Statement::columnsOf(Sales, {QStringLiteral("商品名称"), QStringLiteral("销售金额")});

}  // namespace

TEST(RowStream, InTwoPartsTheRowsUpToTheMiddleKeyGoToTheFirstVisitorTheRestToTheSecond) {
    TempStore ts;
    fillSpreadSales(ts);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    c.open();
    Seen whole, lower, upper;
    store::forEachRow(c, kNameAndAmount, whole.visitor());
    ASSERT_EQ(whole.keys.size(), 402u);
    ASSERT_TRUE(store::forEachRowInTwo(c, kNameAndAmount, lower.visitor(), upper.visitor()));
    // The middle key (1/2 + 100200/2) is the lower part's last.
    ASSERT_FALSE(lower.keys.empty());
    ASSERT_FALSE(upper.keys.empty());
    EXPECT_EQ(lower.keys.back(), 50100);
    EXPECT_EQ(upper.keys.front(), 50101);
    EXPECT_EQ(lower.thread, std::this_thread::get_id());
    EXPECT_NE(upper.thread, std::this_thread::get_id());
    std::vector<qint64> keys = lower.keys;
    keys.insert(keys.end(), upper.keys.begin(), upper.keys.end());
    std::vector<std::string> names = lower.names;
    names.insert(names.end(), upper.names.begin(), upper.names.end());
    EXPECT_EQ(keys, whole.keys);  // each part in order, nothing twice, nothing missed
    EXPECT_EQ(names, whole.names);

    // Not split: inside a transaction (its own writes are seen only through
    // the connection), a small table. Nothing is handed then.
    Seen none;
    {
        store::Connection::Transaction t(c);
        EXPECT_FALSE(store::forEachRowInTwo(c, kNameAndAmount, none.visitor(), none.visitor()));
    }
    c.exec(QStringLiteral("delete from 表3 where ID > 200"));
    EXPECT_FALSE(store::forEachRowInTwo(c, kNameAndAmount, none.visitor(), none.visitor()));
    EXPECT_TRUE(none.keys.empty());
}

TEST(RowStream, AFailureInEitherPartStopsBothAndPassesThroughOnce) {
    TempStore ts;
    fillSpreadSales(ts);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    c.open();
    for (const bool inUpper : {false, true}) {
        SCOPED_TRACE(inUpper ? "upper" : "lower");
        int rows = 0;
        using Visit = std::function<void(const store::StreamRow&)>;
        const Visit failing = [&](const store::StreamRow&) {
            if (++rows == 3) throw std::runtime_error("stop");
        };
        const Visit counting = [](const store::StreamRow&) {};
        EXPECT_THROW(store::forEachRowInTwo(c, kNameAndAmount, inUpper ? counting : failing,
                                            inUpper ? failing : counting),
                     std::runtime_error);
        // Both handles are free again: a whole read in two, and a write.
        Seen lower, upper;
        EXPECT_TRUE(store::forEachRowInTwo(c, kNameAndAmount, lower.visitor(), upper.visitor()));
        EXPECT_EQ(lower.keys.size() + upper.keys.size(), 402u);
    }
    EXPECT_EQ(c.exec(QStringLiteral("update 表3 set 销售金额 = ID where ID = 1")), 1);

    // The engine fails midway: a page of the upper part is damaged, and
    // no cache holds it. The damage is told, once, in the user's words.
    c.exec(QStringLiteral("PRAGMA cache_size = 4"));
    ts.damageAPageFourFifthsIn();
    const QString error = storeErrorOf([&] {
        store::forEachRowInTwo(
            c, kNameAndAmount, [](const store::StreamRow&) {}, [](const store::StreamRow&) {});
    });
    EXPECT_TRUE(error.section(u'\n', 0, 0).contains(QStringLiteral("已经损坏，请从备份恢复")))
        << error.toStdString();
}

// With a first read on the second thread, the table is split where the
// lower part has got to once that read is done: here the first read waits
// for the lower part's first row, and the lower part there waits until the
// upper one has begun, so the edge falls half way from the lower part's
// first claim (its first key and some ahead) to the end.
TEST(RowStream, AFirstReadOnTheSecondThreadMovesTheSplitAndEveryRowIsHandedOnce) {
    TempStore ts;
    fillSpreadSales(ts);
    ts.insertGoods(QStringLiteral("A001"), QStringLiteral("铅笔"), 1, 3);
    ts.insertGoods(QStringLiteral("B002"), QStringLiteral("钢笔"), 1, 4);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    c.open();
    const Statement goods =
        Statement::columnsOf(Goods, {QStringLiteral("商品名称"), QStringLiteral("库存数量")});
    Seen whole;
    store::forEachRow(c, kNameAndAmount, whole.visitor());
    std::vector<std::string> goodsNames;
    std::thread::id goodsThread;
    std::atomic<bool> lowerBegun{false}, upperBegun{false};
    // Waits at most ten seconds: a fault fails the test, it does not hang it.
    const auto waitFor = [](const std::atomic<bool>& flag) {
        for (int i = 0; i < 10000 && !flag; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool waitForLower = true;
    const auto visitGoods = [&](const store::StreamRow& row) {
        if (waitForLower) waitFor(lowerBegun);
        goodsNames.emplace_back(row.text(0));
        goodsThread = std::this_thread::get_id();
    };

    Seen lower, upper;
    const auto upperVisit = upper.visitor();
    const auto lowerVisit = lower.visitor();
    ASSERT_TRUE(store::forEachRowInTwo(
        c, kNameAndAmount,
        [&](const store::StreamRow& row) {
            if (lower.keys.empty()) {
                lowerBegun = true;
                waitFor(upperBegun);
            }
            lowerVisit(row);
        },
        [&](const store::StreamRow& row) {
            upperBegun = true;
            upperVisit(row);
        },
        goods, visitGoods));
    waitForLower = false;
    EXPECT_EQ(goodsNames, (std::vector<std::string>{"铅笔", "钢笔"}));
    EXPECT_NE(goodsThread, std::this_thread::get_id());
    ASSERT_FALSE(upper.keys.empty());
    EXPECT_EQ(lower.keys.back(), 50101);
    EXPECT_EQ(upper.keys.front(), 100001);
    EXPECT_EQ(upper.thread, goodsThread);
    std::vector<qint64> keys = lower.keys;
    keys.insert(keys.end(), upper.keys.begin(), upper.keys.end());
    EXPECT_EQ(keys, whole.keys);

    // Left to itself, wherever the edge falls, nothing is missed or handed twice.
    for (int round = 0; round < 20; ++round) {
        Seen l, u;
        goodsNames.clear();
        ASSERT_TRUE(
            store::forEachRowInTwo(c, kNameAndAmount, l.visitor(), u.visitor(), goods, visitGoods));
        l.keys.insert(l.keys.end(), u.keys.begin(), u.keys.end());
        EXPECT_EQ(l.keys, whole.keys);
        EXPECT_EQ(goodsNames.size(), 2u);
    }

    // A failure in the first read stops the lower part too, and passes through once.
    EXPECT_THROW(
        store::forEachRowInTwo(
            c, kNameAndAmount, [](const store::StreamRow&) {}, [](const store::StreamRow&) {},
            goods, [](const store::StreamRow&) { throw std::runtime_error("stop"); }),
        std::runtime_error);
    Seen l, u;
    EXPECT_TRUE(store::forEachRowInTwo(c, kNameAndAmount, l.visitor(), u.visitor(), goods,
                                       [](const store::StreamRow&) {}));
    EXPECT_EQ(l.keys.size() + u.keys.size(), 402u);
}

// Another connection commits between the two parts: the read says so, and
// is to be done again in one pass. Without a commit it stands.
TEST(RowStream, ACommitBetweenThePartsIsTold) {
    TempStore ts;
    fillSpreadSales(ts);
    store::Connection c;
    c.setConnectionString(store::Connection::currentConnectionString());
    c.open();
    const Statement goods = Statement::columnsOf(Goods, {QStringLiteral("商品名称")});
    for (const bool withFirst : {false, true}) {
        SCOPED_TRACE(withFirst ? "with a first read" : "halves");
        const auto readInTwo = [&](Seen& l, Seen& u) {
            return withFirst ? store::forEachRowInTwo(c, kNameAndAmount, l.visitor(), u.visitor(),
                                                      goods, [](const store::StreamRow&) {})
                             : store::forEachRowInTwo(c, kNameAndAmount, l.visitor(), u.visitor());
        };
        int calls = 0;
        {
            // One after the other: all of the lower part is handed before the hook.
            Seen l, u;
            const BetweenParts quiet([&] {
                ++calls;
                EXPECT_EQ(l.keys.size(), 201u);
                EXPECT_TRUE(u.keys.empty());
            });
            EXPECT_TRUE(readInTwo(l, u));
            EXPECT_EQ(u.keys.size(), 201u);
        }
        Seen l, u;
        const BetweenParts commit([&] {
            ++calls;
            store::Connection other;
            other.setConnectionString(store::Connection::currentConnectionString());
            other.open();
            EXPECT_EQ(
                other.exec(QStringLiteral(
                    "insert into 表3 (ID, 商品名称, 销售金额) values (100300, '新', 100300)")),
                1);
        });
        EXPECT_FALSE(readInTwo(l, u));
        EXPECT_EQ(calls, 2);
        c.exec(QStringLiteral("delete from 表3 where ID = 100300"));
    }
}
