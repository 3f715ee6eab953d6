/*
 * Exercises the sales rules of the sales namespace against a temporary ledger, once on the data
 * file and once on the server. It covers the goods panel and its text helpers, confirming a sale
 * with sales::sell, and correcting a sale's customer fields with sales::correct. Goods rows in 表1
 * and sale rows in 表3 are inserted and read back directly through TempStore, while store::Dataset
 * objects on a store::Connection stand in for the windows' lists. Because of that, reload must
 * follow any direct insert so those lists hold the new rows. Stored cells are compared column by
 * column, so each test states the exact totals a sale must leave on its goods record and what a
 * refused sale must leave untouched.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>

#include "Connection.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "NumberText.h"
#include "QtPrinters.h"
#include "SaleRules.h"
#include "Schema.h"
#include "StoreError.h"
#include "TempStore.h"

namespace {

// Goods records live in 表1; the sale tests read stock and running totals from here.
const QString kGoods = QStringLiteral("表1");
// Sale records go to 表3, one row per confirmed sale; corrections rewrite rows here.
const QString kSales = QStringLiteral("表3");

using Row = QMap<QString, QVariant>;

// Reads every column that store::tableDef lists for the table straight from the ledger, not from a
// dataset. Comparing two such rows therefore also catches changes to columns a test did not name,
// which is how refused sales and corrections are shown to write nothing.
Row fileRow(const TempStore& ts, const QString& table, qint64 id) {
    Row row;
    for (const store::ColumnDef& c : store::tableDef(table)->columns)
        row[c.name] = ts.cell(table, id, c.name);
    return row;
}

// Checks the listed columns of a row in the file.
void expectColumns(const TempStore& ts, const QString& table, qint64 id, const Row& expected) {
    // Only the keys present in expected are checked, each as its own EXPECT so one wrong column
    // does not hide the others; the table, id and column go into the failure message.
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(ts.cell(table, id, it.key()), it.value())
            << table.toStdString() << " #" << id << " " << it.key().toStdString();
}

// A goods record as an add stores it: amounts through the general form.
qint64 insertGoods(TempStore& ts, const QString& code, const QString& price,
                   const QString& quantity, const Row& more = {}) {
    // The amount is formed from the two texts by NumberText::product before converting to double,
    // as an add stores it: 8 and 10 give 80, and 2.006 and 10 give 20.06.
    const double amount = store::NumberText::product(price, quantity).toDouble();
    // 进货金额 and 库存金额 start equal because nothing has been sold yet.
    Row values{{QStringLiteral("进货金额"), amount}, {QStringLiteral("库存金额"), amount}};
    // Entries in more are applied after the defaults, so a test can overwrite either amount or set
    // another column such as 库存数量.
    for (auto it = more.begin(); it != more.end(); ++it) values[it.key()] = it.value();
    // The goods name is 商品 followed by the code, which the panel and sale-row checks expect.
    return ts.insertGoods(code, QStringLiteral("商品") + code, price.toDouble(),
                          quantity.toDouble(), values);
}

// On the data file and on the server alike.
class SaleRules : public ::testing::TestWithParam<Ledger> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        // Both lists are opened here; tests that insert rows afterwards call reload again.
        reload();
    }

    // The sales window becoming active.
    void reload() {
        // Closes and reopens both lists so they hold the rows written straight to the ledger
        // through ts since they were last opened.
        goods.close();
        goods.open();
        sold.close();
        sold.open();
    }

    // The panel as it opens on the goods record `id`, with a sale typed in.
    sales::SaleTexts typed(qint64 id, const QString& price, const QString& quantity,
                           const QString& customer = QStringLiteral("张三")) {
        // Builds the texts the sale panel would hold. The identity fields come from goodsPanel on
        // the record at id, and the figures and customer come from the arguments. The date, phone,
        // address and remark are fixed so stored rows compare exactly, and the goods cursor is
        // left on id.
        EXPECT_TRUE(goods.gotoBookmark(id));
        const sales::GoodsPanel p = sales::goodsPanel(goods);
        sales::SaleTexts s;
        s.date = QDate(2024, 5, 17);
        s.code = p.code;
        s.name = p.name;
        s.model = p.model;
        s.size = p.size;
        s.unit = p.unit;
        s.price = price;
        s.quantity = quantity;
        s.customer = customer;
        s.phone = QStringLiteral("123");
        // The trailing space lets the worked example check that the address is stored untrimmed.
        s.address = QStringLiteral("西湖路1号 ");
        s.remark = QStringLiteral("月结");
        return s;
    }

    // Confirms at a fixed 10:30:05 so that, with the date from typed, a sale stored through this
    // helper reads 2024/5/17 10:30:05.
    sales::Outcome sell(qint64 id, const sales::SaleTexts& s) {
        return sales::sell(goods, id, sold, s, QTime(10, 30, 5));
    }

    // Members are constructed in declaration order: the temporary ledger, then the connection,
    // then the two datasets built on it; they are destroyed in reverse.
    TempStore ts{usableLedger(GetParam())};
    store::Connection conn;
    // goods and sold share conn; tests that play a second copy of the program open their own
    // Connection and lists.
    store::Dataset goods{conn, store::Statement::table(kGoods)};
    store::Dataset sold{conn, store::Statement::table(kSales)};
};

// Runs every SaleRules test once per ledger, the value GetParam hands to TempStore.
INSTANTIATE_ON_BOTH_LEDGERS(SaleRules);

// --- the selling panel -----------------------------------------------------

TEST_P(SaleRules, PanelShowsTheGoodsWithPriceAndStockRounded) {
    // 2.006 is stored, but the panel rounds the price to two places, giving 2.01. The stock 12.5
    // needs no rounding, and the model keeps its surrounding spaces.
    const qint64 id =
        insertGoods(ts, QStringLiteral("A1"), QStringLiteral("2.006"), QStringLiteral("12.5"),
                    {{QStringLiteral("商品型号"), QStringLiteral(" M ")}});
    reload();
    goods.gotoBookmark(id);
    const sales::GoodsPanel p = sales::goodsPanel(goods);
    EXPECT_EQ(p.code, QStringLiteral("A1"));
    EXPECT_EQ(p.name, QStringLiteral("商品A1"));
    EXPECT_EQ(p.model, QStringLiteral(" M "));
    EXPECT_EQ(p.price, QStringLiteral("2.01"));
    EXPECT_EQ(p.stock, QStringLiteral("12.5"));
}

// exceedsStock compares the two texts as numbers. 7.01 against 7 exceeds, 7.00 against 7 does not,
// and a lone dot against 0 is not an excess.
TEST(SalePanel, StockCheckAtKeyRelease) {
    struct Case {
        const char* quantity;
        const char* stock;
        bool exceeds;
    };
    for (const Case& c : {Case{"8", "7", true}, Case{"7", "7", false}, Case{"7.01", "7", true},
                          Case{"0", "7", false}, Case{"7.00", "7", false}, Case{".", "0", false},
                          Case{"1", "0", true}})
        EXPECT_EQ(sales::exceedsStock(QString::fromUtf8(c.quantity), QString::fromUtf8(c.stock)),
                  c.exceeds)
            << c.quantity << " of " << c.stock;
    // An empty quantity is not read as zero: it throws store::Error.
    EXPECT_THROW(sales::exceedsStock(QString(), QStringLiteral("7")), store::Error);
}

TEST(SalePanel, AmountFollowsPriceAndQuantity) {
    // The amount text comes out as 0.3 for 0.1 × 3 and 9.999 for 3.333 × 3, with no
    // binary-fraction residue.
    EXPECT_EQ(sales::saleAmount(QStringLiteral("12.5"), QStringLiteral("3")),
              QStringLiteral("37.5"));
    EXPECT_EQ(sales::saleAmount(QStringLiteral("0.1"), QStringLiteral("3")), QStringLiteral("0.3"));
    EXPECT_EQ(sales::saleAmount(QStringLiteral("3.333"), QStringLiteral("3")),
              QStringLiteral("9.999"));
    // An empty quantity throws, and the message is the conversion error with the empty text
    // quoted.
    try {
        sales::saleAmount(QStringLiteral("12.5"), QString());
        ADD_FAILURE();
    } catch (const store::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'' is not a valid floating point value"));
    }
}

TEST(SalePanel, SaleDateIsTheChosenDateAtTheConfirmationTime) {
    // Only the time of confirmed is used: its 2031 date and its 731 milliseconds are dropped, and
    // the result takes the chosen date.
    const QDateTime confirmed(QDate(2031, 12, 31), QTime(21, 5, 9, 731));
    EXPECT_EQ(sales::saleDate(QDate(2024, 3, 5), confirmed.time()),
              QStringLiteral("2024/3/5 21:05:09"));
    // Month, day and hour carry no leading zero, while minutes and seconds keep two digits.
    EXPECT_EQ(sales::saleDate(QDate(2013, 7, 23), QTime(9, 0, 0)),
              QStringLiteral("2013/7/23 9:00:00"));
}

// --- confirming a sale ---------------------------------------------------

TEST_P(SaleRules, WorkedExampleEndToEnd) {
    // Worked example: 10 bought at 8 gives 进货金额 80. Selling 3 at 12.5 takes 37.5 and leaves 7 in
    // stock worth 7 × 8 = 56. The profit is 37.5 − (80 − 56) = 13.5.
    const qint64 id =
        insertGoods(ts, QStringLiteral("A1"), QStringLiteral("8"), QStringLiteral("10"));
    reload();
    goods.gotoBookmark(id);
    EXPECT_EQ(sales::goodsPanel(goods).stock, QStringLiteral("10"));
    EXPECT_EQ(sales::saleAmount(QStringLiteral("12.5"), QStringLiteral("3")),
              QStringLiteral("37.5"));

    sales::Outcome out = sell(id, typed(id, QStringLiteral("12.5"), QStringLiteral("3")));
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("销售商品成功！"));
    ASSERT_EQ(ts.count(kSales), 1);
    // After a sale, the sales dataset's current row is the new sale, so its bookmark is the stored
    // key.
    const qint64 sale1 = sold.bookmark();
    // The ID compares as a double. The model, size and unit are empty because the goods record has
    // none.
    EXPECT_EQ(fileRow(ts, kSales, sale1),
              (Row{{QStringLiteral("ID"), double(sale1)},
                   {QStringLiteral("销售日期"), QStringLiteral("2024/5/17 10:30:05")},
                   {QStringLiteral("商品编码"), QStringLiteral("A1")},
                   {QStringLiteral("商品名称"), QStringLiteral("商品A1")},
                   {QStringLiteral("商品型号"), QString()},
                   {QStringLiteral("商品规格"), QString()},
                   {QStringLiteral("单位"), QString()},
                   {QStringLiteral("销售单价"), 12.5},
                   {QStringLiteral("销售数量"), 3.0},
                   {QStringLiteral("销售金额"), 37.5},
                   {QStringLiteral("客户姓名"), QStringLiteral("张三")},
                   {QStringLiteral("联系电话"), QStringLiteral("123")},
                   {QStringLiteral("详细地址"), QStringLiteral("西湖路1号 ")},
                   {QStringLiteral("备注"), QStringLiteral("月结")}}));
    // 销售单价 on the goods record holds the price of the latest sale, as the second sale shows by
    // setting it to 10.
    Row goodsAfter1{{QStringLiteral("进货单价"), 8.0},  {QStringLiteral("进货数量"), 10.0},
                    {QStringLiteral("进货金额"), 80.0}, {QStringLiteral("销售单价"), 12.5},
                    {QStringLiteral("销售数量"), 3.0},  {QStringLiteral("销售金额"), 37.5},
                    {QStringLiteral("销售利润"), 13.5}, {QStringLiteral("库存数量"), 7.0},
                    {QStringLiteral("库存金额"), 56.0}};
    expectColumns(ts, kGoods, id, goodsAfter1);
    // The list shows the record updated in place.
    EXPECT_EQ(goods.text(QStringLiteral("库存数量")), QStringLiteral("7"));
    EXPECT_EQ(goods.text(QStringLiteral("销售利润")), QStringLiteral("13.5"));

    // The rest: 7 passes against the stock of 7.
    const sales::GoodsPanel panel = sales::goodsPanel(goods);
    EXPECT_EQ(panel.stock, QStringLiteral("7"));
    EXPECT_FALSE(sales::exceedsStock(QStringLiteral("7"), panel.stock));
    EXPECT_TRUE(sales::exceedsStock(QStringLiteral("8"), panel.stock));
    // Selling the remaining 7 at 10 adds 70: 10 sold in all for 107.5, nothing left in stock, and
    // profit 107.5 − (80 − 0) = 27.5.
    out = sell(id, typed(id, QStringLiteral("10"), QStringLiteral("7"), QStringLiteral("李四")));
    EXPECT_TRUE(out.stored);
    ASSERT_EQ(ts.count(kSales), 2);
    const qint64 sale2 = sold.bookmark();
    EXPECT_NE(sale2, sale1);
    expectColumns(ts, kSales, sale2,
                  {{QStringLiteral("销售单价"), 10.0},
                   {QStringLiteral("销售数量"), 7.0},
                   {QStringLiteral("销售金额"), 70.0},
                   {QStringLiteral("客户姓名"), QStringLiteral("李四")}});
    expectColumns(ts, kGoods, id,
                  {{QStringLiteral("进货单价"), 8.0},
                   {QStringLiteral("进货数量"), 10.0},
                   {QStringLiteral("进货金额"), 80.0},
                   {QStringLiteral("销售单价"), 10.0},
                   {QStringLiteral("销售数量"), 10.0},
                   {QStringLiteral("销售金额"), 107.5},
                   {QStringLiteral("销售利润"), 27.5},
                   {QStringLiteral("库存数量"), 0.0},
                   {QStringLiteral("库存金额"), 0.0}});
    // The first sale is as it was.
    expectColumns(ts, kSales, sale1, {{QStringLiteral("销售金额"), 37.5}});
    // The sale did not load 表3 to append to it: the dataset holds the new
    // sale alone.
    EXPECT_EQ(sold.statement(), store::Statement::emptyOf(kSales));
    ASSERT_EQ(sold.rowCount(), 1);
    EXPECT_EQ(sold.bookmarkAt(0), sale2);
}

// Sales at awkward prices keep the two relations of a goods record exact to
// the stored digits, and selling out leaves nothing in stock.
TEST_P(SaleRules, RunningTotalsKeepTheirRelationsToSoldOut) {
    // Each case buys at a price whose products are inexact in binary and sells the whole quantity
    // in parts: 3 + 2.5 + 0.5 + 4 = 10, 2.5 + 1.25 + 3.75 = 7.5, 0.1 + 0.2 = 0.3 and 3 + 6 + 7 + 1
    // = 17.
    struct Goods {
        const char* price;
        const char* quantity;
        std::vector<std::pair<const char*, const char*>> sales;  // price, quantity
    };
    const std::vector<Goods> cases{
        {"2.006", "10", {{"2.5", "3"}, {"3.1", "2.5"}, {"2.006", "0.5"}, {"1.99", "4"}}},
        {"3.333", "7.5", {{"4", "2.5"}, {"3.333", "1.25"}, {"0.01", "3.75"}}},
        {"0.1", "0.3", {{"0.2", "0.1"}, {"0.3", "0.2"}}},
        {"19.99", "17", {{"25", "3"}, {"25.5", "6"}, {"18", "7"}, {"1", "1"}}}};
    for (const Goods& g : cases) {
        // The price text also serves as the goods code, giving each case its own record.
        const qint64 id = insertGoods(ts, QString::fromUtf8(g.price), QString::fromUtf8(g.price),
                                      QString::fromUtf8(g.quantity));
        reload();
        // Bought quantity and cost are read back as stored, so the relations are checked against
        // the stored digits rather than the typed ones.
        const double bought = ts.cell(kGoods, id, QStringLiteral("进货数量")).toDouble();
        const double cost = ts.cell(kGoods, id, QStringLiteral("进货金额")).toDouble();
        for (const auto& [price, quantity] : g.sales) {
            ASSERT_TRUE(
                sell(id, typed(id, QString::fromUtf8(price), QString::fromUtf8(quantity))).stored)
                << g.price << ": " << price << " x " << quantity;
            const auto num = [&](const char* col) {
                return ts.cell(kGoods, id, QString::fromUtf8(col)).toDouble();
            };
            // Both sides of each check are long double sums rendered through NumberText::general,
            // so equality is of the stored digits, not of raw doubles.
            const auto general = [](long double v) { return store::NumberText::general(v); };
            // First relation: what is left in stock plus what was sold equals what was bought.
            EXPECT_EQ(general((long double)num("库存数量") + num("销售数量")), general(bought))
                << g.price << " after " << quantity;
            // Second relation: profit equals takings minus the cost of the goods that have left
            // stock, that is 进货金额 minus 库存金额.
            EXPECT_EQ(general(num("销售利润")),
                      general((long double)num("销售金额") - (cost - (long double)num("库存金额"))))
                << g.price << " after " << quantity;
        }
        // Sold out: nothing left, not a rounding residue.
        EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("库存数量")), QVariant(0.0)) << g.price;
        EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("库存金额")), QVariant(0.0)) << g.price;
        // The goods list text also shows a plain 0 after the last sale.
        EXPECT_EQ(goods.text(QStringLiteral("库存金额")), QStringLiteral("0")) << g.price;
    }
}

TEST_P(SaleRules, StockLeavesAtTheStoredPurchasePrice) {
    // The panel shows 2.01; stock and profit use 2.006.
    const qint64 id =
        insertGoods(ts, QStringLiteral("P"), QStringLiteral("2.006"), QStringLiteral("10"));
    reload();
    // 10 bought at 2.006 cost 20.06. Selling 4 at 3 takes 12 and leaves 6 worth 6 × 2.006 =
    // 12.036. The profit is 12 − (20.06 − 12.036) = 3.976.
    ASSERT_TRUE(sell(id, typed(id, QStringLiteral("3"), QStringLiteral("4"))).stored);
    expectColumns(ts, kGoods, id,
                  {{QStringLiteral("销售金额"), 12.0},
                   {QStringLiteral("销售利润"), 3.976},
                   {QStringLiteral("库存数量"), 6.0},
                   {QStringLiteral("库存金额"), 12.036}});
}

TEST_P(SaleRules, ConfirmationChecksTheStoredStock) {
    // 6.996 shows as 7: the key-release check lets 7 through, the store does not.
    const qint64 id = insertGoods(ts, QStringLiteral("S"), QStringLiteral("1"),
                                  QStringLiteral("10"), {{QStringLiteral("库存数量"), 6.996}});
    reload();
    goods.gotoBookmark(id);
    const sales::GoodsPanel panel = sales::goodsPanel(goods);
    ASSERT_EQ(panel.stock, QStringLiteral("7"));
    EXPECT_FALSE(sales::exceedsStock(QStringLiteral("7"), panel.stock));
    // The whole goods row is snapshotted so each refusal can be shown to write nothing.
    const Row before = fileRow(ts, kGoods, id);

    // 7 is what the panel shows, and 11 exceeds even the purchase. Both are refused without a sale
    // row or any change to the goods record.
    for (const char* quantity : {"7", "11"}) {
        const sales::Outcome out =
            sell(id, typed(id, QStringLiteral("5"), QString::fromUtf8(quantity)));
        EXPECT_FALSE(out.stored) << quantity;
        EXPECT_EQ(out.message, QStringLiteral("库存数量不足，请重新输入！"));
        EXPECT_EQ(ts.count(kSales), 0);
        EXPECT_EQ(fileRow(ts, kGoods, id), before);
    }
    // Exactly the stored stock passes.
    EXPECT_TRUE(sell(id, typed(id, QStringLiteral("5"), QStringLiteral("6.996"))).stored);
    expectColumns(ts, kGoods, id,
                  {{QStringLiteral("库存数量"), 0.0}, {QStringLiteral("销售数量"), 6.996}});
}

TEST_P(SaleRules, APriceOrQuantityThatIsNotANumberStoresNothing) {
    const qint64 id =
        insertGoods(ts, QStringLiteral("N"), QStringLiteral("8"), QStringLiteral("10"));
    // A pre-existing sale row shows that a failed sale neither adds a row nor drops the one
    // already listed.
    ts.insert(kSales, {{QStringLiteral("客户姓名"), QStringLiteral("老客户")}});
    reload();
    const Row before = fileRow(ts, kGoods, id);
    struct Case {
        const char* price;
        const char* quantity;
        const char* field;
        const char* text;
    };
    // Each case names the first figure that does not parse. With -1 and x the quantity is named,
    // so a text that is not a number is reported ahead of a negative price.
    for (const Case& c : {Case{"", "3", "销售单价", ""}, Case{"12.5", "", "销售数量", ""},
                          Case{"abc", "3", "销售单价", "abc"}, Case{"12.5", "3x", "销售数量", "3x"},
                          Case{"-1", "x", "销售数量", "x"}}) {
        // These failures throw store::Error instead of returning an Outcome. The message joins a
        // Chinese line naming the field and text with the underlying conversion error.
        try {
            sell(id, typed(id, QString::fromUtf8(c.price), QString::fromUtf8(c.quantity)));
            ADD_FAILURE() << c.price << " x " << c.quantity << " was sold";
        } catch (const store::Error& e) {
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.field) + "“" + text +
                                       "”不是有效的数字。\n'" + text +
                                       "' is not a valid floating point value");
        }
        EXPECT_EQ(ts.count(kSales), 1);
        EXPECT_EQ(sold.rowCount(), 1);
        EXPECT_EQ(fileRow(ts, kGoods, id), before);
        // The list still shows the original stock of 10, so no partial update reached it.
        EXPECT_EQ(goods.text(QStringLiteral("库存数量")), QStringLiteral("10"));
    }
}

// A pasted "-5" would put goods back into stock and raise the profit; a
// figure beyond a double would leave INF in the totals for good.
TEST_P(SaleRules, NegativeAndUnstorableFiguresAreRefusedByName) {
    const qint64 id =
        insertGoods(ts, QStringLiteral("N"), QStringLiteral("8"), QStringLiteral("10"));
    reload();
    const Row before = fileRow(ts, kGoods, id);
    // Unlike unparseable texts, these figures parse, so sell returns a refusal Outcome naming the
    // field and the reason instead of throwing.
    struct Case {
        QString price, quantity;
        const char* message;
    };
    // 309 nines exceed a double, and the message quotes only a cut prefix of such a long text,
    // followed by an ellipsis. In 1e308 × 2 both sides parse but the amount overflows. 1e999
    // overflows on reading, and 1e-400 is too small to hold.
    const Case cases[] = {
        {"-5", "2", "销售单价“-5”不能是负数，请重新输入！"},
        {"5", "-5", "销售数量“-5”不能是负数，请重新输入！"},
        {QString(309, u'9'), "1",
         "销售单价“9999999999999999999999999999999999999…”太大，无法保存，请重新输入！"},
        {"1e308", "2", "销售金额超出了能够保存的范围，没有保存，请检查单价和数量！"},
        {"12", "1e999", "销售数量“1e999”太大，无法保存，请重新输入！"},
        {"12", "1e-400", "销售数量“1e-400”太小，无法保存，请重新输入！"},
        {"1e-400", "1", "销售单价“1e-400”太小，无法保存，请重新输入！"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE labels every failure in the loop with its expected message.
        SCOPED_TRACE(c.message);
        const sales::Outcome out = sell(id, typed(id, c.price, c.quantity));
        EXPECT_FALSE(out.stored);
        EXPECT_EQ(out.message, QString::fromUtf8(c.message));
        EXPECT_EQ(ts.count(kSales), 0);
        EXPECT_EQ(fileRow(ts, kGoods, id), before);
    }
    // Zero is a sale like any other.
    EXPECT_TRUE(sell(id, typed(id, QStringLiteral("0"), QStringLiteral("0"))).stored);

    // Running totals that would overflow are refused too.
    ts.exec(QStringLiteral("UPDATE 表1 SET 销售金额 = 1.7e308"));
    reload();
    // 1.7e308 plus 2e307 is 1.9e308, past the largest double of about 1.8e308. The running total
    // would overflow although the sale amount alone fits.
    const sales::Outcome out = sell(id, typed(id, QStringLiteral("1e307"), QStringLiteral("2")));
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message,
              QStringLiteral("销售金额超出了能够保存的范围，没有保存，请检查单价和数量！"));
    // The one row is the zero sale stored above.
    EXPECT_EQ(ts.count(kSales), 1);
}

// Two copies of the program sell from the same goods record, each from the
// row as it loaded it. Every sale counts against what is stored.
TEST_P(SaleRules, TwoConnectionsSellFromTheStoredGoodsRecord) {
    const qint64 id =
        insertGoods(ts, QStringLiteral("T"), QStringLiteral("2"), QStringLiteral("10"));
    reload();
    // A second connection with its own goods and sales lists stands in for another copy of the
    // program.
    store::Connection otherConn;
    store::Dataset otherGoods{otherConn, store::Statement::table(kGoods)};
    store::Dataset otherSold{otherConn, store::Statement::table(kSales)};
    otherGoods.open();
    otherSold.open();
    ASSERT_TRUE(otherGoods.gotoBookmark(id));

    // Both loaded stock 10; one sells 3, the other 4.
    const sales::SaleTexts three = typed(id, QStringLiteral("5"), QStringLiteral("3"));
    const sales::SaleTexts four = typed(id, QStringLiteral("5"), QStringLiteral("4"));
    // Each sale counts against the stored row, not the loaded stock of 10. After 3 + 4 sold at 5
    // each, takings are 35, the 3 left are worth 3 × 2 = 6, and profit is 35 − (20 − 6) = 21.
    ASSERT_TRUE(sell(id, three).stored);
    ASSERT_TRUE(sales::sell(otherGoods, id, otherSold, four, QTime(10, 31)).stored);
    EXPECT_EQ(ts.count(kSales), 2);
    expectColumns(ts, kGoods, id,
                  {{QStringLiteral("销售数量"), 7.0},
                   {QStringLiteral("销售金额"), 35.0},
                   {QStringLiteral("销售利润"), 21.0},
                   {QStringLiteral("库存数量"), 3.0},
                   {QStringLiteral("库存金额"), 6.0}});
    // The seller's own list shows the record as stored.
    EXPECT_EQ(otherGoods.text(QStringLiteral("库存数量")), QStringLiteral("3"));

    // Both now try to sell the last 3: the second finds the stock gone.
    ASSERT_TRUE(sell(id, typed(id, QStringLiteral("5"), QStringLiteral("3"))).stored);
    // three was typed when the stock was 10; the stored stock is now 0, so this seller is refused.
    const sales::Outcome second = sales::sell(otherGoods, id, otherSold, three, QTime(10, 32));
    EXPECT_FALSE(second.stored);
    EXPECT_EQ(second.message, QStringLiteral("库存数量不足，请重新输入！"));
    EXPECT_EQ(ts.count(kSales), 3);
    expectColumns(ts, kGoods, id,
                  {{QStringLiteral("销售数量"), 10.0},
                   {QStringLiteral("库存数量"), 0.0},
                   {QStringLiteral("库存金额"), 0.0}});

    // A goods record the other copy deleted is no longer sold from.
    otherGoods.gotoBookmark(id);
    // The first connection's list still has the row loaded. Its sale is refused because the stored
    // record is gone, even for a quantity of 0.
    otherGoods.deleteCurrent();
    const sales::Outcome gone = sell(id, typed(id, QStringLiteral("5"), QStringLiteral("0")));
    EXPECT_FALSE(gone.stored);
    EXPECT_EQ(gone.message, QStringLiteral("当前销售商品信息为空!"));
    EXPECT_EQ(ts.count(kSales), 3);
}

TEST_P(SaleRules, ASaleWhoseGoodsUpdateFailsLeavesNothingBehind) {
    const qint64 id =
        insertGoods(ts, QStringLiteral("D"), QStringLiteral("8"), QStringLiteral("10"));
    // An earlier sale row must come through every failure below untouched.
    const qint64 earlier =
        ts.insert(kSales, {{QStringLiteral("客户姓名"), QStringLiteral("老客户")},
                           {QStringLiteral("销售金额"), 5.0}});
    reload();
    const sales::SaleTexts s = typed(id, QStringLiteral("12.5"), QStringLiteral("3"));

    // Another window deletes the goods record before 确定: found under the
    // write lock, before anything is written.
    {
        // The other connection is scoped, so it is gone before the sale is attempted.
        store::Connection other;
        store::Dataset list(other, store::Statement::table(kGoods));
        list.open();
        ASSERT_TRUE(list.gotoBookmark(id));
        list.deleteCurrent();
    }
    ASSERT_EQ(ts.count(kGoods), 0);
    // The missing record is found before any write, so no sale row appears and no transaction is
    // left open on conn.
    const sales::Outcome out = sell(id, s);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("当前销售商品信息为空!"));
    EXPECT_EQ(ts.count(kSales), 1);
    EXPECT_FALSE(conn.inTransaction());

    // The ledger refuses the sale record after the goods record is written:
    // the goods record is undone with it, in the ledger and in the list.
    const qint64 refused =
        insertGoods(ts, QStringLiteral("R"), QStringLiteral("8"), QStringLiteral("10"));
    // A trigger makes the ledger reject any insert into 表3, written in PL/pgSQL on the server and
    // in the data file's own trigger syntax otherwise.
    if (ts.ledger() == Ledger::Server)
        ts.exec(QStringLiteral(
            "CREATE OR REPLACE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN RAISE EXCEPTION 'refused'; END$$; "
            "CREATE TRIGGER refuse BEFORE INSERT ON 表3 FOR EACH ROW EXECUTE FUNCTION refuse()"));
    else
        ts.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 表3 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    reload();
    // The rejection reaches the caller as a thrown store::Error, not as a refusal Outcome.
    EXPECT_THROW(sell(refused, typed(refused, QStringLiteral("12.5"), QStringLiteral("3"))),
                 store::Error);
    EXPECT_EQ(ts.count(kSales), 1);
    EXPECT_EQ(ts.cell(kSales, earlier, QStringLiteral("客户姓名")),
              QVariant(QStringLiteral("老客户")));
    // Stock 10 and sold 0 are the values insertGoods left, so the goods write was rolled back.
    expectColumns(ts, kGoods, refused,
                  {{QStringLiteral("库存数量"), 10.0}, {QStringLiteral("销售数量"), 0.0}});
    // The undone sale left no row in the snapshot either.
    EXPECT_EQ(sold.rowCount(), 0);
    EXPECT_FALSE(conn.inTransaction());
    // The goods snapshot is as it was too.
    ASSERT_TRUE(goods.gotoBookmark(refused));
    EXPECT_EQ(goods.text(QStringLiteral("库存数量")), QStringLiteral("10"));
    EXPECT_EQ(goods.text(QStringLiteral("销售数量")), QStringLiteral("0"));
    // The goods list is back in Browse, not left in an editing state by the undone write.
    EXPECT_EQ(goods.state(), store::Dataset::State::Browse);
    // The trigger is dropped in each ledger's syntax so the next sale can be stored.
    ts.exec(ts.ledger() == Ledger::Server ? QStringLiteral("DROP TRIGGER refuse ON 表3")
                                          : QStringLiteral("DROP TRIGGER refuse"));

    // And the next sale goes through normally.
    const qint64 other =
        insertGoods(ts, QStringLiteral("E"), QStringLiteral("1"), QStringLiteral("5"));
    reload();
    // A full sale succeeding afterwards shows the failed one left nothing in its way.
    EXPECT_TRUE(sell(other, typed(other, QStringLiteral("2"), QStringLiteral("5"))).stored);
    EXPECT_EQ(ts.count(kSales), 2);
}

TEST_P(SaleRules, ASaleOfAGoodsRecordNoLongerListedIsRefused) {
    const qint64 id =
        insertGoods(ts, QStringLiteral("G"), QStringLiteral("8"), QStringLiteral("10"));
    reload();
    const sales::SaleTexts s = typed(id, QStringLiteral("12.5"), QStringLiteral("3"));
    goods.gotoBookmark(id);
    goods.deleteCurrent();  // the grid's own delete

    // The texts were typed before the delete; sell looks the record up again by id and refuses
    // with the empty-goods message.
    const sales::Outcome out = sell(id, s);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("当前销售商品信息为空!"));
    EXPECT_EQ(ts.count(kSales), 0);
}

TEST_P(SaleRules, SaleGoesToThePanelsRecordAndLeavesTheListWhereItIs) {
    const qint64 a =
        insertGoods(ts, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("10"));
    const qint64 b =
        insertGoods(ts, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("10"));
    reload();
    const sales::SaleTexts s = typed(a, QStringLiteral("2"), QStringLiteral("4"));
    const Row bBefore = fileRow(ts, kGoods, b);
    // The list cursor moves to b after typing from a, so the sale must follow the id argument, not
    // the cursor.
    goods.gotoBookmark(b);

    ASSERT_TRUE(sell(a, s).stored);
    expectColumns(ts, kGoods, a,
                  {{QStringLiteral("库存数量"), 6.0}, {QStringLiteral("销售金额"), 8.0}});
    EXPECT_EQ(fileRow(ts, kGoods, b), bBefore);
    // The list cursor stays on b after the sale.
    EXPECT_EQ(goods.bookmark(), b);
    expectColumns(ts, kSales, sold.bookmark(), {{QStringLiteral("商品编码"), QStringLiteral("A")}});
}

TEST_P(SaleRules, StoresPriceTimesQuantityWhateverTheAmountField) {
    const qint64 id =
        insertGoods(ts, QStringLiteral("Q"), QStringLiteral("1"), QStringLiteral("10"));
    reload();
    // 12.50 and 3.0 as typed: the record keeps the numbers.
    ASSERT_TRUE(sell(id, typed(id, QStringLiteral("12.50"), QStringLiteral("3.0"))).stored);
    expectColumns(ts, kSales, sold.bookmark(),
                  {{QStringLiteral("销售单价"), 12.5},
                   {QStringLiteral("销售数量"), 3.0},
                   {QStringLiteral("销售金额"), 37.5}});
    // The defaults sell nothing and leave the totals as they are.
    ASSERT_TRUE(sell(id, typed(id, QStringLiteral("0"), QStringLiteral("0"))).stored);
    expectColumns(ts, kSales, sold.bookmark(), {{QStringLiteral("销售金额"), 0.0}});
    // The zero sale sets the goods 销售单价 to 0 as the latest price, while quantity sold, takings and
    // stock stay as after the first sale.
    expectColumns(ts, kGoods, id,
                  {{QStringLiteral("销售单价"), 0.0},
                   {QStringLiteral("销售数量"), 3.0},
                   {QStringLiteral("销售金额"), 37.5},
                   {QStringLiteral("库存数量"), 7.0}});
}

TEST_P(SaleRules, LongGoodsTextsAreCutToTheSaleColumn) {
    const QString longName = QString(60, QChar(u'笔'));
    const qint64 id = insertGoods(ts, QStringLiteral("L"), QStringLiteral("1"),
                                  QStringLiteral("10"), {{QStringLiteral("商品名称"), longName}});
    reload();
    const sales::SaleTexts s = typed(id, QStringLiteral("2"), QStringLiteral("1"));
    ASSERT_EQ(s.name, longName);
    ASSERT_TRUE(sell(id, s).stored);
    // The sale row keeps the first 50 characters of the name; the goods record keeps all 60.
    EXPECT_EQ(ts.cell(kSales, sold.bookmark(), QStringLiteral("商品名称")),
              QVariant(longName.left(50)));
    EXPECT_EQ(ts.cell(kGoods, id, QStringLiteral("商品名称")), QVariant(longName));
}

TEST_P(SaleRules, SaleDateCarriesTheTimeOfConfirmation) {
    const qint64 id =
        insertGoods(ts, QStringLiteral("T"), QStringLiteral("1"), QStringLiteral("10"));
    reload();
    sales::SaleTexts s = typed(id, QStringLiteral("2"), QStringLiteral("1"));
    s.date = QDate(2013, 7, 23);
    const QTime before = QTime::currentTime();
    // Without a time argument, sell takes the clock at confirmation, so the stored time is
    // bracketed by readings taken before and after.
    ASSERT_TRUE(sales::sell(goods, id, sold, s).stored);
    const QTime after = QTime::currentTime();
    const QString stored = ts.cell(kSales, sold.bookmark(), QStringLiteral("销售日期")).toString();
    ASSERT_TRUE(stored.startsWith(QStringLiteral("2013/7/23 "))) << stored.toStdString();
    // mid(10) skips the ten characters of "2013/7/23" and its space.
    const QTime time = QTime::fromString(stored.mid(10), QStringLiteral("H:mm:ss"));
    ASSERT_TRUE(time.isValid()) << stored.toStdString();
    if (after >= before) {  // not across midnight
        // before is cut to whole seconds because the stored time carries none.
        EXPECT_GE(time, QTime(before.hour(), before.minute(), before.second()));
        EXPECT_LE(time, after);
    }
}

// --- correcting a sale -----------------------------------------------------

class SaleCorrection : public SaleRules {
protected:
    // Stores two sales on one goods record before details opens, so the list holds both: 3.333 × 3
    // for 张三 (amount 9.999) and 4 × 1 for 李四.
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        goodsId = insertGoods(ts, QStringLiteral("C"), QStringLiteral("2"), QStringLiteral("10"));
        reload();
        ASSERT_TRUE(
            sell(goodsId, typed(goodsId, QStringLiteral("3.333"), QStringLiteral("3"))).stored);
        saleId = sold.bookmark();
        ASSERT_TRUE(sell(goodsId, typed(goodsId, QStringLiteral("4"), QStringLiteral("1"),
                                        QStringLiteral("李四")))
                        .stored);
        otherId = sold.bookmark();
        // The details window's own list.
        details.open();
    }

    // This list on the same connection plays the details window; correct receives it together with
    // the key of the sale to change.
    store::Dataset details{conn, store::Statement::table(kSales)};
    // Keys of the goods record and the two sales, set in SetUp.
    qint64 goodsId = 0, saleId = 0, otherId = 0;
};

INSTANTIATE_ON_BOTH_LEDGERS(SaleCorrection);

TEST_P(SaleCorrection, OnlyTheCustomerNameKeepsTheAmountAndTheGoods) {
    const Row saleBefore = fileRow(ts, kSales, saleId);
    const Row otherBefore = fileRow(ts, kSales, otherId);
    const Row goodsBefore = fileRow(ts, kGoods, goodsId);
    ASSERT_EQ(saleBefore[QStringLiteral("销售金额")], QVariant(9.999));

    // The panel was filled from the first sale; the user then moved on.
    details.gotoBookmark(otherId);
    sales::CustomerTexts texts{QStringLiteral(" 王五 "), QStringLiteral("999"),
                               QStringLiteral("别处"), QStringLiteral("改过")};
    // The flags follow the order of CustomerTexts: name, phone, address, remark. Only the name is
    // marked changed, so the other three texts are not stored.
    sales::CustomerFlags changed{true, false, false, false};
    const sales::Outcome out = sales::correct(details, saleId, texts, changed);
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("修改进货信息成功！"));

    Row expected = saleBefore;
    // The name is stored with its spaces.
    expected[QStringLiteral("客户姓名")] = QStringLiteral(" 王五 ");
    EXPECT_EQ(fileRow(ts, kSales, saleId), expected);  // 9.999 among them
    EXPECT_EQ(fileRow(ts, kSales, otherId), otherBefore);
    EXPECT_EQ(fileRow(ts, kGoods, goodsId), goodsBefore);
    // correct works on saleId while the details cursor stays on the other sale, which still shows
    // 李四.
    EXPECT_EQ(details.bookmark(), otherId);
    EXPECT_EQ(details.text(QStringLiteral("客户姓名")), QStringLiteral("李四"));
}

TEST_P(SaleCorrection, FlaggedFieldsAreStoredUntrimmedAndCut) {
    // One space and 59 characters make 60; the stored address keeps the first 50, leading space
    // included.
    const QString longAddress = QStringLiteral(" ") + QString(59, QChar(u'路'));
    sales::CustomerTexts texts{QStringLiteral("x"), QStringLiteral(" 0571 "), longAddress,
                               QString()};
    // The name is unflagged, so 张三 stays although x was typed; the empty remark is stored as
    // empty.
    sales::CustomerFlags changed{false, true, true, true};
    ASSERT_TRUE(sales::correct(details, saleId, texts, changed).stored);
    expectColumns(ts, kSales, saleId,
                  {{QStringLiteral("客户姓名"), QStringLiteral("张三")},
                   {QStringLiteral("联系电话"), QStringLiteral(" 0571 ")},
                   {QStringLiteral("详细地址"), longAddress.left(50)},
                   {QStringLiteral("备注"), QString()},
                   {QStringLiteral("销售金额"), 9.999}});
}

// A sale stored before negative figures were refused, or with figures whose
// product a double cannot hold, is not rewritten with such an amount.
TEST_P(SaleCorrection, StoredFiguresThatCannotGiveAnAmountAreRefused) {
    const sales::CustomerFlags nameOnly{true, false, false, false};
    const sales::CustomerTexts texts{QStringLiteral("王五"), {}, {}, {}};
    struct Case {
        const char* set;
        const char* message;
    } cases[] = {
        {"销售数量 = -5",
         "这条销售记录的销售数量“-5”是负数，不能修改！请删除这条记录，再重新销售。"},
        {"销售单价 = -0.5",
         "这条销售记录的销售单价“-0.5”是负数，不能修改！请删除这条记录，再重新销售。"},
        {"销售单价 = 1e300, 销售数量 = 1e300",
         "销售金额超出了能够保存的范围，没有保存，请检查单价和数量！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // Each case first restores the sale to 3.333 × 3 and then applies its bad values, so the
        // cases do not build on one another. arg fills both %2 placeholders with the same key.
        ts.exec(QStringLiteral("UPDATE 表3 SET 销售单价 = 3.333, 销售数量 = 3 WHERE \"ID\" = %2; "
                               "UPDATE 表3 SET %1 WHERE \"ID\" = %2")
                    .arg(QString::fromUtf8(c.set))
                    .arg(saleId));
        // details is reopened so it loads the altered row before correct runs.
        details.close();
        details.open();
        const Row before = fileRow(ts, kSales, saleId);
        const sales::Outcome out = sales::correct(details, saleId, texts, nameOnly);
        // Even a name-only correction is refused, and the row is left as it was.
        EXPECT_FALSE(out.stored);
        EXPECT_EQ(out.message, QString::fromUtf8(c.message));
        EXPECT_EQ(fileRow(ts, kSales, saleId), before);
    }
}

// A search narrowed the details list after the panel was filled: the sale
// is corrected by its key all the same, and the list stays as it was.
TEST_P(SaleCorrection, ASaleTheListNoLongerShowsIsCorrectedByItsKey) {
    // The search leaves only 李四's sale in the list, so saleId is outside it.
    details.replaceStatement(
        store::Statement::containing(kSales, QStringLiteral("客户姓名"), QStringLiteral("李")));
    ASSERT_EQ(details.rowCount(), 1);
    const Row otherBefore = fileRow(ts, kSales, otherId);
    const sales::CustomerTexts texts{QStringLiteral("王五"), {}, {}, {}};
    const sales::CustomerFlags nameOnly{true, false, false, false};
    const sales::Outcome out = sales::correct(details, saleId, texts, nameOnly);
    EXPECT_TRUE(out.stored);
    EXPECT_EQ(ts.cell(kSales, saleId, QStringLiteral("客户姓名")),
              QVariant(QStringLiteral("王五")));
    // The amount stays 9.999 after the name change.
    EXPECT_EQ(ts.cell(kSales, saleId, QStringLiteral("销售金额")), QVariant(9.999));
    EXPECT_EQ(fileRow(ts, kSales, otherId), otherBefore);
    EXPECT_EQ(details.rowCount(), 1);
    EXPECT_EQ(details.bookmark(), otherId);

    // Once the sale is deleted outside the list, correcting it by key is refused with the
    // empty-sale message.
    ts.exec(QStringLiteral("DELETE FROM 表3 WHERE \"ID\" = %1").arg(saleId));
    const sales::Outcome refused = sales::correct(details, saleId, texts, nameOnly);
    EXPECT_FALSE(refused.stored);
    EXPECT_EQ(refused.message, QStringLiteral("当前修改销售信息为空！"));
}

TEST_P(SaleCorrection, ACorrectionOfAGoneSaleIsRefused) {
    const Row otherBefore = fileRow(ts, kSales, otherId);
    // Deleting through the details list removes saleId. The correction then finds no record, and
    // the other sale is untouched.
    details.gotoBookmark(saleId);
    details.deleteCurrent();
    const sales::CustomerFlags all{true, true, true, true};
    const sales::CustomerTexts texts{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                     QStringLiteral("d")};
    sales::Outcome out = sales::correct(details, saleId, texts, all);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("当前修改销售信息为空！"));
    EXPECT_EQ(fileRow(ts, kSales, otherId), otherBefore);

    // The second delete removes the remaining row, leaving both the list and the table empty.
    // Correcting otherId is then refused the same way.
    details.deleteCurrent();
    ASSERT_EQ(details.rowCount(), 0);
    out = sales::correct(details, otherId, texts, all);
    EXPECT_FALSE(out.stored);
    EXPECT_EQ(out.message, QStringLiteral("当前修改销售信息为空！"));
    EXPECT_EQ(ts.count(kSales), 0);
}

}  // namespace
