#include <gtest/gtest.h>

#include <QVariant>
#include <functional>

#include "Connection.h"
#include "CustomerLookup.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "Reopen.h"
#include "ServerLedger.h"
#include "TempStore.h"

// Readable failures: gtest would print Qt values as bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace sales {
static void PrintTo(const CustomerLookup::Customer& c, std::ostream* os) {
    *os << "{" << c.phone.toStdString() << ", " << c.address.toStdString() << ", "
        << c.remark.toStdString() << "}";
}
}  // namespace sales

namespace {

using Customer = sales::CustomerLookup::Customer;

// The list comes in the store's order, which no statement fixes.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

const QString kSales = QStringLiteral("表3");

// On the data file and on the server alike.
class CustomerLookupTest : public ::testing::TestWithParam<Ledger> {
protected:
    void SetUp() override { SKIP_WITHOUT_SERVER(GetParam()); }
    qint64 sale(const QVariant& name, const QString& phone, const QString& address,
                const QString& remark) {
        return ts.insert(kSales, {{QStringLiteral("客户姓名"), name},
                                  {QStringLiteral("联系电话"), phone},
                                  {QStringLiteral("详细地址"), address},
                                  {QStringLiteral("备注"), remark}});
    }
    // The sales window becoming active: its connection's reopen cycle.
    void reload() { store::reopen(conn, {}); }

    TempStore ts{usableLedger(GetParam())};
    store::Connection conn;
    sales::CustomerLookup lookup{conn};
};

INSTANTIATE_ON_BOTH_LEDGERS(CustomerLookupTest);

TEST_P(CustomerLookupTest, NoSalesYetMeansNoListAndNoLookup) {
    EXPECT_TRUE(lookup.customers().isEmpty());
    EXPECT_EQ(lookup.rows().statement(), store::Statement::distinctCustomers());
    EXPECT_EQ(lookup.lookup(QStringLiteral("张")), std::nullopt);
    // Nothing was searched: the list's statement still stands.
    EXPECT_EQ(lookup.rows().statement(), store::Statement::distinctCustomers());
}

TEST_P(CustomerLookupTest, ListHoldsEachNameOnce) {
    sale(QStringLiteral("张三"), QStringLiteral("123"), QStringLiteral("东路"),
         QStringLiteral("老客"));
    sale(QStringLiteral("李四"), QStringLiteral("456"), QString(), QString());
    sale(QStringLiteral("张三"), QStringLiteral("789"), QString(), QString());
    sale(QString(), QString(), QString(), QString());
    reload();
    EXPECT_EQ(sorted(lookup.customers()),
              sorted(QStringList{QStringLiteral("张三"), QStringLiteral("李四"), QString()}));
}

TEST_P(CustomerLookupTest, ANullNameListsAsTheEmptyName) {
    sale(QVariant(), QStringLiteral("1"), QString(), QString());
    sale(QStringLiteral("王五"), QStringLiteral("2"), QString(), QString());
    reload();
    EXPECT_EQ(sorted(lookup.customers()), sorted(QStringList{QStringLiteral("王五"), QString()}));

    sale(QString(), QStringLiteral("3"), QString(), QString());  // and an empty one besides
    reload();
    EXPECT_EQ(sorted(lookup.customers()), sorted(QStringList{QStringLiteral("王五"), QString()}));
}

TEST_P(CustomerLookupTest, TypingFillsFromTheFirstMatchingSale) {
    sale(QStringLiteral("张三"), QStringLiteral("123"), QStringLiteral("东路1号"),
         QStringLiteral("老客"));
    sale(QStringLiteral("李四"), QStringLiteral("456"), QStringLiteral("西路"), QStringLiteral(""));
    reload();
    lookup.customers();

    const Customer zhang{QStringLiteral("123"), QStringLiteral("东路1号"), QStringLiteral("老客")};
    EXPECT_EQ(lookup.lookup(QStringLiteral("张")), zhang);
    EXPECT_EQ(lookup.lookup(QStringLiteral("张三")), zhang);
    // No earlier sale contains this name: the fields empty...
    EXPECT_EQ(lookup.lookup(QStringLiteral("张三丰")), Customer{});
    // ...and later changes still look up, over the whole table.
    EXPECT_EQ(lookup.lookup(QStringLiteral("张三")), zhang);
    EXPECT_EQ(lookup.lookup(QStringLiteral("李")),
              (Customer{QStringLiteral("456"), QStringLiteral("西路"), QString()}));
    EXPECT_EQ(lookup.lookup(QStringLiteral("三")), zhang);
    // An emptied name leaves the fields alone.
    EXPECT_EQ(lookup.lookup(QString()), std::nullopt);
}

TEST_P(CustomerLookupTest, TheNameIsSearchedAsTypedNotAsSql) {
    sale(QStringLiteral("张\"三"), QStringLiteral("1"), QString(), QString());
    sale(QStringLiteral(" 赵六"), QStringLiteral("2"), QString(), QString());
    reload();
    lookup.customers();
    EXPECT_EQ(lookup.lookup(QStringLiteral("张\"")), (Customer{QStringLiteral("1"), {}, {}}));
    EXPECT_EQ(lookup.lookup(QStringLiteral("\" or 1=1 or \"")), Customer{});
    EXPECT_EQ(lookup.lookup(QStringLiteral(" 赵")), (Customer{QStringLiteral("2"), {}, {}}));
    EXPECT_EQ(lookup.lookup(QStringLiteral("  赵")), Customer{});  // blanks count
}

TEST_P(CustomerLookupTest, TheFirstSaleOfAnEmptyTableIsListedNextTime) {
    EXPECT_TRUE(lookup.customers().isEmpty());
    sale(QStringLiteral("张三"), QStringLiteral("123"), QString(), QString());
    // Opening the panel again rebuilds the list and lets the lookup run.
    EXPECT_EQ(sorted(lookup.customers()), sorted(QStringList{QStringLiteral("张三")}));
    EXPECT_EQ(lookup.lookup(QStringLiteral("张")), (Customer{QStringLiteral("123"), {}, {}}));
}

// Typing a name no listed customer contains is answered from the list, not
// by reading 表3; every answer is still the search's own.
TEST_P(CustomerLookupTest, ANameNoSaleContainsIsAnsweredFromTheList) {
    sale(QStringLiteral("Zhang San"), QStringLiteral("1"), QStringLiteral("东路"), QString());
    sale(QStringLiteral("李四"), QStringLiteral("2"), QString(), QStringLiteral("老客"));
    sale(QStringLiteral("王_五"), QStringLiteral("3"), QString(), QString());
    reload();
    lookup.customers();

    // What the search itself finds, on a connection of its own.
    const auto searched = [&](const QString& name) {
        store::Connection other;
        store::Dataset first(
            other, store::Statement::firstContaining(kSales, QStringLiteral("客户姓名"), name));
        first.open();
        Customer c;
        if (first.rowCount() > 0) {
            c.phone = first.text(QStringLiteral("联系电话"));
            c.address = first.text(QStringLiteral("详细地址"));
            c.remark = first.text(QStringLiteral("备注"));
        }
        return c;
    };
    struct Case {
        const char* typed;
        bool fromList;  // no search run
    };
    const Case cases[] = {
        {"张三丰", true}, {"zhang s", false},  // ASCII case folds as in the search
        {"ZHANG", false}, {"Zhang  San", true}, {"李四", false},
        {"王%", false},   {"王_", false},  // wildcards go to the search
        {"%", false},     {"赵", true},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);
        lookup.lookup(QStringLiteral("李"));  // the search's statement in place
        const auto before = lookup.rows().statement();
        EXPECT_EQ(lookup.lookup(typed), searched(typed));
        EXPECT_EQ(lookup.rows().statement() == before, c.fromList);
    }

    // Another copy of the program sells to a new customer: the list no longer
    // tells, and the search finds the sale.
    sale(QStringLiteral("赵六"), QStringLiteral("6"), QString(), QString());
    EXPECT_EQ(lookup.lookup(QStringLiteral("赵")), (Customer{QStringLiteral("6"), {}, {}}));
}

// After another connection's commit the list reads only the sales added
// since the highest it has seen; a sale deleted or changed elsewhere has it
// read all of 表3 again. Either way it lists what 表3 holds.
TEST_P(CustomerLookupTest, OnlyAddedSalesAreReadUnlessSalesChanged) {
    using Read = sales::CustomerLookup::Read;
    struct Case {
        const char* what;
        std::function<void(store::Connection& other)> change;
        Read read;
        int addedRead;
    };
    const auto add = [](const char* name) {
        return QStringLiteral("insert into \"表3\" (\"客户姓名\") values ('%1')")
            .arg(QString::fromUtf8(name));
    };
    const Case cases[] = {
        {"nothing", [](store::Connection&) {}, Read::Nothing, 0},
        {"a new customer", [&](store::Connection& o) { o.exec(add("赵六")); }, Read::AddedSales, 1},
        {"a known one and a null",
         [&](store::Connection& o) {
             o.exec(add("张三"));
             o.exec(QStringLiteral("insert into \"表3\" (\"客户姓名\") values (null)"));
         },
         Read::AddedSales, 2},
        {"a renamed sale",
         [](store::Connection& o) {
             o.exec(QStringLiteral(
                 "update \"表3\" set \"客户姓名\" = '钱七' where \"客户姓名\" = '李四'"));
         },
         Read::AllNames, 0},
        {"a deleted sale, then one added",
         [&](store::Connection& o) {
             o.exec(QStringLiteral("delete from \"表3\" where \"客户姓名\" = '李四'"));
             o.exec(add("孙八"));
         },
         Read::AllNames, 0},
        // A write from outside the program: seen when the highest sale went.
        {"the last sale deleted by another program",
         [this](store::Connection&) {
             ts.exec(QStringLiteral(
                 "delete from \"表3\" where \"ID\" = (select max(\"ID\") from \"表3\")"));
         },
         Read::AllNames, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts.exec(QStringLiteral("delete from 表3"));
        sale(QStringLiteral("张三"), {}, {}, {});
        sale(QStringLiteral("李四"), {}, {}, {});
        sale(QStringLiteral("王五"), {}, {}, {});
        sales::CustomerLookup fresh{conn};
        reload();
        fresh.customers();
        ASSERT_EQ(fresh.lastRead(), Read::AllNames);

        store::Connection other;
        c.change(other);
        reload();
        const QStringList names = fresh.customers();
        EXPECT_EQ(fresh.lastRead(), c.read);
        EXPECT_EQ(fresh.addedSalesRead(), c.addedRead);
        store::Dataset distinct(other, store::Statement::distinctCustomers());
        distinct.open();
        QStringList all;
        for (int r = 0; r < distinct.rowCount(); ++r)
            if (!all.contains(distinct.textAt(r, 0))) all << distinct.textAt(r, 0);
        EXPECT_EQ(sorted(names), sorted(all));
        // Whatever was read, the next opening finds the list current.
        fresh.customers();
        EXPECT_EQ(fresh.lastRead(), Read::Nothing);
    }
}

// Two other tills on a server: one takes its change number first and
// commits last. The sale committed late is listed at the next opening, read
// with the other new ones (or with all of 表3 when its key is below one read
// before), and a sale read twice across the late commit is no change.
TEST_P(CustomerLookupTest, ASaleCommittedLateIsNotLost) {
    if (GetParam() == Ledger::File) GTEST_SKIP() << "one writer at a time on the data file";
    using Read = sales::CustomerLookup::Read;
    const auto add = [](store::Connection& till, const char* name) {
        till.exec(QStringLiteral("insert into \"表3\" (\"客户姓名\") values ('%1')")
                      .arg(QString::fromUtf8(name)));
    };
    struct Case {
        const char* what;
        bool lateKeyFirst;  // the late till takes its sale's key before the other's
        Read read;
    };
    const Case cases[] = {{"its key above the other's", false, Read::AddedSales},
                          {"its key below the other's", true, Read::AllNames}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts.exec(QStringLiteral("delete from 表3"));
        sale(QStringLiteral("张三"), {}, {}, {});
        sales::CustomerLookup list{conn};
        reload();
        list.customers();
        ASSERT_EQ(list.lastRead(), Read::AllNames);

        store::Connection late, early;
        {
            store::Connection::Transaction slow(late);
            if (c.lateKeyFirst)
                add(late, "晚到");
            else  // a change number taken by another table's row
                ts.insertGoods(QStringLiteral("X1"), QStringLiteral("笔"), 1, 1),
                    late.exec(QStringLiteral("update \"表1\" set \"进货数量\" = 2"));
            add(early, "早到");
            reload();
            EXPECT_TRUE(list.customers().contains(QStringLiteral("早到")));
            EXPECT_EQ(list.lastRead(), Read::AddedSales);
            if (!c.lateKeyFirst) add(late, "晚到");
            slow.commit();
        }
        reload();
        const QStringList names = list.customers();
        EXPECT_EQ(list.lastRead(), c.read);
        if (c.read == Read::AddedSales) {
            EXPECT_EQ(list.addedSalesRead(), 2);  // 早到 again, 晚到
        }
        EXPECT_EQ(sorted(names), sorted(QStringList{QStringLiteral("张三"), QStringLiteral("早到"),
                                                    QStringLiteral("晚到")}));
        // Settled now: the next sale elsewhere is the only one read.
        add(early, "再来");
        reload();
        EXPECT_TRUE(list.customers().contains(QStringLiteral("再来")));
        EXPECT_EQ(list.lastRead(), Read::AddedSales);
        EXPECT_EQ(list.addedSalesRead(), 1);
        ts.exec(QStringLiteral("delete from 表1"));
    }
}

// The record of deleted keys pruned past the list (a till started after
// weeks of trade): the list cannot tell what was deleted, and reads 表3 whole.
TEST_P(CustomerLookupTest, AListOlderThanThePrunedDeletesReadsAllNames) {
    if (GetParam() == Ledger::File) GTEST_SKIP() << "no record of deleted keys on the data file";
    using Read = sales::CustomerLookup::Read;
    const qint64 gone = sale(QStringLiteral("张三"), {}, {}, {});
    sale(QStringLiteral("李四"), {}, {}, {});
    reload();
    lookup.customers();
    store::Connection other;
    other.exec(QStringLiteral("delete from \"表3\" where \"ID\" = %1").arg(gone));
    ASSERT_TRUE(store::ServerLedger::pruneOldDeletedKeys(other, 0));
    reload();
    EXPECT_EQ(lookup.customers(), QStringList{QStringLiteral("李四")});
    EXPECT_EQ(lookup.lastRead(), Read::AllNames);
}

}  // namespace
