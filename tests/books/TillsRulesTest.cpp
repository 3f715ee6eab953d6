/*
 * Checks that two tills on one server ledger, each a Till with its own Connection and a Dataset
 * opened on a table, refuse each other's lost edits. The LostEdit fixture stores two goods rows
 * and one sale row through TempStore before any till opens its list, so both lists start from the
 * same rows. Till B writes a change or a delete first, then till A runs purchase::modify or
 * sales::correct with texts read earlier. Each test then checks the Outcome's stored, stale and
 * message, the cell as stored and what A's list shows.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <memory>

#include "Connection.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "PurchaseRules.h"
#include "QtPrinters.h"
#include "SaleRules.h"
#include "Schema.h"
#include "TempStore.h"

// Two tills on one server: a modify or correction of a record the other
// till changed or deleted since this one read it stores nothing, says so,
// and leaves the list showing the record as stored now.
namespace {

namespace Col = store::Columns;
using store::Connection;
using store::Dataset;
using store::Statement;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// These are compared exactly with Outcome::message, so they must match the rules' texts character
// for character.
const QString kChanged = u8("该记录已被其他电脑修改，已显示最新内容，请重新修改。");
const QString kDeleted = u8("该记录已被其他电脑删除。");

// The connection is declared before the list, so it is built first. The list only holds it until
// the body sets the connection string, which must happen before open().
struct Till {
    explicit Till(const QString& table) : list(connection, Statement::table(table)) {
        connection.setConnectionString(Connection::currentConnectionString());
        list.open();
    }
    Connection connection;
    Dataset list;
};

// B's change of one cell at a key. ASSERT_TRUE leaves only this function on failure, so the
// calling test goes on.
void storeAs(Dataset& ds, qint64 key, const QString& column, const QString& text) {
    ASSERT_TRUE(ds.gotoBookmark(key));
    ds.edit();
    ds.setText(column, text);
    ds.post();
}

class LostEdit : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        ts = std::make_unique<TempStore>(Ledger::Server);
        pen = ts->insertGoods(QStringLiteral("P1"), u8("钢笔"), 5, 10);
        ink = ts->insertGoods(QStringLiteral("P2"), u8("墨水"), 2, 10);
        sale = ts->insert(store::Tables::Sales, {{Col::Code, QStringLiteral("P1")},
                                                 {Col::SalePrice, 8.0},
                                                 {Col::SaleQuantity, 2.0},
                                                 {Col::SaleAmount, 16.0},
                                                 {Col::Customer, u8("张三")}});
    }
    std::unique_ptr<TempStore> ts;
    qint64 pen = 0, ink = 0, sale = 0;
};

// Value-initialized, so every other flag is false and a modify touches only the named field.
purchase::Flags only(purchase::Field field) {
    purchase::Flags f{};
    f[field] = true;
    return f;
}

}  // namespace

TEST_F(LostEdit, APurchaseModifyAfterAnotherTillsIsRefusedAndShowsTheirs) {
    Till a(store::Tables::Goods), b(store::Tables::Goods);
    ASSERT_TRUE(a.list.gotoBookmark(pen));
    purchase::Texts panel = purchase::fieldsOf(a.list);  // A opens the panel

    storeAs(b.list, pen, Col::Remark, u8("B 的备注"));
    panel[purchase::Name] = u8("A 的名称");
    // The panel was read before B's change, so the modify is refused and the name stays as stored.
    purchase::Outcome out = purchase::modify(a.list, pen, panel, only(purchase::Name));
    EXPECT_FALSE(out.stored);
    EXPECT_TRUE(out.stale);
    EXPECT_EQ(out.message, kChanged);
    EXPECT_EQ(ts->cell(store::Tables::Goods, pen, Col::Name), QVariant(u8("钢笔")));
    // The refused modify reloaded A's list, so it now shows B's remark.
    EXPECT_EQ(purchase::fieldsOf(a.list)[purchase::Remark], u8("B 的备注"));

    // Modified again from what is shown now: stored, B's remark kept.
    out = purchase::modify(a.list, pen, panel, only(purchase::Name));
    EXPECT_TRUE(out.stored) << out.message.toStdString();
    EXPECT_EQ(ts->cell(store::Tables::Goods, pen, Col::Name), QVariant(u8("A 的名称")));
    EXPECT_EQ(ts->cell(store::Tables::Goods, pen, Col::Remark), QVariant(u8("B 的备注")));

    // Deleted by B: refused by name, gone from A's list.
    ASSERT_TRUE(b.list.gotoBookmark(ink));
    b.list.deleteCurrent();
    // The key is ink's, not the row the panel came from. The modify finds the row gone and drops
    // it from A's list.
    out = purchase::modify(a.list, ink, panel, only(purchase::Name));
    EXPECT_FALSE(out.stored);
    EXPECT_TRUE(out.stale);
    EXPECT_EQ(out.message, kDeleted);
    EXPECT_EQ(a.list.indexOf(ink), -1);
    EXPECT_EQ(ts->count(store::Tables::Goods), 1);
}

TEST_F(LostEdit, ASaleCorrectionAfterAnotherTillsIsRefusedAndShowsTheirs) {
    Till a(store::Tables::Sales), b(store::Tables::Sales);
    sales::CustomerTexts texts{u8("李四"), {}, {}, {}};
    sales::CustomerFlags nameOnly{true, false, false, false};

    storeAs(b.list, sale, Col::Phone, QStringLiteral("13800000000"));
    // A's list was opened before B stored the phone number, so the name correction is refused.
    sales::Outcome out = sales::correct(a.list, sale, texts, nameOnly);
    EXPECT_FALSE(out.stored);
    EXPECT_TRUE(out.stale);
    EXPECT_EQ(out.message, kChanged);
    EXPECT_EQ(ts->cell(store::Tables::Sales, sale, Col::Customer), QVariant(u8("张三")));
    ASSERT_TRUE(a.list.gotoBookmark(sale));
    EXPECT_EQ(a.list.text(Col::Phone), QStringLiteral("13800000000"));

    ASSERT_TRUE(b.list.gotoBookmark(sale));
    b.list.deleteCurrent();
    out = sales::correct(a.list, sale, texts, nameOnly);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, kDeleted);
    EXPECT_EQ(a.list.indexOf(sale), -1);
}

// A sale locks and reads the goods record as stored: another till's change
// of it since this till read it does not refuse the sale.
TEST_F(LostEdit, ASaleIsNotRefusedForAnotherTillsChangeOfItsGoods) {
    Till a(store::Tables::Goods), b(store::Tables::Goods);
    storeAs(b.list, pen, Col::Remark, u8("B 改过"));
    Dataset sold(a.connection, Statement::emptyOf(store::Tables::Sales));
    sold.open();
    sales::SaleTexts sale;
    sale.date = QDate(2026, 12, 13);
    sale.code = QStringLiteral("P1");
    sale.price = QStringLiteral("8");
    sale.quantity = QStringLiteral("3");
    // A's list holds the goods row as read before B's change, yet the sale goes through.
    const sales::Outcome out = sales::sell(a.list, pen, sold, sale);
    EXPECT_TRUE(out.stored) << out.message.toStdString();
    // The stock of 10 less the 3 sold is 7, and B's remark is kept.
    EXPECT_EQ(ts->cell(store::Tables::Goods, pen, Col::Stock), QVariant(7.0));
    EXPECT_EQ(ts->cell(store::Tables::Goods, pen, Col::Remark), QVariant(u8("B 改过")));
}
