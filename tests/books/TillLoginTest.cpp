#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>

#include "Connection.h"
#include "Dataset.h"
#include "Engine.h"
#include "ExportStaging.h"
#include "Ledgers.h"
#include "PurchaseRules.h"
#include "ReportTotals.h"
#include "SaleRules.h"
#include "Schema.h"
#include "ServerLedger.h"
#include "StoreError.h"
#include "TempStore.h"

namespace {

const QString kGoods = QStringLiteral("表1");
const QString kSales = QStringLiteral("表3");
const QString kTill = QStringLiteral("lantong_till_test");

// The ledger's URI with another login.
QString asLogin(const QString& uri, const QString& login) {
    QString out = uri;
    out.replace(QStringLiteral("://lantong@"), QStringLiteral("://%1@").arg(login));
    return out;
}

QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const store::Error& e) {
        return e.message();
    }
    return {};
}

// A login made as a shop would make it, with only the rights that
// lantong-initdb --server prints for it, run by the owner.
class TillLogin : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        ts.emplace(Ledger::Server);
        owner.setConnectionString(ts->connectionString());
        owner.exec(QStringLiteral(
                       "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                       "CREATE ROLE %1 LOGIN; END IF; END $$")
                       .arg(kTill));
        for (const QString& sql : store::ServerLedger::tillGrants(owner, kTill)) owner.exec(sql);
        tillUri = asLogin(ts->connectionString(), kTill);
        till.setConnectionString(tillUri);
    }

    std::optional<TempStore> ts;
    store::Connection owner, till;
    QString tillUri;
};

}  // namespace

// Every action of a till works for the till login: add, modify, sell,
// correct, search, the reports' sums, both exports, delete, backup and a
// start's pruning. A restore is the owner's.
TEST_F(TillLogin, DoesEverythingTheProgramDoes) {
    store::Dataset goods(till, store::Statement::table(kGoods));
    goods.open();
    purchase::Texts entry = purchase::addDefaults();
    entry[purchase::Code] = QStringLiteral("P1");
    entry[purchase::Name] = QStringLiteral("钢笔");
    entry[purchase::Price] = QStringLiteral("5");
    entry[purchase::Quantity] = QStringLiteral("10");
    ASSERT_EQ(purchase::add(goods, entry).message, purchase::kAdded);
    entry[purchase::Code] = QStringLiteral("P2");
    entry[purchase::Name] = QStringLiteral("铅笔");
    ASSERT_EQ(purchase::add(goods, entry).message, purchase::kAdded);
    goods.close();
    goods.open();
    ASSERT_EQ(goods.rowCount(), 2);
    const qint64 pen = goods.bookmarkAt(0);

    purchase::Texts changed = purchase::fieldsOf(goods);
    purchase::Flags flags{};
    changed[purchase::Remark] = QStringLiteral("改过");
    flags[purchase::Remark] = true;
    EXPECT_EQ(purchase::modify(goods, pen, changed, flags).message, purchase::kModified);

    store::Dataset sold(till, store::Statement::emptyOf(kSales));
    sold.open();
    goods.gotoBookmark(pen);
    const sales::GoodsPanel panel = sales::goodsPanel(goods);
    sales::SaleTexts sale;
    sale.date = QDate(2024, 5, 17);
    sale.code = panel.code;
    sale.name = panel.name;
    sale.price = QStringLiteral("8");
    sale.quantity = QStringLiteral("3");
    sale.customer = QStringLiteral("张三");
    EXPECT_EQ(sales::sell(goods, pen, sold, sale).message, sales::kSold);

    store::Dataset allSales(till, store::Statement::table(kSales));
    allSales.open();
    ASSERT_EQ(allSales.rowCount(), 1);
    sales::CustomerTexts customer{QStringLiteral("李四")};
    sales::CustomerFlags customerFlags{true, false, false, false};
    EXPECT_EQ(sales::correct(allSales, allSales.bookmarkAt(0), customer, customerFlags).message,
              sales::kCorrected);

    store::Dataset found(till, store::Statement::containing(kGoods, QStringLiteral("商品名称"),
                                                            QStringLiteral("钢")));
    found.open();
    EXPECT_EQ(found.rowCount(), 1);
    goods.close();
    goods.open();
    EXPECT_EQ(books::reportTotals(goods, {QStringLiteral("库存数量")}), std::vector<double>{17.0});

    EXPECT_EQ(staging::refill(goods, staging::List::Purchases), 2);
    EXPECT_EQ(staging::refill(goods, staging::List::Sales), 2);

    const QString backup = QDir(ts->dir()).filePath(QStringLiteral("backup.mdb"));
    EXPECT_EQ(errorOf([&] { store::ServerLedger::backup(tillUri, backup); }), QString());
    goods.gotoBookmark(goods.bookmarkAt(1));
    goods.deleteCurrent();
    allSales.deleteCurrent();
    EXPECT_EQ(ts->count(kGoods), 1);
    EXPECT_EQ(ts->count(kSales), 0);
    // A start's pruning of the deleted keys (none is that old yet).
    EXPECT_EQ(errorOf([&] { store::ServerLedger::pruneOldDeletedKeys(till); }), QString());
    EXPECT_EQ(errorOf([&] { store::ServerLedger::restore(backup, ts->connectionString()); }),
              QString());
    EXPECT_EQ(ts->count(kGoods), 2);
    EXPECT_EQ(ts->count(kSales), 1);
    // The numbering goes on after the restored keys.
    goods.close();
    goods.open();
    entry[purchase::Code] = QStringLiteral("P3");
    ASSERT_EQ(purchase::add(goods, entry).message, purchase::kAdded);
    goods.close();
    goods.open();
    EXPECT_EQ(goods.rowCount(), 3);
}

// Nothing of the ledger's make-up can be changed by the till login, nor
// anything new made, not even a temporary table.
TEST_F(TillLogin, CannotChangeOrMakeTables) {
    for (const char* sql : {
             "DROP TABLE \"表1\"",
             "ALTER TABLE \"表1\" ADD COLUMN extra integer",
             "ALTER TABLE \"表3\" DROP COLUMN \"客户姓名\"",
             "TRUNCATE \"表3\"",
             "CREATE TABLE other (a integer)",
             "CREATE TEMPORARY TABLE scratch (a integer)",
             "CREATE SCHEMA other",
             "CREATE INDEX other ON \"表1\" (\"商品名称\")",
             "DROP TRIGGER lantong_announce ON \"表1\"",
             "ALTER TABLE \"表1\" DISABLE TRIGGER ALL",
             "DROP FUNCTION lantong_announce() CASCADE",
             "ALTER SEQUENCE \"表1_ID_seq\" RESTART",
             "ALTER TABLE \"表1\" OWNER TO lantong_till_test",
         }) {
        const QString message = errorOf([&] { till.exec(QString::fromUtf8(sql)); });
        EXPECT_TRUE(message.contains(QLatin1String("permission denied")) ||
                    message.contains(QLatin1String("must be owner")))
            << sql << ": " << message.toStdString();
    }
    EXPECT_EQ(ts->count(kGoods), 0);
}

// Whatever the ledger is made of on the server (the objects that
// lantong-initdb --server makes, and any added later) is usable by the till
// login, and it owns none of it.
TEST_F(TillLogin, EveryObjectOfTheLedgerIsGranted) {
    auto q = owner.engine().prepare(QStringLiteral(
        "SELECT c.relname, c.relkind, pg_get_userbyid(c.relowner), "
        "  CASE c.relkind WHEN 'S' THEN has_sequence_privilege(?, c.oid, 'USAGE') "
        "  ELSE has_table_privilege(?, c.oid, 'SELECT, INSERT, UPDATE, DELETE') END "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'S', 'v', 'p') "
        "UNION ALL SELECT p.proname, 'f', pg_get_userbyid(p.proowner), "
        "  has_function_privilege(?, p.oid, 'EXECUTE') "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public'"));
    for (int i = 1; i <= 3; ++i) q->bindText(i, kTill);
    int tables = 0;
    while (q->step()) {
        const std::string name = q->text(0).toStdString();
        EXPECT_TRUE(q->number(3) != 0) << name << " (" << q->text(1).toStdString() << ")";
        EXPECT_NE(q->text(2), kTill) << name;
        tables += q->text(1) == QLatin1String("r");
    }
    EXPECT_GE(tables, int(store::schema().size()));
}

// What a till login could once do to break every till is refused: setting a
// numbering back (every till's next insert would collide), writing or
// emptying the record of deleted keys, deleting without a record through
// the restore's setting, pruning more than a start does, and a restore.
TEST_F(TillLogin, CannotBreakTheOtherTills) {
    const qint64 pen = ts->insertGoods(QStringLiteral("P1"), QStringLiteral("钢笔"), 5, 10);
    ts->insertGoods(QStringLiteral("P2"), QStringLiteral("铅笔"), 5, 10);
    for (const char* sql : {
             "SELECT setval('\"表1_ID_seq\"', 1)",
             "SELECT setval('\"表3_ID_seq\"', 1)",
             "SELECT setval('lantong_changes', 1)",
             "DELETE FROM lantong_deleted",
             "UPDATE lantong_deleted SET lantong_change = 0",
             "INSERT INTO lantong_deleted VALUES ('*', NULL, 0)",
         }) {
        const QString message = errorOf([&] { till.exec(QString::fromUtf8(sql)); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("登录“lantong_till_test”没有权限")))
            << sql << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("permission denied"))) << message.toStdString();
    }
    // The restore's setting does not stop a till's delete from being recorded.
    {
        store::Connection::Transaction t(till);
        till.exec(QStringLiteral("SET LOCAL lantong.bulk = 'on'"));
        till.exec(QStringLiteral("DELETE FROM \"表1\" WHERE \"ID\" = %1").arg(pen));
        t.commit();
    }
    auto recorded = owner.engine().prepare(
        QStringLiteral("SELECT count(*) FROM lantong_deleted WHERE \"key\" = ?"));
    recorded->bindKey(1, pen);
    ASSERT_TRUE(recorded->step());
    EXPECT_EQ(recorded->key(0), 1);

    const QString pruned = errorOf([&] { store::ServerLedger::pruneOldDeletedKeys(till, 0); });
    EXPECT_TRUE(pruned.startsWith(QStringLiteral("登录“lantong_till_test”没有权限")))
        << pruned.toStdString();

    const QString backup = QDir(ts->dir()).filePath(QStringLiteral("backup.mdb"));
    store::ServerLedger::backup(tillUri, backup);
    try {
        store::ServerLedger::restore(backup, tillUri);
        ADD_FAILURE() << "the till login restored the ledger";
    } catch (const store::Error& e) {
        EXPECT_EQ(e.kind(), store::FailureKind::NotPermitted);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("登录“lantong_till_test”没有权限")))
            << e.message().toStdString();
    }
    EXPECT_EQ(ts->count(kGoods), 1);

    // Every till still adds and sells: the numbering is whole.
    store::Dataset goods(till, store::Statement::table(kGoods));
    goods.open();
    purchase::Texts entry = purchase::addDefaults();
    entry[purchase::Code] = QStringLiteral("P3");
    entry[purchase::Name] = QStringLiteral("尺子");
    entry[purchase::Price] = QStringLiteral("2");
    entry[purchase::Quantity] = QStringLiteral("4");
    EXPECT_EQ(purchase::add(goods, entry).message, purchase::kAdded);
    EXPECT_EQ(ts->count(kGoods), 2);
}
