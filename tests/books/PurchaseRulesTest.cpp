/*
 * Checks purchase::add, purchase::fieldsOf and purchase::modify on both the data file and the
 * server, and reads every stored row back through TempStore instead of through the dataset. Each
 * fixture builds a TempStore, a Connection and a Dataset over the goods table, then opens the
 * dataset in SetUp after the server check. The add tests cover how price and quantity are parsed
 * and rounded, and that a refused or throwing add leaves no row. The modify tests cover four
 * things: only flagged fields are written, the key passed in picks the record and not the cursor,
 * gone records are refused, and a refusal leaves both the row and the dataset state untouched.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>
#include <tuple>

#include "Connection.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "PurchaseRules.h"
#include "QtPrinters.h"
#include "Schema.h"
#include "StoreError.h"
#include "TempStore.h"

namespace {

using purchase::Field;
using purchase::Flags;
using purchase::Texts;

// Name of the goods table, used by the dataset's statement, by TempStore reads and inside the raw
// SQL the tests run.
const QString kGoods = QStringLiteral("表1");

// Every column of one row, straight from the file.
QMap<QString, QVariant> fileRow(const TempStore& ts, const QString& table, qint64 id) {
    // Read through TempStore, so the map holds what was written and not what the dataset buffers.
    // Comparing two maps compares every column of the table.
    QMap<QString, QVariant> row;
    for (const store::ColumnDef& c : store::tableDef(table)->columns)
        row[c.name] = ts.cell(table, id, c.name);
    return row;
}

// The code, name and address carry leading or trailing blanks so the tests can show they are
// stored untrimmed. Only price and quantity vary between callers.
Texts entry(const QString& price, const QString& quantity) {
    Texts t;
    t[purchase::Code] = QStringLiteral(" A001 ");
    t[purchase::Name] = QStringLiteral("铅笔 ");
    t[purchase::Model] = QStringLiteral("HB");
    t[purchase::Size] = QStringLiteral("12支/盒");
    t[purchase::Unit] = QStringLiteral("盒");
    t[purchase::Price] = price;
    t[purchase::Quantity] = quantity;
    t[purchase::Supplier] = QStringLiteral("文具厂");
    t[purchase::Contact] = QStringLiteral("王工");
    t[purchase::Phone] = QStringLiteral("0571-1234");
    t[purchase::Address] = QStringLiteral("  杭州市 ");
    t[purchase::Remark] = QStringLiteral("首批");
    return t;
}

// The ledger and the goods list the rules work on.
class PurchaseLedger {
protected:
    // Fields are built in declaration order: ts first, then conn, then goods, which is made from
    // conn. Reordering the fields would change what each one sees when it is built.
    explicit PurchaseLedger(Ledger ledger) : ts(usableLedger(ledger)) {}

    // Adds through the rules, as the panel does, and returns the new row's ID.
    qint64 added(const QString& price, const QString& quantity) {
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function. A
        // failed add still returns whatever bookmark the dataset holds.
        const purchase::Outcome out = purchase::add(goods, entry(price, quantity));
        EXPECT_TRUE(out.stored);
        // Relies on a successful add leaving the dataset on the new row.
        return goods.bookmark();
    }

    TempStore ts;
    store::Connection conn;
    // Covers the whole table. It is not opened here but in each fixture's SetUp.
    store::Dataset goods{conn, store::Statement::table(kGoods)};
};

// On the data file and on the server alike.
class PurchaseRules : public ::testing::TestWithParam<Ledger>, protected PurchaseLedger {
protected:
    // GetParam is usable in the constructor, so the ledger is known before the base builds its
    // TempStore.
    PurchaseRules() : PurchaseLedger(GetParam()) {}
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        // Opened after the server check, so a ledger that cannot be used never reaches the open.
        goods.open();
    }
};

// Runs every PurchaseRules test once per ledger.
INSTANTIATE_ON_BOTH_LEDGERS(PurchaseRules);

// --- add ---------------------------------------------------------------

struct AddCase {
    const char* price;
    const char* quantity;
    // The test compares both columns against this one value.
    double amount;  // 进货金额 and 库存金额
    // Also the expected 进货数量, since a fresh add stocks everything it bought.
    double stock;   // 库存数量
    // The price as read back, e.g. "12.50" typed is 12.5 stored.
    double storedPrice;
};

// Same shape as PurchaseRules, but the ledger is the first element of the tuple and the figures
// are the second.
class PurchaseAdd : public ::testing::TestWithParam<std::tuple<Ledger, AddCase>>,
                    protected PurchaseLedger {
protected:
    PurchaseAdd() : PurchaseLedger(std::get<0>(GetParam())) {}
    void SetUp() override {
        SKIP_WITHOUT_SERVER(std::get<0>(GetParam()));
        goods.open();
    }
};

TEST_P(PurchaseAdd, StoresTheWholeRowAsTheAddMakesIt) {
    const AddCase& c = std::get<1>(GetParam());
    const purchase::Outcome out = purchase::add(goods, entry(c.price, c.quantity));
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("进货信息添加成功！"));
    // Stops here unless exactly one row exists, so the reads below cannot pick up a stray row.
    ASSERT_EQ(ts.count(kGoods), 1);

    // The add leaves the dataset on the new row, so its bookmark is that row's ID.
    const auto row = fileRow(ts, kGoods, goods.bookmark());
    // Texts exactly as typed, blanks included.
    EXPECT_EQ(row["商品编码"], QVariant(QStringLiteral(" A001 ")));
    EXPECT_EQ(row["商品名称"], QVariant(QStringLiteral("铅笔 ")));
    EXPECT_EQ(row["商品型号"], QVariant(QStringLiteral("HB")));
    EXPECT_EQ(row["商品规格"], QVariant(QStringLiteral("12支/盒")));
    EXPECT_EQ(row["单位"], QVariant(QStringLiteral("盒")));
    EXPECT_EQ(row["供货单位"], QVariant(QStringLiteral("文具厂")));
    EXPECT_EQ(row["联系人"], QVariant(QStringLiteral("王工")));
    EXPECT_EQ(row["联系电话"], QVariant(QStringLiteral("0571-1234")));
    EXPECT_EQ(row["详细地址"], QVariant(QStringLiteral("  杭州市 ")));
    EXPECT_EQ(row["备注"], QVariant(QStringLiteral("首批")));

    // Exact double comparisons hold because the add rounds each figure to 15 significant digits
    // before storing.
    EXPECT_EQ(row["进货单价"].toDouble(), c.storedPrice);
    EXPECT_EQ(row["进货数量"].toDouble(), c.stock);
    EXPECT_EQ(row["进货金额"].toDouble(), c.amount);
    EXPECT_EQ(row["库存数量"].toDouble(), c.stock);
    EXPECT_EQ(row["库存金额"].toDouble(), c.amount);
    for (const char* col : {"销售单价", "销售数量", "销售金额", "销售利润"}) {
        ASSERT_TRUE(row[col].isValid()) << col;
        EXPECT_EQ(row[col].toDouble(), 0.0) << col;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PurchaseAdd,
    ::testing::Combine(
        ::testing::Values(Ledger::File, Ledger::Server),
        ::testing::Values(AddCase{"12.5", "4", 50, 4, 12.5},
                          // Rounded to 15 significant digits: not 0.30000000000000004.
                          AddCase{"0.1", "3", 0.3, 3, 0.1}, AddCase{"12.50", "4", 50, 4, 12.5},
                          // The decimal point alone reads as 0.
                          AddCase{".", "5", 0, 5, 0}, AddCase{"1E3", "2", 2000, 2, 1000},
                          AddCase{" 2.006 ", "10", 20.06, 10, 2.006})));

TEST_P(PurchaseRules, AddWithOnlyTheNameStoresZeros) {
    // Starts from the add defaults, so price and quantity hold "0" and every other field is empty.
    Texts t = purchase::addDefaults();
    t[purchase::Name] = QStringLiteral("橡皮");
    ASSERT_TRUE(purchase::add(goods, t).stored);
    const auto row = fileRow(ts, kGoods, goods.bookmark());
    EXPECT_EQ(row["商品名称"], QVariant(QStringLiteral("橡皮")));
    EXPECT_EQ(row["商品编码"], QVariant(QString()));  // empty text, not null
    for (const char* col : {"进货单价", "进货数量", "进货金额", "销售单价", "销售数量", "销售金额",
                            "销售利润", "库存数量", "库存金额"})
        EXPECT_EQ(row[col], QVariant(0.0)) << col;
}

// A Texts with no field set counts as empty. The refusal is checked in the file and in the dataset
// alike.
TEST_P(PurchaseRules, AddWithEveryFieldEmptyIsRefused) {
    const purchase::Outcome out = purchase::add(goods, Texts{});
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("进货信息不能为空！"));
    EXPECT_EQ(ts.count(kGoods), 0);
    EXPECT_EQ(goods.rowCount(), 0);

    // The add defaults hold two "0"s: not empty.
    Texts defaults = purchase::addDefaults();
    EXPECT_TRUE(purchase::add(goods, defaults).stored);
}

// A figure that is not a number throws store::Error, where a negative or unstorable figure returns
// a refused Outcome instead.
TEST_P(PurchaseRules, AddRefusesAPriceOrQuantityThatIsNotANumberBeforeWriting) {
    struct Case {
        const char* price;
        const char* quantity;
        const char* field;
        const char* text;
    };
    // The last case pairs a bad price with a negative quantity. The error names 进货单价, so the
    // price's parse failure is reported before the quantity's sign is looked at.
    for (const Case& c :
         {Case{"12.5", "", "进货数量", ""}, Case{"", "4", "进货单价", ""},
          Case{"abc", "4", "进货单价", "abc"}, Case{"12.5", "1,5", "进货数量", "1,5"},
          Case{"1e", "2", "进货单价", "1e"}, Case{"abc", "-1", "进货单价", "abc"}}) {
        try {
            purchase::add(goods, entry(c.price, c.quantity));
            // Reached only when add did not throw.
            ADD_FAILURE() << c.price << " x " << c.quantity << " was accepted";
        } catch (const store::Error& e) {
            // The field and the text in Chinese, the engine's words below.
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.field) + "“" + text +
                                       "”不是有效的数字。\n'" + text +
                                       "' is not a valid floating point value");
        }
        EXPECT_EQ(ts.count(kGoods), 0) << c.price << " x " << c.quantity;
        EXPECT_EQ(goods.rowCount(), 0);
        // Back in Browse means the add cancelled its insert and did not leave it pending.
        EXPECT_EQ(goods.state(), store::Dataset::State::Browse);
    }
    // Nothing half-filled is waiting for a later post either.
    ASSERT_TRUE(purchase::add(goods, entry("1", "1")).stored);
    // A count of 1, not more, shows that none of the failed inserts were posted along with this
    // one.
    EXPECT_EQ(ts.count(kGoods), 1);
}

// Figures a paste can bring in that a double cannot hold or that would run
// the stock backwards: refused by name, in the add and the modify alike.
struct BadFigure {
    const char* price;
    const char* quantity;
    const char* message;
};
// 309 digits of 9 exceed the largest double, so the text parses to infinity.
const QString kTooLong = QString(309, u'9');
// The rows pair input with message. Negatives are checked on the price first, so "-1e-3" with "-2"
// names the price. A value past the double range is "too big" even when negative, as with
// "-1e400". A nonzero text that parses to zero is "too small". A product out of range gets the
// amount message: 1e308×2 and 1e200×1e200 overflow, and 1e-200×1e-200 is 1e-400, which underflows.
const BadFigure kBadFigures[] = {
    {"-5", "2", "进货单价“-5”不能是负数，请重新输入！"},
    {"5", "-0.01", "进货数量“-0.01”不能是负数，请重新输入！"},
    {"-1e-3", "-2", "进货单价“-1e-3”不能是负数，请重新输入！"},
    {"1e309", "1", "进货单价“1e309”太大，无法保存，请重新输入！"},
    {"1", "-1e400", "进货数量“-1e400”太大，无法保存，请重新输入！"},
    {"1e308", "2", "进货金额超出了能够保存的范围，没有保存，请检查单价和数量！"},
    {"1e200", "1e200", "进货金额超出了能够保存的范围，没有保存，请检查单价和数量！"},
    {"1e-400", "1", "进货单价“1e-400”太小，无法保存，请重新输入！"},
    {"1", "-1E-330", "进货数量“-1E-330”太小，无法保存，请重新输入！"},
    {"1e-200", "1e-200", "进货金额超出了能够保存的范围，没有保存，请检查单价和数量！"},
    {"309", "1", "进货单价“9999999999999999999999999999999999999…”太大，无法保存，请重新输入！"},
};

QString badPrice(const BadFigure& b) {
    // "309" stands for a price of 309 nines, typed or pasted.
    return QString::fromUtf8(b.price) == "309" ? kTooLong : QString::fromUtf8(b.price);
}

TEST_P(PurchaseRules, NegativeAndUnstorableFiguresAreRefusedByName) {
    for (const BadFigure& b : kBadFigures) {
        SCOPED_TRACE(b.message);
        const purchase::Outcome out =
            purchase::add(goods, entry(badPrice(b), QString::fromUtf8(b.quantity)));
        EXPECT_FALSE(out.stored);
        EXPECT_EQ(out.message, QString::fromUtf8(b.message));
        // Each refused add must leave no row, neither in the file nor in the dataset's list.
        EXPECT_EQ(ts.count(kGoods), 0);
        EXPECT_EQ(goods.rowCount(), 0);
    }

    // Zero stays allowed; the modify refuses what the add refused.
    const qint64 id = added("0", "0");
    const auto before = fileRow(ts, kGoods, id);
    for (const BadFigure& b : kBadFigures) {
        SCOPED_TRACE(b.message);
        Texts t = purchase::fieldsOf(goods);
        t[purchase::Name] = QStringLiteral("新名");
        t[purchase::Price] = badPrice(b);
        t[purchase::Quantity] = QString::fromUtf8(b.quantity);
        Flags changed{};
        // Price and quantity are flagged as well as the name, so modify must revalidate both
        // figures.
        changed[purchase::Name] = changed[purchase::Price] = changed[purchase::Quantity] = true;
        const purchase::Outcome out = purchase::modify(goods, id, t, changed);
        EXPECT_FALSE(out.stored);
        EXPECT_EQ(out.message, QString::fromUtf8(b.message));
        // The whole row is compared, so the flagged name change must not be written when the
        // figures are refused.
        EXPECT_EQ(fileRow(ts, kGoods, id), before);
        EXPECT_EQ(goods.state(), store::Dataset::State::Browse);
    }
    // A stored pair whose product does not fit is not written over with INF.
    ts.exec(QStringLiteral("UPDATE 表1 SET 进货单价 = 1e300, 进货数量 = 1e300"));
    // Reopened so the dataset reads the values written behind its back by the raw UPDATE.
    goods.close();
    goods.open();
    Texts t = purchase::fieldsOf(goods);
    t[purchase::Name] = QStringLiteral("新名");
    Flags nameOnly{};
    nameOnly[purchase::Name] = true;
    // Only the name is flagged, yet modify still computes the amount from the stored pair:
    // 1e300×1e300 is 1e600, which does not fit, so the row is refused.
    const purchase::Outcome out = purchase::modify(goods, id, t, nameOnly);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message,
              QStringLiteral("进货金额超出了能够保存的范围，没有保存，请检查单价和数量！"));
    EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("商品名称")), QVariant(QStringLiteral("铅笔 ")));
}

// --- opening for modify --------------------------------------------------

TEST_P(PurchaseRules, ModifyPanelShowsPriceAndQuantityRoundedToTwoDecimals) {
    added("2.006", "12.50");
    const Texts t = purchase::fieldsOf(goods);
    // 2.006 shows as "2.01", and "12.50" shows as "12.5" with the trailing zero dropped. The texts
    // keep their blanks.
    EXPECT_EQ(t[purchase::Price], QStringLiteral("2.01"));
    EXPECT_EQ(t[purchase::Quantity], QStringLiteral("12.5"));
    EXPECT_EQ(t[purchase::Code], QStringLiteral(" A001 "));
    EXPECT_EQ(t[purchase::Address], QStringLiteral("  杭州市 "));
}

// --- modify --------------------------------------------------------------

TEST_P(PurchaseRules, ModifyOfTheQuantityLeavesStockAndSalesAlone) {
    // A record that has sold 2 of 10 at 5.
    const qint64 id = ts.insertGoods(QStringLiteral("B1"), QStringLiteral("本子"), 5, 10,
                                     {{QStringLiteral("销售单价"), 7.0},
                                      {QStringLiteral("销售数量"), 2.0},
                                      {QStringLiteral("销售金额"), 14.0},
                                      {QStringLiteral("销售利润"), 4.0},
                                      {QStringLiteral("库存数量"), 8.0},
                                      {QStringLiteral("库存金额"), 40.0}});
    // Reopened so the dataset sees the row inserted directly through TempStore.
    goods.close();
    goods.open();
    const auto before = fileRow(ts, kGoods, id);

    Texts t = purchase::fieldsOf(goods);
    Flags changed{};
    t[purchase::Quantity] = QStringLiteral("8");
    changed[purchase::Quantity] = true;
    // Only the quantity is flagged. The amount becomes 5×8 = 40, while 库存数量 and the sales columns
    // stay as they were.
    const purchase::Outcome out = purchase::modify(goods, id, t, changed);
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("修改进货信息成功！"));

    auto after = fileRow(ts, kGoods, id);
    EXPECT_EQ(after["进货数量"], QVariant(8.0));
    EXPECT_EQ(after["进货金额"], QVariant(40.0));
    // Copies the two expected changes back so the whole-row comparison checks that nothing else
    // moved.
    after["进货数量"] = before["进货数量"];
    after["进货金额"] = before["进货金额"];
    EXPECT_EQ(after, before);  // 库存数量 8 and 库存金额 40 among them
    // The dataset's own buffer shows the new amount too.
    EXPECT_EQ(goods.text(QStringLiteral("进货金额")), QStringLiteral("40"));
}

TEST_P(PurchaseRules, ModifyWithoutChangesKeepsTheExactAmount) {
    const qint64 id = added("2.006", "3.333");
    const QVariant amount = ts.cell(kGoods, id, QStringLiteral("进货金额"));
    // 2.006×3.333 = 6.685998 exactly at 15 significant digits.
    EXPECT_EQ(amount, QVariant(6.685998));
    const auto before = fileRow(ts, kGoods, id);

    // The panel shows 2.01 and 3.33; nothing is edited.
    const purchase::Outcome out = purchase::modify(goods, id, purchase::fieldsOf(goods), Flags{});
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(fileRow(ts, kGoods, id), before);
    EXPECT_EQ(goods.text(QStringLiteral("进货金额")), QStringLiteral("6.685998"));
}

TEST_P(PurchaseRules, ModifyOfOneFigureUsesBothFieldsAsTheyStand) {
    const qint64 id = added("2.006", "3.333");
    Texts t = purchase::fieldsOf(goods);
    Flags changed{};
    t[purchase::Price] = QStringLiteral("2");
    changed[purchase::Price] = true;
    ASSERT_TRUE(purchase::modify(goods, id, t, changed).stored);
    EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("进货单价")), QVariant(2.0));
    // The untouched quantity keeps 3.333; the amount follows the panel's 3.33.
    EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("进货数量")), QVariant(3.333));
    // 2×3.33 = 6.66, not 2×3.333 = 6.666.
    EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("进货金额")), QVariant(6.66));
}

TEST_P(PurchaseRules, ModifyWritesOnlyTheFlaggedFields) {
    const qint64 id = added("4", "5");
    Texts t = purchase::fieldsOf(goods);
    // Suffixing every field proves that unflagged edits are dropped. Price and quantity are reset
    // on the next lines so they still parse.
    for (QString& s : t) s += QStringLiteral("x");  // every field edited on screen...
    t[purchase::Price] = QStringLiteral("4");
    t[purchase::Quantity] = QStringLiteral("5");
    Flags changed{};  // ...but only these two count as typed
    changed[purchase::Name] = true;
    changed[purchase::Phone] = true;
    t[purchase::Name] = QStringLiteral(" 钢笔 ");
    ASSERT_TRUE(purchase::modify(goods, id, t, changed).stored);

    const auto row = fileRow(ts, kGoods, id);
    EXPECT_EQ(row["商品名称"], QVariant(QStringLiteral(" 钢笔 ")));
    // The phone is flagged, so its on-screen "x" is stored. The unflagged fields below keep their
    // added values.
    EXPECT_EQ(row["联系电话"], QVariant(QStringLiteral("0571-1234x")));
    EXPECT_EQ(row["商品编码"], QVariant(QStringLiteral(" A001 ")));
    EXPECT_EQ(row["供货单位"], QVariant(QStringLiteral("文具厂")));
    EXPECT_EQ(row["备注"], QVariant(QStringLiteral("首批")));
    // Unflagged figures still set the amount: 4×5 = 20.
    EXPECT_EQ(row["进货金额"], QVariant(20.0));
}

TEST_P(PurchaseRules, ModifyGoesToTheRecordThePanelWasFilledFrom) {
    const qint64 first = added("1", "1");
    goods.first();
    const Texts t0 = purchase::fieldsOf(goods);
    // This add moves the dataset onto the new row, away from the one the panel was filled from.
    const qint64 second = added("3", "3");
    const auto secondBefore = fileRow(ts, kGoods, second);

    // The user moved on to the second row while the panel stayed open.
    goods.gotoBookmark(second);
    Texts t = t0;
    Flags changed{};
    t[purchase::Name] = QStringLiteral("改名");
    t[purchase::Quantity] = QStringLiteral("6");
    changed[purchase::Name] = true;
    changed[purchase::Quantity] = true;
    // The key selects the first row, although the cursor is on the second.
    ASSERT_TRUE(purchase::modify(goods, first, t, changed).stored);

    EXPECT_EQ(ts.cell(kGoods, first, QStringLiteral("商品名称")), QVariant(QStringLiteral("改名")));
    // The flagged quantity 6 times the panel's price 1 gives 6.
    EXPECT_EQ(ts.cell(kGoods, first, QStringLiteral("进货金额")), QVariant(6.0));
    EXPECT_EQ(fileRow(ts, kGoods, second), secondBefore);
    // The list stays where the user put it.
    EXPECT_EQ(goods.bookmark(), second);
    // Both rows were added with entry's name "铅笔 ", so this shows the current row is unchanged and
    // the cursor was not moved to the first row.
    EXPECT_EQ(goods.text(QStringLiteral("商品名称")), QStringLiteral("铅笔 "));
}

// A search narrowed the list after the panel was filled: the record is
// written by its key all the same, and the list stays as the search left it.
TEST_P(PurchaseRules, ModifyWritesARecordTheListNoLongerShows) {
    const qint64 first = added("1", "1");
    goods.gotoBookmark(first);
    const Texts filled = purchase::fieldsOf(goods);
    const qint64 second = added("3", "3");
    // Only the second row's code contains "Z", so the search below lists that row alone.
    ts.exec(QStringLiteral("UPDATE 表1 SET 商品编码 = 'Z9' WHERE \"ID\" = %1").arg(second));
    goods.replaceStatement(
        store::Statement::containing(kGoods, QStringLiteral("商品编码"), QStringLiteral("Z")));
    ASSERT_EQ(goods.rowCount(), 1);
    const auto secondBefore = fileRow(ts, kGoods, second);

    Texts t = filled;
    Flags changed{};
    t[purchase::Remark] = QStringLiteral("补记");
    t[purchase::Price] = QStringLiteral("2.5");
    changed[purchase::Remark] = true;
    changed[purchase::Price] = true;
    const purchase::Outcome out = purchase::modify(goods, first, t, changed);
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("修改进货信息成功！"));
    EXPECT_EQ(ts.cell(kGoods, first, QStringLiteral("备注")), QVariant(QStringLiteral("补记")));
    // The flagged price 2.5 times the panel's quantity 1 gives 2.5.
    EXPECT_EQ(ts.cell(kGoods, first, QStringLiteral("进货金额")), QVariant(2.5));
    EXPECT_EQ(fileRow(ts, kGoods, second), secondBefore);
    EXPECT_EQ(goods.rowCount(), 1);
    EXPECT_EQ(goods.bookmark(), second);
    EXPECT_EQ(goods.state(), store::Dataset::State::Browse);

    // Gone from the table, listed or not: refused, nothing written. On a
    // server, a record the list still shows was deleted by another till,
    // and the message says so.
    for (qint64 gone : {first, second}) {
        // The first iteration deletes the unlisted row and the second deletes the listed one. Only
        // the server case with a still-listed row gets the other-computer message.
        ts.exec(QStringLiteral("DELETE FROM 表1 WHERE \"ID\" = %1").arg(gone));
        const purchase::Outcome refused = purchase::modify(goods, gone, t, changed);
        EXPECT_FALSE(refused.stored);
        EXPECT_EQ(refused.message, ts.ledger() == Ledger::Server && gone == second
                                       ? QStringLiteral("该记录已被其他电脑删除。")
                                       : QStringLiteral("当前修改进货信息为空！"));
    }
    // Both rows were deleted by the loop, so the table is empty whatever the refusals did.
    EXPECT_EQ(ts.count(kGoods), 0);
}

TEST_P(PurchaseRules, ModifyOfAGoneRecordIsRefused) {
    Flags all;
    // Every field is flagged, so nothing in t is ignored.
    all.fill(true);
    const Texts t = entry("9", "9");

    // An empty list.
    purchase::Outcome out = purchase::modify(goods, 1, t, all);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("当前修改进货信息为空！"));

    // The panel's record deleted meanwhile, another one still listed.
    const qint64 gone = added("1", "1");
    const qint64 kept = added("2", "2");
    const auto keptBefore = fileRow(ts, kGoods, kept);
    goods.gotoBookmark(gone);
    // Deleted through the dataset this time, not by raw SQL, and the result is the same refusal.
    goods.deleteCurrent();
    out = purchase::modify(goods, gone, t, all);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("当前修改进货信息为空！"));
    EXPECT_EQ(ts.count(kGoods), 1);
    EXPECT_EQ(fileRow(ts, kGoods, kept), keptBefore);
}

TEST_P(PurchaseRules, ModifyRefusesAFigureThatIsNotANumberBeforeWriting) {
    const qint64 id = added("4", "5");
    const auto before = fileRow(ts, kGoods, id);
    // Covers an empty quantity, letters, and a lone minus sign. Each one throws, unlike the
    // negative figures, which return a refused Outcome.
    for (const char* bad : {"", "abc", "-"}) {
        Texts t = purchase::fieldsOf(goods);
        Flags changed{};
        t[purchase::Name] = QStringLiteral("新名");
        changed[purchase::Name] = true;
        t[purchase::Quantity] = QString::fromUtf8(bad);
        changed[purchase::Quantity] = true;
        EXPECT_THROW(purchase::modify(goods, id, t, changed), store::Error) << bad;
        EXPECT_EQ(fileRow(ts, kGoods, id), before) << bad;
        EXPECT_EQ(goods.state(), store::Dataset::State::Browse);
        // The dataset's name is still the stored one, so the flagged name did not linger in its
        // buffer.
        EXPECT_EQ(goods.text(QStringLiteral("商品名称")), QStringLiteral("铅笔 "));
    }
}

}  // namespace
