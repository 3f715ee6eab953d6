#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>
#include <cmath>
#include <cstring>
#include <functional>

#include "Connection.h"
#include "Dataset.h"
#include "Engine.h"
#include "ExportStaging.h"
#include "Ledgers.h"
#include "NumberText.h"
#include "QtPrinters.h"
#include "Reopen.h"
#include "Schema.h"
#include "StoreError.h"
#include "TempStore.h"
#include "WorkbookReader.h"

namespace {

using staging::List;
using store::Statement;

const QString kGoods = QStringLiteral("表1");

struct Window {
    store::Connection conn;
    store::Dataset goods{conn, Statement::table(kGoods)};
    store::Dataset staged{conn};
    Window() { goods.open(); }
};

// Every row of a table as column -> value, straight from the file.
QList<QMap<QString, QVariant>> fileRows(const TempStore& ts, const QString& table) {
    QList<QMap<QString, QVariant>> rows;
    for (int id = 1; id <= ts.count(table); ++id) {
        QMap<QString, QVariant> row;
        for (const store::ColumnDef& c : store::tableDef(table)->columns)
            row[c.name] = ts.cell(table, id, c.name);
        rows << row;
    }
    return rows;
}

TEST(ExportStaging, CopiesEachListsColumnsAsText) {
    TempStore ts;
    ts.insertGoods(QStringLiteral("0012"), QStringLiteral("铅笔"), 12.5, 3,
                   {{QStringLiteral("进货金额"), 10.005},
                    {QStringLiteral("供货单位"), QStringLiteral("文具厂")},
                    {QStringLiteral("备注"), QVariant()}});
    // A null quantity, and a price needing more than 15 digits.
    ts.insertGoods(QStringLiteral("B"), QStringLiteral("橡皮"), 0.1 + 0.2, 0,
                   {{QStringLiteral("进货数量"), QVariant()}});

    for (List list : {List::Purchases, List::Sales}) {
        SCOPED_TRACE(staging::tableOf(list).toStdString());
        Window w;
        EXPECT_EQ(staging::refill(w.goods, list), 2);
        const QString table = staging::tableOf(list);
        ASSERT_EQ(ts.count(table), 2);
        QStringList expected;
        for (const store::ColumnDef& c : store::tableDef(table)->columns) expected << c.name;
        EXPECT_EQ(staging::columnsOf(list), expected);

        const auto rows = fileRows(ts, table);
        EXPECT_EQ(rows[0][QStringLiteral("商品编码")], QVariant(QStringLiteral("0012")));
        EXPECT_EQ(rows[0][QStringLiteral("进货单价")], QVariant(12.5));
        EXPECT_EQ(rows[0][QStringLiteral("进货金额")], QVariant(10.005));
        // A null text arrives as the empty text.
        EXPECT_EQ(rows[0][QStringLiteral("备注")], QVariant(QString()));
        // A null number stays null; a number passes through its 15-digit text.
        EXPECT_FALSE(rows[1][QStringLiteral("进货数量")].isValid());
        EXPECT_EQ(rows[1][QStringLiteral("进货单价")], QVariant(0.3));
        if (list == List::Purchases)
            EXPECT_EQ(rows[0][QStringLiteral("供货单位")], QVariant(QStringLiteral("文具厂")));
        else
            EXPECT_EQ(rows[0][QStringLiteral("库存数量")], QVariant(3.0));
    }
}

TEST(ExportStaging, ReplacesTheLastExportAndNeverHoldsPartOfOne) {
    TempStore ts;
    for (int i = 0; i < 3; ++i)
        ts.insertGoods(QStringLiteral("G%1").arg(i), QStringLiteral("n"), 1, 1);
    Window w;
    // The engine's deleting and caching as a connection has them.
    const auto settings = [](Window& window) {
        std::vector<double> values;
        for (const char* pragma : {"secure_delete", "cache_spill"}) {
            const auto query =
                window.goods.connection().engine().prepare(QStringLiteral("PRAGMA ") + pragma);
            values.push_back(query->step() ? query->number(0) : -1);
        }
        return values;
    };
    const std::vector<double> asOpened = settings(w);
    staging::refill(w.goods, List::Purchases);
    staging::refill(w.goods, List::Purchases);
    EXPECT_EQ(ts.count(QStringLiteral("表4")), 3);  // emptied first, not added to

    // The file refuses the third row: none of the refill's rows stay. The
    // table was emptied before the refill began.
    ts.exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 表4 WHEN NEW.商品编码 = 'G2' "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    Window again;
    EXPECT_THROW(staging::refill(again.goods, List::Purchases), store::Error);
    EXPECT_EQ(ts.count(QStringLiteral("表4")), 0);

    // Both refills left them as they were, for the connection's other work:
    // a deleted sale is still overwritten.
    EXPECT_EQ(settings(w), asOpened);
    EXPECT_EQ(settings(again), asOpened);
}

TEST(ExportStaging, PrepareAfterTheReopenCycleExportsTheWholeTable) {
    TempStore ts;
    for (int i = 0; i < 4; ++i)
        ts.insertGoods(QStringLiteral("G%1").arg(i), QStringLiteral("n"), 1, 1);
    Window w;
    w.goods.replaceStatement(
        Statement::containing(kGoods, QStringLiteral("商品编码"), QStringLiteral("G1")));
    ASSERT_EQ(w.goods.rowCount(), 1);
    ts.insertGoods(QStringLiteral("G4"), QStringLiteral("n"), 1, 1);  // by another window

    store::reopen(w.conn, {{&w.goods, Statement::table(kGoods)}});
    staging::prepare(w.goods, w.staged, List::Sales);
    EXPECT_EQ(w.goods.rowCount(), 5);
    EXPECT_EQ(w.goods.currentRow(), 5);
    EXPECT_EQ(w.staged.statement(), Statement::table(QStringLiteral("表5")));
    ASSERT_EQ(w.staged.rowCount(), 5);
    EXPECT_EQ(w.staged.currentRow(), 1);
    EXPECT_EQ(w.staged.text(QStringLiteral("商品编码")), QStringLiteral("G0"));
}

// The first `size` characters, as a QString counts them; a character of
// two units that the cut would halve is left out whole.
QString cut(const QString& text, int size) {
    QString out = text.left(size);
    if (out.size() == size && out.back().isHighSurrogate()) out.chop(1);
    return out;
}

// The rows the copy "as text" rule gives, worked out one cell at a time
// through the goods snapshot: each goods column read as text, the staging
// column set from that text.
QList<QList<QVariant>> copiedByRule(store::Dataset& goods, List list) {
    const store::TableDef* def = store::tableDef(staging::tableOf(list));
    QList<QList<QVariant>> rows;
    for (int r = 0; r < goods.rowCount(); ++r) {
        QList<QVariant> row;
        for (const QString& name : staging::columnsOf(list)) {
            const QString text = goods.textAt(r, goods.columnIndex(name));
            if (def->column(name)->type == store::ColumnType::Text)
                row << QVariant(cut(text, def->column(name)->size));
            else if (text.isEmpty())
                row << QVariant();
            else
                row << QVariant(double(*store::NumberText::read(text)));
        }
        rows << row;
    }
    return rows;
}

// Equal cell for cell: the same type, the same text, the same double to the
// bit (so -0 is not 0).
void expectSameCells(const QList<QList<QVariant>>& actual, const QList<QList<QVariant>>& expected,
                     const QStringList& columns) {
    ASSERT_EQ(actual.size(), expected.size());
    for (int r = 0; r < actual.size(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            SCOPED_TRACE(QStringLiteral("row %1 %2").arg(r).arg(columns[c]).toStdString());
            const QVariant& a = actual[r][c];
            const QVariant& e = expected[r][c];
            ASSERT_EQ(a.isValid(), e.isValid());
            if (!e.isValid()) continue;
            ASSERT_EQ(a.typeId(), e.typeId());
            if (e.typeId() == QMetaType::Double) {
                const double x = a.toDouble(), y = e.toDouble();
                EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << x << " vs " << y;
            } else {
                EXPECT_EQ(a.toString(), e.toString());
            }
        }
    }
}

// Awkward goods records: nulls in every column, a code of digits with
// leading zeros, numbers beyond 15 digits, at the edges of the scientific
// form, negative zero, and a text longer than the column.
void insertAwkwardGoods(TempStore& ts) {
    ts.insertGoods(QStringLiteral("0012"), QStringLiteral("铅笔"), 1.0 / 3, 3,
                   {{QStringLiteral("进货金额"), 1e15},
                    {QStringLiteral("销售单价"), -0.0},
                    {QStringLiteral("销售利润"), 0.1 + 0.2},
                    {QStringLiteral("库存数量"), 1e-5},
                    {QStringLiteral("库存金额"), 123456789012345678.0},
                    {QStringLiteral("备注"), QVariant()}});
    QMap<QString, QVariant> nulls;
    for (const store::ColumnDef& c : store::tableDef(kGoods)->columns)
        if (c.name != QStringLiteral("ID")) nulls[c.name] = QVariant();
    ts.insert(kGoods, nulls);
    // Longer than the column where the ledger lets it be: a server's
    // varchar refuses it.
    const int nameSize = store::tableDef(kGoods)->column(QStringLiteral("商品名称"))->size;
    const int longName = ts.ledger() == Ledger::Server ? nameSize : nameSize + 45;
    ts.insertGoods(QStringLiteral("-0"), QString(longName, u'长'), -2.5, 999999999999999.0,
                   {{QStringLiteral("销售数量"), 0.000001234},
                    {QStringLiteral("销售金额"), -1e20},
                    {QStringLiteral("供货单位"), QString()},
                    {QStringLiteral("备注"), QStringLiteral("1e15")}});
    // A character of two UTF-16 units where the column's size cuts, after
    // texts of one, two and three UTF-8 bytes; and the figures a shop keeps:
    // whole numbers, cents, amounts of three decimals, both signs, and the
    // sizes where the general form turns scientific.
    const int modelSize = store::tableDef(kGoods)->column(QStringLiteral("商品型号"))->size;
    const QString beforeTheCut = QStringLiteral("aé长").repeated(modelSize / 3);
    // A server's varchar counts characters, not units: it holds these too.
    const QString pairAtTheCut = beforeTheCut.left(modelSize - 1) + QStringLiteral("😀") +
                                 (ts.ledger() == Ledger::Server ? QString() : QStringLiteral("尾"));
    ts.insertGoods(QStringLiteral("A 1"), QStringLiteral("😀").repeated(modelSize / 2 + 1), 19.99,
                   -7,
                   {{QStringLiteral("商品型号"), pairAtTheCut},
                    {QStringLiteral("进货金额"), -139.93},
                    {QStringLiteral("销售单价"), 12345678.905},
                    {QStringLiteral("销售数量"), 1e14 + 0.5},
                    {QStringLiteral("销售金额"), 999999999999999.5},
                    {QStringLiteral("销售利润"), 1234567890123.125},
                    {QStringLiteral("库存数量"), 9.99999999999999e-6},
                    {QStringLiteral("库存金额"), -1.7976931348623157e308},
                    {QStringLiteral("单位"), QStringLiteral("个")},
                    {QStringLiteral("备注"), QStringLiteral("0012")}});
    // Texts another program left in number columns: the file keeps them as
    // texts, and they are read as numbers as far as they go.
    if (ts.ledger() == Ledger::File)
        ts.exec(
            QStringLiteral("UPDATE 表1 SET 进货数量 = '12元', 销售数量 = 'abc', 销售单价 = ' 7.5' "
                           "WHERE 商品编码 = 'A 1'"));
}

class ExportStagingOnLedgers : public ::testing::TestWithParam<Ledger> {};

// The file copies in one statement, a server through the program: both
// must give the rule's cells.
TEST_P(ExportStagingOnLedgers, TheCopyEqualsTheRuleCellForCell) {
    SKIP_WITHOUT_SERVER(GetParam());
    TempStore ts{GetParam()};
    insertAwkwardGoods(ts);
    for (List list : {List::Purchases, List::Sales}) {
        SCOPED_TRACE(staging::tableOf(list).toStdString());
        Window w;
        const auto expected = copiedByRule(w.goods, list);
        EXPECT_EQ(staging::refill(w.goods, list), 4);
        const QStringList& columns = staging::columnsOf(list);
        QList<QList<QVariant>> inFile;
        for (int id = 1; id <= 4; ++id) {
            QList<QVariant> row;
            for (const QString& c : columns) row << ts.cell(staging::tableOf(list), id, c);
            inFile << row;
        }
        expectSameCells(inFile, expected, columns);
    }
}

// On a server every till refills the same 表5: another till's export waits
// until this one has read its rows, and then exports its own rows once.
TEST_P(ExportStagingOnLedgers, AnotherTillsExportWaitsForThisOnesRead) {
    if (GetParam() != Ledger::Server) GTEST_SKIP() << "one program per data file";
    SKIP_WITHOUT_SERVER(GetParam());
    TempStore ts{GetParam()};
    for (int i = 0; i < 3; ++i)
        ts.insertGoods(QStringLiteral("G%1").arg(i), QStringLiteral("n"), 1, 1);
    Window first, second;
    second.conn.exec(QStringLiteral("SET lock_timeout = '300ms'"));
    bool refused = false;
    const auto runBesideTheOther = [&](const std::function<void()>& refill) {
        refill();
        // The first till has refilled but not yet read its rows.
        try {
            staging::refill(second.goods, List::Sales);
        } catch (const store::Error&) {
            refused = true;
        }
        return true;
    };
    ASSERT_EQ(staging::prepare(first.goods, first.staged, List::Sales, runBesideTheOther),
              staging::Source::Staging);
    EXPECT_TRUE(refused);
    EXPECT_EQ(first.staged.rowCount(), 3);
    ASSERT_EQ(staging::prepare(second.goods, second.staged, List::Sales), staging::Source::Staging);
    EXPECT_EQ(second.staged.rowCount(), 3);
    EXPECT_EQ(ts.count(QStringLiteral("表5")), 3);
}

INSTANTIATE_ON_BOTH_LEDGERS(ExportStagingOnLedgers);

TEST(ExportStaging, AReadOnlyFileExportsTheSameRowsWithoutTouchingTheStagingTable) {
    TempStore ts;
    insertAwkwardGoods(ts);
    ts.exec(QStringLiteral("INSERT INTO 表4 (商品编码) VALUES ('last export')"));
    const auto lastExport = ts.cell(QStringLiteral("表4"), 1, QStringLiteral("商品编码"));
    UnwritableFolder readOnly(ts.dbPath());
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make the data file read-only here";

    for (List list : {List::Purchases, List::Sales}) {
        SCOPED_TRACE(staging::tableOf(list).toStdString());
        Window w;
        ASSERT_TRUE(w.conn.isReadOnly());
        const auto expected = copiedByRule(w.goods, list);
        ASSERT_EQ(staging::prepare(w.goods, w.staged, list), staging::Source::Snapshot);
        EXPECT_EQ(w.goods.currentRow(), 4);
        ASSERT_EQ(w.staged.currentRow(), 1);
        const QStringList& columns = staging::columnsOf(list);
        ASSERT_EQ(w.staged.columnCount(), columns.size());
        // As the workbook reads it: the dataset's own cells.
        QList<QList<QVariant>> shown, fromRule;
        for (int r = 0; r < w.staged.rowCount(); ++r) {
            QList<QVariant> row, ruleRow;
            for (int c = 0; c < columns.size(); ++c) {
                EXPECT_EQ(w.staged.column(c).name, columns[c]);
                row << QVariant(w.staged.textAt(r, c));
                const QVariant& e = expected[r][c];
                ruleRow << QVariant(!e.isValid() ? QString()
                                    : e.typeId() == QMetaType::Double
                                        ? store::NumberText::general(e.toDouble())
                                        : e.toString());
            }
            shown << row;
            fromRule << ruleRow;
        }
        expectSameCells(shown, fromRule, columns);
    }
    EXPECT_EQ(ts.count(QStringLiteral("表4")), 1);
    EXPECT_EQ(ts.cell(QStringLiteral("表4"), 1, QStringLiteral("商品编码")), lastExport);
}

}  // namespace
