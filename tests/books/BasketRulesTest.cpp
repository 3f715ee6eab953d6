/*
 * Checks the counter basket against the selling panel's sale rule, on both ledgers through
 * INSTANTIATE_ON_BOTH_LEDGERS, with a server case skipped when no server can be used. The
 * BasketRules fixture holds a TempStore and a Connection to it. goods inserts a record whose
 * purchase and stock amounts are the decimal product of its texts. line turns a code into a basket
 * line through findCode and lineOf. store saves lines with one fixed date, time and customer, so
 * rows made by two paths can be compared column for column. BasketFigures needs no ledger and
 * covers the amount, total and change functions.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>
#include <functional>

#include "BasketRules.h"
#include "Connection.h"
#include "Dataset.h"
#include "Ledgers.h"
#include "NumberText.h"
#include "QtPrinters.h"
#include "SaleRules.h"
#include "Schema.h"
#include "StoreError.h"
#include "TempStore.h"

// The counter's basket: each line exactly a sale of the selling panel, the
// whole basket in one transaction, returns the reverse of a sale.
namespace {

namespace Col = store::Columns;
const QString kGoods = store::Tables::Goods;
const QString kSales = store::Tables::Sales;
using Row = QMap<QString, QVariant>;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Reads every column the table definition lists, cell by cell through TempStore, except those in
// leaveOut. Comparing these maps checks whole records, so a column added to the definition is
// compared with no change to the tests.
Row rowOf(const TempStore& ts, const QString& table, qint64 id, const QStringList& leaveOut = {}) {
    Row row;
    for (const store::ColumnDef& c : store::tableDef(table)->columns)
        if (!leaveOut.contains(c.name)) row[c.name] = ts.cell(table, id, c.name);
    return row;
}

// The keys of 表3 in key order.
QList<qint64> saleKeys(store::Connection& c) {
    store::Dataset ds(c, store::Statement::table(kSales));
    ds.open();
    QList<qint64> out;
    for (int r = 0; r < ds.rowCount(); ++r) out << ds.bookmarkAt(r);
    return out;
}

// Figures stay as text so that NumberText works on the exact decimals; doubles cannot hold values
// such as 0.1 or 2.006 exactly.
struct Figures {
    const char* purchasePrice;
    const char* purchased;
    const char* price;
    const char* quantity;
};
// Prices and quantities whose products and sums need the number rules.
const Figures kFive[] = {{"8", "10", "12.5", "3"},
                         {"2.006", "10", "2.5", "10"},
                         {"0.1", "7.5", "0.3", "2.5"},
                         {"19.99", "3", "25", "1"},
                         {"3.333", "9", "4.444", "3.3"}};

class BasketRules : public ::testing::TestWithParam<Ledger> {
protected:
    // Skips the case when the parameter's ledger has no usable server, then points conn at the
    // store ts created.
    void SetUp() override {
        SKIP_WITHOUT_SERVER(GetParam());
        conn.setConnectionString(ts.connectionString());
    }

    // The amount is the NumberText product of the texts, e.g. "2.006" × "10" → 20.06. It serves as
    // both purchase and stock amount because nothing has been sold yet. Returns the new record's
    // key.
    qint64 goods(const QString& code, const char* price, const char* quantity) {
        const QString p = QString::fromUtf8(price), q = QString::fromUtf8(quantity);
        const double amount = store::NumberText::product(p, q).toDouble();
        return ts.insertGoods(code, u8("商品") + code, p.toDouble(), q.toDouble(),
                              {{Col::PurchaseAmount, amount}, {Col::StockAmount, amount}});
    }

    // Looks the code up in the given direction, copies the found record into a line, then replaces
    // its price and quantity with the case's texts. It uses EXPECT rather than ASSERT because
    // gtest's ASSERT only works in functions that return void.
    basket::Line line(const QString& code, const char* price, const char* quantity,
                      basket::Direction d = basket::Direction::Sale) {
        const basket::Found f = basket::findCode(conn, code, d);
        EXPECT_TRUE(f.goods) << code.toStdString();
        basket::Line l = basket::lineOf(*f.goods);
        l.price = QString::fromUtf8(price);
        l.quantity = QString::fromUtf8(quantity);
        return l;
    }

    // Every basket gets the same date, time and customer as the panel sales in the first test, so
    // their rows can match exactly.
    basket::Outcome store(const QList<basket::Line>& lines,
                          basket::Direction d = basket::Direction::Sale) {
        return basket::store(conn, lines, d, customer, QDate(2024, 5, 17), QTime(10, 30, 5));
    }

    TempStore ts{usableLedger(GetParam())};
    store::Connection conn;
    basket::Customer customer{u8("张三"), QStringLiteral("123"), u8("西湖路1号")};
};

INSTANTIATE_ON_BOTH_LEDGERS(BasketRules);

}  // namespace

// Five goods sold as one basket, five twins of them through the selling
// panel's rule: every figure of the goods records and the sale rows agree.
TEST_P(BasketRules, AFiveLineBasketLeavesWhatFivePanelSalesLeave) {
    QList<qint64> counter, panel;
    for (int i = 0; i < 5; ++i) {
        counter << goods(QStringLiteral("A%1").arg(i + 1), kFive[i].purchasePrice,
                         kFive[i].purchased);
        panel << goods(QStringLiteral("B%1").arg(i + 1), kFive[i].purchasePrice,
                       kFive[i].purchased);
    }
    QList<basket::Line> lines;
    for (int i = 0; i < 5; ++i)
        lines << line(QStringLiteral("A%1").arg(i + 1), kFive[i].price, kFive[i].quantity);
    const basket::Outcome out = store(lines);
    ASSERT_TRUE(out.stored) << out.message.toStdString();
    EXPECT_EQ(out.message, basket::kSold);

    // The panel side works the way the selling panel does: move the goods list to the twin, read
    // its panel, fill SaleTexts from it, then sell into a dataset opened empty over the sales
    // table.
    store::Dataset list(conn, store::Statement::table(kGoods));
    store::Dataset sold(conn, store::Statement::emptyOf(kSales));
    list.open();
    sold.open();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(list.gotoBookmark(panel[i]));
        const sales::GoodsPanel p = sales::goodsPanel(list);
        sales::SaleTexts s;
        s.date = QDate(2024, 5, 17);
        s.code = p.code;
        s.name = p.name;
        s.price = QString::fromUtf8(kFive[i].price);
        s.quantity = QString::fromUtf8(kFive[i].quantity);
        s.customer = customer.name;
        s.phone = customer.phone;
        s.address = customer.address;
        ASSERT_TRUE(sales::sell(list, panel[i], sold, s, QTime(10, 30, 5)).stored);
    }

    // Id, code and name differ between twins by construction (A1 against B1, 商品A1 against 商品B1).
    // Every other column must be equal.
    const QStringList names{Col::Id, Col::Code, Col::Name};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rowOf(ts, kGoods, counter[i], names), rowOf(ts, kGoods, panel[i], names))
            << "goods " << i;
    // The basket was stored before the panel sales, so in key order keys[0..4] are the basket's
    // rows and keys[5..9] the panel's, with keys[i] and keys[5 + i] twins.
    const QList<qint64> keys = saleKeys(conn);
    ASSERT_EQ(keys.size(), 10);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rowOf(ts, kSales, keys[i], names), rowOf(ts, kSales, keys[5 + i], names))
            << "sale " << i;
        EXPECT_EQ(ts.cell(kSales, keys[i], Col::Code), QStringLiteral("A%1").arg(i + 1))
            << "the sale rows are in basket order";
    }
}

// A failure on the fourth line, whatever it is, leaves the ledger as it
// was and names that line.
TEST_P(BasketRules, AFailureOnLineFourStoresNothingAndNamesTheLine) {
    // Two ways for the engine to fail part way. One trigger refuses the row for code E4, with a
    // disk-full error on the server and ABORT on the local engine. The other, on the server only,
    // ends its own backend on L4, so the connection drops in the middle of the transaction.
    const bool server = GetParam() == Ledger::Server;
    // A failure of the engine when line four's sale row is written.
    const QString failingRow =
        server ? QStringLiteral(
                     "CREATE OR REPLACE FUNCTION refuse_e4() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                     "IF NEW.\"商品编码\" = 'E4' THEN RAISE EXCEPTION 'could not extend file' "
                     "USING ERRCODE = 'disk_full'; END IF; RETURN NEW; END $$; "
                     "CREATE TRIGGER refuse_e4 BEFORE INSERT ON \"表3\" FOR EACH ROW EXECUTE "
                     "FUNCTION refuse_e4()")
               : QStringLiteral(
                     "CREATE TRIGGER refuse_e4 BEFORE INSERT ON 表3 WHEN "
                     "NEW.商品编码 = 'E4' BEGIN SELECT RAISE(ABORT, 'database or disk "
                     "is full'); END");
    // The server lost while line four is written.
    const QString lostServer = QStringLiteral(
        "CREATE OR REPLACE FUNCTION lose_l4() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
        "NEW.\"商品编码\" = 'L4' THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; "
        "RETURN NEW; END $$; CREATE TRIGGER lose_l4 BEFORE INSERT ON \"表3\" FOR EACH ROW "
        "EXECUTE FUNCTION lose_l4()");

    // thrown tells which path reports the failure, a refused Outcome or a LineError. says is what
    // the message must contain. It is empty for the engine cases, where contains("") holds for any
    // text, so only the line prefix is checked there.
    struct Case {
        const char* what;
        QString prefix;        // of the case's goods codes
        const char* quantity;  // of line four
        QString setUp;
        QString says;
        bool thrown;
    };
    // Line four's goods were bought 3 (kFive[3]), so 3.5 is short. "3x" is no number. The engine
    // cases ask for 1, which the stock allows.
    QList<Case> cases{
        {"stock short", QStringLiteral("S"), "3.5", {}, sales::kStockShort, false},
        {"not a number", QStringLiteral("N"), "3x", {}, u8("不是有效的数字"), true},
        {"engine failure", QStringLiteral("E"), "1", failingRow, {}, true},
    };
    if (server) cases.append({"lost server", QStringLiteral("L"), "1", lostServer, {}, true});
    // All cases share one store. Each case uses its own code prefix, so earlier records are never
    // looked up, and the triggers left installed only fire on their own fourth code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<qint64> keys;
        for (int i = 0; i < 5; ++i)
            keys << goods(c.prefix + QString::number(i + 1), kFive[i].purchasePrice,
                          kFive[i].purchased);
        QList<Row> before;
        for (qint64 k : keys) before << rowOf(ts, kGoods, k);
        if (!c.setUp.isEmpty()) ts.exec(c.setUp);
        QList<basket::Line> lines;
        for (int i = 0; i < 5; ++i)
            lines << line(c.prefix + QString::number(i + 1), kFive[i].price,
                          i == 3 ? c.quantity : kFive[i].quantity);
        QString message;
        int failedLine = -1;
        try {
            const basket::Outcome out = store(lines);
            EXPECT_FALSE(c.thrown) << out.message.toStdString();
            EXPECT_FALSE(out.stored);
            message = out.message;
            failedLine = out.line;
        } catch (const basket::LineError& e) {
            EXPECT_TRUE(c.thrown) << e.message().toStdString();
            message = e.message();
            failedLine = e.line();
        }
        // line is zero-based (3), while the message counts from 1 and names code and name, e.g.
        // "第4行（S4 商品S4）：" for the stock case.
        EXPECT_EQ(failedLine, 3);
        const QString four = c.prefix + QStringLiteral("4");
        EXPECT_TRUE(message.startsWith(u8("第4行（%1 商品%1）：").arg(four)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        // There is no sale row in the whole store, so none of the three lines that passed before
        // each failure was kept.
        EXPECT_EQ(ts.count(kSales), 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(rowOf(ts, kGoods, keys[i]), before[i]) << i;
    }
    // The till goes on after a lost server: the same basket, put right, is
    // stored whole.
    QList<basket::Line> lines;
    // S1–S5 are untouched because the stock-short basket was refused, and this time line four asks
    // for 1 of its 3. On the server this runs on the same conn just after the lost-server case.
    // Exactly five rows shows that no failed basket left any.
    for (int i = 0; i < 5; ++i)
        lines << line(QStringLiteral("S%1").arg(i + 1), kFive[i].price, kFive[i].quantity);
    const basket::Outcome retry = store(lines);
    EXPECT_TRUE(retry.stored) << retry.message.toStdString();
    EXPECT_EQ(ts.count(kSales), 5);
}

// A return takes a sale back: a negative sale row marked 退货, the goods
// record's sales figures down and its stock up again at its purchase price.
// More than was sold of the record is refused.
TEST_P(BasketRules, ReturnsTakeASaleBackAndStockStaysTrue) {
    // pen: 10 bought at 2.006 (amount 20.06). ink: 5 bought at 8. The sale takes 4 pens at 3.5 and
    // 3 ink at 12.5.
    const qint64 pen = goods(QStringLiteral("P1"), "2.006", "10");
    const qint64 ink = goods(QStringLiteral("P2"), "8", "5");
    ASSERT_TRUE(
        store({line(QStringLiteral("P1"), "3.5", "4"), line(QStringLiteral("P2"), "12.5", "3")})
            .stored);
    const Row afterSale = rowOf(ts, kGoods, pen);

    const basket::Outcome back =
        store({line(QStringLiteral("P1"), "3.5", "3", basket::Direction::Return)},
              basket::Direction::Return);
    ASSERT_TRUE(back.stored) << back.message.toStdString();
    EXPECT_EQ(back.message, basket::kReturned);
    // Returning 3 pens writes one row of −3 and −10.5 at the positive price 3.5.
    // saleKeys(...).last() is that row because it has the highest key.
    const qint64 returned = saleKeys(conn).last();
    EXPECT_EQ(ts.cell(kSales, returned, Col::SaleQuantity).toDouble(), -3);
    EXPECT_EQ(ts.cell(kSales, returned, Col::SaleAmount).toDouble(), -10.5);
    EXPECT_EQ(ts.cell(kSales, returned, Col::SalePrice).toDouble(), 3.5);
    EXPECT_EQ(ts.cell(kSales, returned, Col::Remark).toString(), u8("退货"));

    const auto cell = [&](qint64 id, const QString& column) {
        return ts.cell(kGoods, id, column).toDouble();
    };
    // The pen after the return: sold 4 − 3 = 1, stock 10 − 4 + 3 = 9, sale amount 14 − 10.5 = 3.5,
    // stock amount 9 × 2.006 = 18.054, and profit 3.5 − 2.006 on the one pen still sold.
    EXPECT_EQ(cell(pen, Col::SaleQuantity), 1);
    EXPECT_EQ(cell(pen, Col::Stock), 9);
    EXPECT_EQ(cell(pen, Col::Stock) + cell(pen, Col::SaleQuantity),
              cell(pen, Col::PurchaseQuantity));
    EXPECT_DOUBLE_EQ(cell(pen, Col::SaleAmount), 3.5);
    // Stock comes back at the price it left at.
    EXPECT_DOUBLE_EQ(cell(pen, Col::StockAmount), 9 * 2.006);
    EXPECT_DOUBLE_EQ(cell(pen, Col::Profit), 3.5 - 2.006);
    EXPECT_EQ(ts.cell(kGoods, pen, Col::SalePrice), afterSale[Col::SalePrice])
        << "a return is no sale price";

    // Returning everything that was sold ends where the record began.
    ASSERT_TRUE(store({line(QStringLiteral("P1"), "3.5", "1", basket::Direction::Return)},
                      basket::Direction::Return)
                    .stored);
    // Plain EXPECT_EQ on 20.06 requires the stock amount to come back exactly, not merely close.
    EXPECT_EQ(cell(pen, Col::SaleQuantity), 0);
    EXPECT_EQ(cell(pen, Col::SaleAmount), 0);
    EXPECT_EQ(cell(pen, Col::Profit), 0);
    EXPECT_EQ(cell(pen, Col::Stock), 10);
    EXPECT_EQ(cell(pen, Col::StockAmount), 20.06);

    // Over-return: P2 sold 3.
    const Row inkBefore = rowOf(ts, kGoods, ink);
    const int salesBefore = ts.count(kSales);
    basket::Line tooMany = line(QStringLiteral("P2"), "12.5", "3.5", basket::Direction::Return);
    const basket::Outcome refused = store({tooMany}, basket::Direction::Return);
    EXPECT_FALSE(refused.stored);
    EXPECT_EQ(refused.message, u8("第1行（P2 商品P2）：") + sales::kOverReturn);
    EXPECT_EQ(rowOf(ts, kGoods, ink), inkBefore);
    EXPECT_EQ(ts.count(kSales), salesBefore);
    // Nothing sold at all: the code is used up for returns.
    EXPECT_TRUE(basket::findCode(conn, QStringLiteral("P1"), basket::Direction::Return).usedUp);
}

// A scanned code: the exact code only, by its index; of several records
// the oldest with stock beyond what the basket holds.
TEST_P(BasketRules, ACodeFindsTheOldestRecordWithStockLeft) {
    // C1 exists twice (old: 2 at 5, newer: 3 at 6). C10 is there to catch prefix matching, and C2
    // has no stock. The UPDATE gives only the newer C1 a sale price.
    const qint64 old = goods(QStringLiteral("C1"), "5", "2");
    goods(QStringLiteral("C10"), "5", "9");
    const qint64 newer = goods(QStringLiteral("C1"), "6", "3");
    const qint64 empty = goods(QStringLiteral("C2"), "5", "0");
    ts.exec(QStringLiteral("UPDATE 表1 SET 销售单价 = 7.5 WHERE 商品编码 = 'C1' AND 进货单价 = 6"));

    basket::prepareLookup(conn);
    // taken maps record keys to quantities already in the basket. A record counts as having stock
    // left only beyond that amount.
    const auto found = [&](const QString& code, QHash<qint64, long double> taken = {}) {
        return basket::findCode(conn, code, basket::Direction::Sale, taken);
    };
    basket::Found f = found(QStringLiteral("C1"));
    ASSERT_TRUE(f.goods);
    EXPECT_EQ(f.goods->key, old);
    EXPECT_FALSE(f.usedUp);
    EXPECT_EQ(f.goods->price, QStringLiteral("5")) << "never sold: its purchase price";
    // old holds 2 and the basket already has 2 of it, so the newer record is chosen, priced at its
    // sale price 7.5 rather than its purchase price 6.
    f = found(QStringLiteral("C1"), {{old, 2}});
    EXPECT_EQ(f.goods->key, newer) << "the oldest ran out in the basket";
    EXPECT_EQ(f.goods->price, QStringLiteral("7.5")) << "its latest sale price";
    // With both records taken in full the code is usedUp, and goods still points at the oldest
    // record. C2, with zero stock, is used up on its own.
    f = found(QStringLiteral("C1"), {{old, 2}, {newer, 3}});
    EXPECT_TRUE(f.usedUp);
    EXPECT_EQ(f.goods->key, old);
    f = found(QStringLiteral("C2"));
    EXPECT_TRUE(f.usedUp);
    EXPECT_EQ(f.goods->key, empty);
    EXPECT_FALSE(found(QStringLiteral("C")).goods) << "no containment for a code";
    EXPECT_FALSE(found(QStringLiteral("c1")).goods);

    // A name fragment lists the records containing it, a few at most.
    EXPECT_EQ(basket::findName(conn, u8("品C1")).size(), 3);
    EXPECT_EQ(basket::findName(conn, u8("商品"), 2).size(), 2);
}

// The basket's figures: amounts by the panel's product, the total settled,
// the change only for enough money received.
TEST(BasketFigures, TotalAndChange) {
    basket::Line a, b;
    a.price = QStringLiteral("0.1");
    a.quantity = QStringLiteral("3");
    b.price = QStringLiteral("2.006");
    b.quantity = QStringLiteral("10");
    // 0.1 × 3 gives the text 0.3, not the binary 0.30000000000000004. The total adds 0.3 and 20.06
    // to get 20.36.
    EXPECT_EQ(basket::lineAmount(a), QStringLiteral("0.3"));
    EXPECT_EQ(basket::total({a, b}), QStringLiteral("20.36"));
    // A line whose quantity is no number has no amount and is left out of the total, which drops
    // back to 0.3.
    b.quantity = QStringLiteral("1x");
    EXPECT_EQ(basket::lineAmount(b), std::nullopt);
    EXPECT_EQ(basket::total({a, b}), QStringLiteral("0.3"));
    // change is received minus total: 100 − 20.36 = 79.64, and "0" when the two are equal. Too
    // little money or a non-number gives no change at all.
    EXPECT_EQ(basket::change(QStringLiteral("100"), QStringLiteral("20.36")),
              QStringLiteral("79.64"));
    EXPECT_EQ(basket::change(QStringLiteral("20.36"), QStringLiteral("20.36")),
              QStringLiteral("0"));
    EXPECT_EQ(basket::change(QStringLiteral("20"), QStringLiteral("20.36")), std::nullopt);
    EXPECT_EQ(basket::change(QStringLiteral("abc"), QStringLiteral("1")), std::nullopt);
}
