/*
 * Exercises the Dataset cursor over a store::Connection: opening and closing, navigation,
 * edit/append/post, deletion, bookmarks, statement replacement, and how texts and numbers pass
 * from setText through the in-memory snapshot to the file and back. Each test seeds rows through
 * TempStore, opens a Dataset on a Statement, drives it, then checks both the dataset's own view
 * and the file's cells read back through TempStore. Errors are matched by exact message through
 * storeErrorOf, so any change to a message's wording in the store layer must be copied here. Tests
 * that need a particular file encoding create the file with sqlite3 directly and point a
 * Connection at it.
 */
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "Connection.h"
#include "Dataset.h"
#include "Reopen.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

namespace {

// Compared by exact string equality, so this must match the store's message character for
// character.
const QString kClosed = QStringLiteral("Cannot perform this operation on a closed dataset");
// Column names shared by many tests. They must match the table definitions, because setText on an
// unknown name fails with a field-not-found error.
const QString kName = QStringLiteral("商品名称");
const QString kPrice = QStringLiteral("进货单价");
const QString kQuantity = QStringLiteral("进货数量");
const QString kRemark = QStringLiteral("备注");

// A fixture row per code, in insertion order.
void addGoods(TempStore& ts, std::initializer_list<const char*> codes) {
    // Each code is used as the code and, with a suffix, as the name. Price and quantity are both
    // 1, so the rows differ only by code and by file key, and insertion order decides their order
    // in a table statement.
    for (const char* code : codes) ts.insertGoods(u8(code), u8(code) + QStringLiteral("名"), 1, 1);
}

}  // namespace

// Before open, count, position, navigation and edit all fail with the closed message. Close is
// idempotent, open also opens the connection, and a dataset with no statement fails at open.
TEST(Dataset, ClosedDatasetRefusesCountAndPosition) {
    TempStore ts;
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    EXPECT_EQ(storeErrorOf([&] { ds.rowCount(); }), kClosed);
    EXPECT_EQ(storeErrorOf([&] { ds.currentRow(); }), kClosed);
    EXPECT_EQ(storeErrorOf([&] { ds.first(); }), kClosed);
    EXPECT_EQ(storeErrorOf([&] { ds.edit(); }), kClosed);
    ds.close();  // closing a closed dataset does nothing
    ds.open();
    EXPECT_TRUE(c.isOpen()) << "opening a dataset opens its connection";
    EXPECT_EQ(ds.rowCount(), 0);
    ds.close();
    ds.close();
    EXPECT_EQ(storeErrorOf([&] { ds.rowCount(); }), kClosed);
    // Dataset(c) has no statement, so open fails with its own message rather than the closed one.
    EXPECT_EQ(storeErrorOf([&] { Dataset(c).open(); }), QStringLiteral("No SQL statement"));
}

// On an empty result the navigation calls are silent no-ops. text returns an empty string for a
// missing row, while value throws, so only value tells "no data" apart from an empty text.
TEST(Dataset, EmptyResultHasNoCurrentRow) {
    TempStore ts;
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();
    EXPECT_EQ(ds.currentRow(), -1);
    EXPECT_TRUE(ds.atEnd());
    EXPECT_EQ(ds.text(kName), QString());
    ds.first();
    ds.next();
    ds.last();
    EXPECT_EQ(ds.currentRow(), -1);
    EXPECT_TRUE(ds.atEnd());
    // With no current row the value is treated as null, so value raises the same conversion error
    // it raises for a null cell.
    EXPECT_EQ(storeErrorOf([&] { ds.value(kName); }),
              QStringLiteral("Could not convert variant of type (Null) into type (OleStr)"));
    // Unlike the moves, deleting needs a row and is refused.
    EXPECT_EQ(storeErrorOf([&] { ds.deleteCurrent(); }),
              QStringLiteral("Cannot perform this operation on an empty dataset"));
}

TEST(Dataset, MovesThroughRowsInStatementOrder) {
    TempStore ts;
    addGoods(ts, {"A", "B", "C"});
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();
    EXPECT_EQ(ds.rowCount(), 3);
    // currentRow is 1-based while moveTo, currentIndex and the *At accessors are 0-based. With
    // rows A, B, C, open leaves row 1 (A) current and the last row is 3.
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_FALSE(ds.atEnd());
    QStringList visited;
    // atEnd becomes true only when next is called on the last row, so this loop visits each row
    // exactly once.
    for (ds.first(); !ds.atEnd(); ds.next()) visited << ds.text(kCode);
    EXPECT_EQ(visited, QStringList({"A", "B", "C"}));
    EXPECT_EQ(ds.currentRow(), 3) << "next past the last row stays on it";
    ds.first();
    EXPECT_FALSE(ds.atEnd());
    EXPECT_EQ(ds.text(kCode), QStringLiteral("A"));
    ds.last();
    EXPECT_EQ(ds.currentRow(), 3);
    EXPECT_FALSE(ds.atEnd());
    EXPECT_EQ(ds.text(kCode), QStringLiteral("C"));
    // The bookmark is the row's ID column, the file's own key.
    EXPECT_EQ(ds.text(QStringLiteral("ID")), QString::number(ds.bookmark()));
}

// The company window's first save on an empty 表2 goes through edit.
TEST(Dataset, EditOnEmptyResultStartsARowThatPostStores) {
    TempStore ts;
    store::Connection c;
    // The Company table starts with no rows. edit on an empty result starts an Insert rather than
    // failing the way deleteCurrent does.
    Dataset ds(c, Statement::table(Company));
    ds.open();
    ds.edit();
    EXPECT_EQ(ds.state(), Dataset::State::Insert);
    EXPECT_EQ(ds.currentRow(), -1);
    ds.setText(QStringLiteral("公司名称"), QStringLiteral("岚桐文具店"));
    ds.setText(QStringLiteral("网址"), QString());
    EXPECT_EQ(ds.text(QStringLiteral("公司名称")), QStringLiteral("岚桐文具店"));
    // setText only changes the pending row; the file is written at post.
    EXPECT_EQ(ts.count(Company), 0) << "nothing is written before the post";
    ds.post();
    EXPECT_EQ(ts.count(Company), 1);
    EXPECT_EQ(ds.rowCount(), 1);
    // After post the inserted row becomes the dataset's one current row.
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(ts.cell(Company, ds.bookmark(), QStringLiteral("公司名称")).toString(),
              QStringLiteral("岚桐文具店"));

    // A second save edits that row instead of adding one.
    ds.edit();
    // With a row now present, edit works on it, so the count stays at 1.
    ds.setText(QStringLiteral("公司名称"), QStringLiteral("岚桐商行"));
    ds.post();
    EXPECT_EQ(ts.count(Company), 1);
    EXPECT_EQ(ts.cell(Company, ds.bookmark(), QStringLiteral("公司名称")).toString(),
              QStringLiteral("岚桐商行"));
}

TEST(Dataset, AppendStoresTheRowAtPostWithTextsAndNumbersAsTyped) {
    TempStore ts;
    addGoods(ts, {"OLD"});
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();
    // The appended row is pending: it is not counted in rowCount and has no row number until post.
    ds.append();
    EXPECT_EQ(ds.currentRow(), -1) << "no row number while appending";
    EXPECT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(ds.text(kCode), QString()) << "the new row starts empty";
    ds.setText(kCode, QStringLiteral("6901234567890"));
    ds.setText(kName, QStringLiteral("晨光中性笔0.5mm"));
    ds.setText(kPrice, QStringLiteral("12.50"));
    // Number parsing trims the surrounding spaces and accepts an exponent, so " 1E3 " becomes
    // 1000.0 and reads back as "1000".
    ds.setText(kQuantity, QStringLiteral(" 1E3 "));
    // An empty text in a number column becomes null. In a text column such as 备注 it becomes ''
    // (checked below).
    ds.setText(QStringLiteral("进货金额"), QString());
    ds.setText(kRemark, QString());
    ds.post();

    EXPECT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(ds.currentRow(), 2) << "the appended row stays current";
    const qint64 id = ds.bookmark();
    EXPECT_EQ(ds.text(QStringLiteral("ID")), QString::number(id));
    // "12.50" is stored as the double 12.5 and shown without trailing zeros, so the typed text is
    // not kept as it was typed.
    EXPECT_EQ(ds.text(kPrice), QStringLiteral("12.5"));
    EXPECT_EQ(ds.text(kQuantity), QStringLiteral("1000"));
    EXPECT_EQ(ds.text(QStringLiteral("进货金额")), QString());
    EXPECT_EQ(ds.value(kRemark), QString()) << "an empty text is a value, not a null";
    EXPECT_EQ(storeErrorOf([&] { ds.value(QStringLiteral("进货金额")); }),
              QStringLiteral("Could not convert variant of type (Null) into type (OleStr)"));
    EXPECT_EQ(storeErrorOf([&] { ds.value(QStringLiteral("供货单位")); }),
              QStringLiteral("Could not convert variant of type (Null) into type (OleStr)"))
        << "a column the append never set is null";

    // In the file: numbers as numbers, the empty number as null, the empty
    // text as '' (a null would break the sums and the 'contains' search).
    EXPECT_EQ(ts.cell(Goods, id, kPrice), QVariant(12.5));
    // The quantity is stored as a double even though it was typed as an integer-valued exponent.
    EXPECT_EQ(ts.cell(Goods, id, kQuantity), QVariant(1000.0));
    EXPECT_FALSE(ts.cell(Goods, id, QStringLiteral("进货金额")).isValid());
    const QVariant remark = ts.cell(Goods, id, kRemark);
    EXPECT_EQ(remark.typeId(), QMetaType::QString);
    EXPECT_EQ(remark.toString(), QString());
    EXPECT_EQ(ts.cell(Goods, id, kName).toString(), QStringLiteral("晨光中性笔0.5mm"));

    // What was posted is what a reload reads.
    store::reopen(c, {{&ds, Statement::table(Goods)}});
    ds.last();
    EXPECT_EQ(ds.text(kPrice), QStringLiteral("12.5"));
    EXPECT_EQ(ds.text(kQuantity), QStringLiteral("1000"));
    EXPECT_EQ(ds.text(QStringLiteral("进货金额")), QString());
    // isNullAt takes the 0-based index from currentIndex and a column index from columnIndex.
    EXPECT_TRUE(ds.isNullAt(ds.currentIndex(), ds.columnIndex(QStringLiteral("进货金额"))));
    EXPECT_FALSE(ds.isNullAt(ds.currentIndex(), ds.columnIndex(kRemark)));
}

// Whatever a row holds comes back from the snapshot exactly: texts of every
// kind and length, empty against null, zero against null.
TEST(Dataset, SnapshotGivesBackEveryValueAsStored) {
    // The texts cover empty, ASCII, the Latin-1 range and just past it, CJK, characters beyond the
    // basic plane, lengths on either side of 64 and at 255, leading and trailing whitespace,
    // multi-code-point emoji, and very long strings.
    const QString texts[] = {
        QString(),
        QStringLiteral("A"),
        QStringLiteral("GP-1008 0.5mm"),
        u8("caf\u00e9 \u00d7\u00f7 \u00a9 \u00ff"),  // Latin-1, beyond ASCII
        QStringLiteral("\u0100"),                    // just beyond it
        QStringLiteral("晨光中性笔0.5mm"),
        QString::fromUcs4(U"\U00020000\U00020001 宽字符"),
        QString(63, u'x'),
        QString(64, u'x'),
        QString(255, u'z'),
        QString(255, u'岚'),
        QStringLiteral("\t前后有空格 "),
        QString::fromUcs4(U"\U0001F600\U0001F44D\U0001F3FD 表情 \U0001F1E8\U0001F1F3"),
        QString::fromUcs4(U"\U0001F600").repeated(70000),  // a length of three varint bytes
        QString::fromUcs4(U"岚a\U0001F600 ").repeated(30000),
    };
    // Rows take numbers by index mod 5; for example row 7 gets numbers[2], which is 1e300.
    // EXPECT_EQ on std::optional<double> uses ==, so -0.0 and 0.0 are not told apart by these
    // checks.
    const double numbers[] = {0.0, -12.5, 1e300, 0.1, -0.0};
    TempStore ts;
    QList<qint64> ids;
    int i = 0;
    for (const QString& t : texts)
        ids << ts.insert(Goods, {{kRemark, t}, {kPrice, numbers[i++ % 5]}});
    // The last row sets only the code, leaving remark and price null. It checks that null survives
    // apart from empty and zero.
    const qint64 nulls = ts.insert(Goods, {{kCode, QStringLiteral("N")}});

    // left(200) counts UTF-16 units. The 70000-emoji text becomes 改 plus 100 whole emoji. "岚a😀 "
    // is 5 units, so it keeps exactly 40 repeats and no pair is split.
    auto changed = [](const QString& t) { return QStringLiteral("改") + t.left(200); };
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    // ASSERT_EQ inside the lambda returns only from the lambda. The SCOPED_TRACE label shows which
    // of the three stages failed.
    auto check = [&](const char* when, bool edited) {
        SCOPED_TRACE(when);
        // One row per text, plus the all-null row at the end.
        ASSERT_EQ(ds.rowCount(), int(std::size(texts)) + 1);
        const int remark = ds.columnIndex(kRemark), price = ds.columnIndex(kPrice);
        for (int r = 0; r < int(std::size(texts)); ++r) {
            const QString want = edited ? changed(texts[r]) : texts[r];
            EXPECT_EQ(ds.textAt(r, remark), want) << r;
            EXPECT_FALSE(ds.isNullAt(r, remark)) << r;
            EXPECT_EQ(ds.numberAt(r, price), std::optional<double>(numbers[r % 5])) << r;
            EXPECT_EQ(ds.bookmarkAt(r), ids[r]);
        }
        const int n = int(std::size(texts));
        // Row n is the row with only a code. Its number reads as empty text and as nullopt, not as
        // 0.
        EXPECT_TRUE(ds.isNullAt(n, remark));
        EXPECT_TRUE(ds.isNullAt(n, price));
        EXPECT_EQ(ds.textAt(n, price), QString());
        EXPECT_EQ(ds.numberAt(n, price), std::nullopt);
        EXPECT_EQ(ds.textAt(n, ds.columnIndex(QStringLiteral("ID"))), QString::number(nulls));
    };
    ds.open();
    check("loaded", false);
    // Each row is moved to by its 0-based index, edited and posted on its own, so every row goes
    // through a separate update by key.
    for (int r = 0; r < int(std::size(texts)); ++r) {
        ds.moveTo(r);
        ds.edit();
        ds.setText(kRemark, changed(texts[r]));
        ds.post();
    }
    check("posted", true);
    // After reloading, the edited texts must come back from the file exactly as the snapshot held
    // them.
    store::reopen(c, {{&ds, Statement::table(Goods)}});
    check("reloaded", true);
}

// A file kept in UTF-8 (as every file made so far is) or in UTF-16 reads the same.
TEST(Dataset, ReadsAFileKeptInUtf8) {
    // The same content is written under each encoding, and the reads below must not depend on it.
    for (const char* encoding : {"UTF-8", "UTF-16le"}) {
        SCOPED_TRACE(encoding);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/data.mdb");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QString sql = QStringLiteral(
                          "PRAGMA key = '315846092733'; PRAGMA cipher_page_size = 4096; "
                          "PRAGMA encoding = '%1'; ")
                          .arg(QString::fromLatin1(encoding)) +
                      store::createTableSql(*store::tableDef(Sales)) +
                      QStringLiteral(
                          "; INSERT INTO 表3 (商品名称, 客户姓名, 备注, 销售数量) "
                          "VALUES ('晨光中性笔', 'café', '', 3)");
        // sqlite3_exec runs every semicolon-separated statement in the script in order and stops
        // at the first error.
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        store::Connection c;
        // This Connection is pointed at the hand-made file instead of the TempStore's default one.
        c.setConnectionString(store::Connection::connectionStringFor(path));
        Dataset ds(c, Statement::table(Sales));
        ds.open();
        ASSERT_EQ(ds.rowCount(), 1);
        EXPECT_EQ(ds.text(kName), QStringLiteral("晨光中性笔"));
        EXPECT_EQ(ds.text(QStringLiteral("客户姓名")), u8("caf\u00e9"));
        // The '' inserted for 备注 reads as an empty value. 联系电话 was never set, so it is null and
        // value refuses it.
        EXPECT_EQ(ds.value(kRemark), QString());
        EXPECT_EQ(storeErrorOf([&] { ds.value(QStringLiteral("联系电话")); }),
                  QStringLiteral("Could not convert variant of type (Null) into type (OleStr)"));
        EXPECT_EQ(ds.text(QStringLiteral("销售数量")), QStringLiteral("3"));
        ds.edit();
        ds.setText(QStringLiteral("联系电话"), QStringLiteral("13812345678"));
        // The edit goes through the same update path on a file of either encoding.
        ds.post();
        // The connection is closed first and the dataset closed after it. open then reopens the
        // connection, as the first test shows, and reloads from the file.
        c.close();
        ds.close();
        ds.open();
        EXPECT_EQ(ds.text(QStringLiteral("联系电话")), QStringLiteral("13812345678"));
    }
}

// Columns a file has beyond the program's own are read as text.
TEST(Dataset, ExtraColumnsReadAsText) {
    TempStore ts;
    // 表5 is the table behind SalesExport. One extra column is typed INTEGER and the other has no
    // declared type.
    ts.exec(QStringLiteral("ALTER TABLE 表5 ADD COLUMN 序号 INTEGER"));
    ts.exec(QStringLiteral("ALTER TABLE 表5 ADD COLUMN 说明"));
    ts.exec(QStringLiteral("INSERT INTO 表5 (商品编码, 序号, 说明) VALUES ('A', 42, 2.5)"));
    // The untyped column holds a real number in one row and a text in the other. Both must come
    // back as text.
    ts.exec(QStringLiteral("INSERT INTO 表5 (商品编码, 序号, 说明) VALUES ('B', NULL, '岚桐')"));
    store::Connection c;
    Dataset ds(c, Statement::table(store::Tables::SalesExport));
    ds.open();
    const int n = ds.columnIndex(QStringLiteral("序号")),
              note = ds.columnIndex(QStringLiteral("说明"));
    ASSERT_GE(n, 0);
    EXPECT_EQ(ds.textAt(0, n), QStringLiteral("42"));
    // The real 2.5 in the untyped column is read as the text "2.5".
    EXPECT_EQ(ds.textAt(0, note), QStringLiteral("2.5"));
    EXPECT_TRUE(ds.isNullAt(1, n));
    EXPECT_EQ(ds.textAt(1, note), QStringLiteral("岚桐"));
    // numberAt still parses an extra column's text, so "42" gives 42.
    EXPECT_EQ(ds.numberAt(0, n), std::optional<double>(42));
}

// The two rows are identical apart from their key, so the update must target the key and not match
// on the row's values.
TEST(Dataset, EditWritesOnlyItsOwnRow) {
    TempStore ts;
    // Two goods records with the same code and name: only the key tells them apart.
    const qint64 first = ts.insertGoods(QStringLiteral("X1"), QStringLiteral("订书机"), 8, 2);
    const qint64 second = ts.insertGoods(QStringLiteral("X1"), QStringLiteral("订书机"), 8, 2);
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();
    // last selects the second insert. Its key is `second`, and only that row may change.
    ds.last();
    ds.edit();
    ds.setText(kPrice, QStringLiteral("9.5"));
    ds.setText(kName, QStringLiteral("订书机（大）"));
    EXPECT_EQ(ds.text(kPrice), QStringLiteral("9.5")) << "the row in edit shows its new values";
    ds.post();
    EXPECT_EQ(ts.cell(Goods, second, kPrice), QVariant(9.5));
    EXPECT_EQ(ts.cell(Goods, second, kName).toString(), QStringLiteral("订书机（大）"));
    EXPECT_EQ(ts.cell(Goods, second, kQuantity), QVariant(2.0)) << "columns not set stay";
    EXPECT_EQ(ts.cell(Goods, first, kPrice), QVariant(8.0));
    EXPECT_EQ(ts.cell(Goods, first, kName).toString(), QStringLiteral("订书机"));
    // The snapshot shows an integer-valued price without a decimal part, while the edited row
    // shows 9.5.
    EXPECT_EQ(ds.textAt(0, ds.columnIndex(kPrice)), QStringLiteral("8"));
    EXPECT_EQ(ds.textAt(1, ds.columnIndex(kPrice)), QStringLiteral("9.5"));
}

// Each case is a table, a column, the text typed and what is kept. Truncation happens in setText,
// before post, and the snapshot and file agree afterwards.
TEST(Dataset, TextColumnsKeepTheirFirstNCharacters) {
    // repeat(n) tiles this 12-character text and cuts it to n UTF-16 units.
    const QString chinese = QStringLiteral("岚桐进销存管理软件旗舰版");  // 12 characters
    auto repeat = [&](int n) {
        QString s;
        while (s.size() < n) s += chinese;
        return s.left(n);
    };
    // A character outside the basic plane is two UTF-16 units: never split it.
    const QString wide = QString::fromUcs4(U"\U00020000");
    struct Case {
        QString table, column, text, stored;
    } cases[] = {
        {Sales, kName, repeat(60), repeat(50)},
        {Sales, kName, repeat(50), repeat(50)},
        {Sales, kRemark, repeat(49), repeat(49)},
        {Sales, QStringLiteral("客户姓名"), QStringLiteral("AB") + repeat(100),
         QStringLiteral("AB") + repeat(48)},
        {Sales, kName, repeat(49) + wide + QStringLiteral("尾"), repeat(49)},
        {Sales, kName, repeat(48) + wide + QStringLiteral("尾"), repeat(48) + wide},
        {Goods, kName, repeat(300), repeat(255)},
        {Goods, QStringLiteral("详细地址"), repeat(256), repeat(255)},
        {Goods, kCode, repeat(255), repeat(255)},
        {Goods, kRemark, QString(), QString()},
    };
    TempStore ts;
    store::Connection c;
    for (const Case& k : cases) {
        SCOPED_TRACE(
            (k.table + u' ' + k.column + u' ' + QString::number(k.text.size())).toStdString());
        Dataset ds(c, Statement::table(k.table));
        ds.open();
        ds.append();
        ds.setText(k.column, k.text);
        // The text read back before post is already cut, so what the user sees matches what will
        // be stored.
        EXPECT_EQ(ds.text(k.column), k.stored);
        ds.post();
        EXPECT_EQ(ds.text(k.column), k.stored);
        EXPECT_EQ(ts.cell(k.table, ds.bookmark(), k.column).toString(), k.stored);
    }
}

// A text that is not a number discards the row in edit: neither a post nor a
// move may store it half-filled afterwards.
TEST(Dataset, ConversionErrorDiscardsTheRowInEdit) {
    const QString message =
        QStringLiteral("'abc' is not a valid floating point value for field '进货单价'");
    TempStore ts;
    const qint64 id = ts.insertGoods(QStringLiteral("A"), QStringLiteral("钢笔"), 5, 10);
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();

    // Appending.
    ds.append();
    ds.setText(kCode, QStringLiteral("B"));
    ds.setText(kName, QStringLiteral("半行"));
    // A failed conversion throws and also drops the whole pending row. The state returns to
    // Browse, so the code and name set before it are lost too.
    EXPECT_EQ(storeErrorOf([&] { ds.setText(kPrice, QStringLiteral("abc")); }), message);
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    // post in Browse and the two moves that follow write nothing. The count stays at the single
    // seeded row.
    ds.post();
    ds.last();
    ds.first();
    EXPECT_EQ(ts.count(Goods), 1);
    EXPECT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(ds.text(kName), QStringLiteral("钢笔"));

    // Editing.
    ds.edit();
    ds.setText(kName, QStringLiteral("改了一半"));
    // A malformed number in edit mode discards the edit as well. The name change made just before
    // it must not reach the file.
    EXPECT_EQ(storeErrorOf([&] { ds.setText(kQuantity, QStringLiteral("1.2.3")); }),
              QStringLiteral("'1.2.3' is not a valid floating point value for field '进货数量'"));
    ds.post();
    // A move after the failed edit must not post the abandoned values either.
    ds.next();
    EXPECT_EQ(ts.cell(Goods, id, kName).toString(), QStringLiteral("钢笔"));
    EXPECT_EQ(ts.cell(Goods, id, kQuantity), QVariant(10.0));
    EXPECT_EQ(ds.text(kName), QStringLiteral("钢笔"));

    // setText outside edit is refused and stores nothing either.
    EXPECT_EQ(storeErrorOf([&] { ds.setText(kName, QStringLiteral("X")); }),
              QStringLiteral("Dataset not in edit or insert mode"));
    // An unknown column discards the row as well.
    ds.edit();
    ds.setText(kName, QStringLiteral("又改"));
    // An unknown column has the same effect as a bad number: the pending row is discarded.
    EXPECT_EQ(storeErrorOf([&] { ds.setText(QStringLiteral("没有"), QStringLiteral("1")); }),
              QStringLiteral("Field '没有' not found"));
    ds.post();
    EXPECT_EQ(ts.cell(Goods, id, kName).toString(), QStringLiteral("钢笔"));

    // The dataset stays usable: a good row goes in whole.
    ds.append();
    // The dataset recovers fully. A complete append after the failures posts and is counted.
    ds.setText(kCode, QStringLiteral("C"));
    ds.setText(kPrice, QStringLiteral("3"));
    ds.post();
    EXPECT_EQ(ts.count(Goods), 2);
    EXPECT_EQ(ts.cell(Goods, ds.bookmark(), kPrice), QVariant(3.0));
}

// A number column holds a double: a text beyond its range, or so small that
// it would be stored as 0, is refused rather than stored as something else.
TEST(Dataset, NumbersAColumnCannotHoldAreRefused) {
    TempStore ts;
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();
    // 1e400 and -1e309 exceed the double range, and 1e-400 and -2.5E-330 are nonzero texts that
    // would round to zero. All are refused, so nothing is posted.
    for (const char* text : {"1e400", "-1e309", "1e-400", "-2.5E-330"}) {
        SCOPED_TRACE(text);
        ds.append();
        ds.setText(kCode, QStringLiteral("X"));
        EXPECT_EQ(storeErrorOf([&] { ds.setText(kPrice, QString::fromLatin1(text)); }),
                  QStringLiteral("'%1' is not a valid floating point value for field '进货单价'")
                      .arg(QString::fromLatin1(text)));
        ds.post();
        // The count stays 0 each time because every refused append is discarded.
        EXPECT_EQ(ts.count(Goods), 0);
    }
    const std::pair<const char*, double> kept[] = {
        {"1e-300", 1e-300}, {"4.9e-324", 4.9e-324}, {"0e-400", 0.0}, {"-0", 0.0}};
    for (const auto& [text, value] : kept) {
        SCOPED_TRACE(text);
        ds.append();
        // No code is set here, so posting does not need the code column.
        ds.setText(kPrice, QString::fromLatin1(text));
        ds.post();
        EXPECT_EQ(ts.cell(Goods, ds.bookmark(), kPrice), QVariant(value));
    }
}

// Trace with A, B, C, D. Deleting B lands on C at row 2. Deleting the last row D falls back to the
// new last row C. Deleting A, then C, empties the result.
TEST(Dataset, DeleteMovesToTheFollowingRowOrTheNewLast) {
    TempStore ts;
    addGoods(ts, {"A", "B", "C", "D"});
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();

    ds.moveTo(1);
    const qint64 b = ds.bookmark();
    ds.deleteCurrent();
    // TempStore::cell reports "<no row>" for a key the file no longer holds.
    EXPECT_EQ(ts.cell(Goods, b, kCode).toString(), QStringLiteral("<no row>"));
    EXPECT_EQ(ds.text(kCode), QStringLiteral("C"));
    // C moved up into B's place, so it is now row 2.
    EXPECT_EQ(ds.currentRow(), 2);

    ds.last();
    ds.deleteCurrent();
    EXPECT_EQ(ds.text(kCode), QStringLiteral("C")) << "the new last row";
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_FALSE(ds.atEnd());

    ds.first();
    ds.deleteCurrent();
    EXPECT_EQ(ds.text(kCode), QStringLiteral("C"));
    ds.deleteCurrent();
    EXPECT_EQ(ds.rowCount(), 0);
    // With no rows left the position returns to the empty state: -1 and atEnd.
    EXPECT_EQ(ds.currentRow(), -1);
    EXPECT_TRUE(ds.atEnd());
    EXPECT_EQ(ts.count(Goods), 0);

    // Deleting while appending only drops the new row.
    ds.append();
    ds.setText(kCode, QStringLiteral("E"));
    // A pending append is only discarded. No delete reaches the file and the row count does not
    // change.
    ds.deleteCurrent();
    EXPECT_EQ(ts.count(Goods), 0);
    EXPECT_EQ(ds.rowCount(), 0);
}

TEST(Dataset, BookmarksFindTheirRowsAfterDeletes) {
    TempStore ts;
    addGoods(ts, {"A", "B", "C", "D", "E"});
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    ds.open();
    // With A to E, moveTo(1) is B and moveTo(3) is D. Their keys are kept across the deletes that
    // follow.
    ds.moveTo(1);
    const Dataset::Bookmark b = ds.bookmark();
    ds.moveTo(3);
    const Dataset::Bookmark d = ds.bookmark();
    EXPECT_EQ(QString::number(d), ds.text(QStringLiteral("ID")));

    ds.first();
    ds.deleteCurrent();  // A
    // After A is gone, index 1 is C, so B, D and E remain.
    ds.moveTo(1);
    ds.deleteCurrent();  // C
    EXPECT_EQ(columnTexts(ds, kCode), QStringList({"B", "D", "E"}));

    ds.last();
    EXPECT_TRUE(ds.gotoBookmark(d));
    EXPECT_EQ(ds.text(kCode), QStringLiteral("D"));
    // D is now at index 1, so gotoBookmark reports row 2.
    EXPECT_EQ(ds.currentRow(), 2);
    EXPECT_TRUE(ds.gotoBookmark(b));
    EXPECT_EQ(ds.text(kCode), QStringLiteral("B"));
    ds.deleteCurrent();
    ds.last();
    // gotoBookmark returns false for a missing key and leaves the position on E, while indexOf
    // gives -1.
    EXPECT_FALSE(ds.gotoBookmark(b)) << "a deleted row cannot be gone to";
    EXPECT_EQ(ds.text(kCode), QStringLiteral("E")) << "a failed goto does not move";
    EXPECT_EQ(ds.indexOf(b), -1);
    // With only D and E left, D is at index 0.
    EXPECT_EQ(ds.indexOf(d), 0);

    // Keys are the file's: they survive a reload, and a new row gets a fresh one.
    store::reopen(c, {{&ds, Statement::table(Goods)}});
    EXPECT_TRUE(ds.gotoBookmark(d));
    EXPECT_EQ(ds.text(kCode), QStringLiteral("D"));
    ds.append();
    ds.setText(kCode, QStringLiteral("F"));
    ds.post();
    // The new key is larger than D's and differs from B's deleted key, so deleted keys are not
    // handed out again.
    EXPECT_GT(ds.bookmark(), d);
    EXPECT_NE(ds.bookmark(), b) << "an autonumber is never reused";
}

// The customer list is not a table's rows: nothing written through it may
// reach the sale records.
TEST(Dataset, DistinctResultCannotBeChanged) {
    TempStore ts;
    // Two of the three sales share a customer, so the distinct statement yields two rows with a
    // single column.
    for (const char* name : {"张伟", "李娜", "张伟"})
        ts.insert(Sales, {{QStringLiteral("客户姓名"), u8(name)}, {kName, QStringLiteral("笔")}});
    store::Connection c;
    Dataset ds(c, Statement::distinctCustomers());
    ds.open();
    ASSERT_EQ(ds.rowCount(), 2);
    EXPECT_EQ(ds.columnCount(), 1);
    ds.last();
    // deleteCurrent is refused and the result keeps both rows.
    EXPECT_EQ(storeErrorOf([&] { ds.deleteCurrent(); }),
              QStringLiteral("This result cannot be changed"));
    EXPECT_EQ(ds.rowCount(), 2);
    ds.first();
    ds.edit();
    ds.setText(QStringLiteral("客户姓名"), QStringLiteral("王芳"));
    // edit and setText are accepted, but post is refused and the state returns to Browse, leaving
    // the sale records unchanged.
    EXPECT_EQ(storeErrorOf([&] { ds.post(); }), QStringLiteral("This result cannot be changed"));
    EXPECT_EQ(ds.state(), Dataset::State::Browse);
    EXPECT_EQ(ts.count(Sales), 3);
    // A fresh table numbers its rows from 1, so keys 1 to 3 are the three inserts.
    for (qint64 id = 1; id <= 3; ++id)
        EXPECT_NE(ts.cell(Sales, id, QStringLiteral("客户姓名")).toString(),
                  QStringLiteral("王芳"));
}

TEST(Dataset, ReplaceStatementReloadsOnTheOpenConnection) {
    TempStore ts;
    addGoods(ts, {"A1", "B1", "A2"});
    store::Connection c;
    Dataset ds(c, Statement::table(Goods));
    // The dataset was never opened. replaceStatement opens it on the connection and loads the new
    // statement, which matches codes containing "A".
    ds.replaceStatement(Statement::containing(Goods, kCode, QStringLiteral("A")));
    EXPECT_TRUE(ds.isOpen());
    EXPECT_EQ(columnTexts(ds, kCode), QStringList({"A1", "A2"}));
    EXPECT_EQ(ds.currentRow(), 1);
    // A row added straight to the file shows up only when the dataset reloads through
    // replaceStatement.
    ts.insertGoods(QStringLiteral("A3"), QString(), 1, 1);
    ds.replaceStatement(Statement::table(Goods));
    EXPECT_EQ(columnTexts(ds, kCode), QStringList({"A1", "B1", "A2", "A3"}));
    EXPECT_EQ(ds.statement(), Statement::table(Goods));
    // setStatement is refused while the dataset is open. replaceStatement is the way to change the
    // statement of an open dataset.
    EXPECT_EQ(storeErrorOf([&] { ds.setStatement(Statement::table(Sales)); }),
              QStringLiteral("Cannot change the statement of an open dataset"));
}

// The date is written as year/month/day and the time as hour:mm:ss, with no leading zero on month,
// day or hour. The time is left out only at exactly 00:00:00, so one second past midnight keeps
// it.
TEST(Dataset, DateTimeTextLeavesOutMidnight) {
    struct {
        QDateTime at;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 8)), "2024/3/5 9:07:08"},
        {QDateTime(QDate(2024, 12, 25), QTime(23, 59, 59)), "2024/12/25 23:59:59"},
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0)), "2024/3/5"},
        {QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)), "2024/3/5 0:00:01"},
    };
    for (const auto& k : cases) EXPECT_EQ(store::dateTimeText(k.at), u8(k.text));
}

// A pasted text may hold half of a surrogate pair. It is stored as the
// replacement character, in a UTF-16 file and a UTF-8 one alike, and never
// joined with the character after it into another one.
TEST(Dataset, LoneSurrogateIsReplacedNotMerged) {
    TempStore ts;
    // A second file in the TempStore's directory, created with UTF-8 encoding, alongside the
    // store's default file.
    const QString utf8Path = ts.dir() + QStringLiteral("/utf8.mdb");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(utf8Path.toUtf8().constData(), &db), SQLITE_OK);
        const QString sql = QStringLiteral(
                                "PRAGMA key = '315846092733'; PRAGMA cipher_page_size = 4096; "
                                "PRAGMA encoding = 'UTF-8'; ") +
                            store::createTableSql(*store::tableDef(Goods));
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // 0xD800 is a high surrogate and 0xDC00 a low one. Alone, neither encodes a character.
    const QChar high(char16_t(0xD800)), low(char16_t(0xDC00));
    const QChar replacement = QChar::ReplacementCharacter;
    struct Case {
        QString typed, stored;
    } cases[] = {
        {QString(high) + u'z', QString(replacement) + u'z'},
        {QStringLiteral("a") + low + QStringLiteral("b"), QStringLiteral("a") + replacement + u'b'},
        {QString(high) + QString(high) + low, QString(replacement) + high + low},
        {QStringLiteral("末") + high, QStringLiteral("末") + replacement},
        {QStringLiteral("𠀀 pair"), QStringLiteral("𠀀 pair")},
    };
    for (const QString& path : {ts.dbPath(), utf8Path}) {
        SCOPED_TRACE(path.toStdString());
        store::Connection c;
        c.setConnectionString(store::Connection::connectionStringFor(path));
        Dataset ds(c, Statement::table(Goods));
        ds.open();
        for (const Case& k : cases) {
            ds.append();
            ds.setText(kRemark, k.typed);
            // Both a short-limited name column and the remark take the same text, so truncation
            // and replacement are checked together.
            ds.setText(kName, k.typed);
            ds.post();
            // The snapshot is updated with the stored form at post, so it already shows the
            // replacement character.
            EXPECT_EQ(ds.text(kRemark), k.stored) << "the snapshot holds what the file holds";
        }
        // Closing the dataset and then the connection forces the reopen below to read from the
        // file.
        ds.close();
        c.close();
        ds.open();
        ASSERT_EQ(ds.rowCount(), int(std::size(cases)));
        for (int i = 0; i < ds.rowCount(); ++i) {
            ds.moveTo(i);
            EXPECT_EQ(ds.text(kRemark), cases[i].stored) << i;
            EXPECT_EQ(ds.text(kName), cases[i].stored) << i;
        }
        // A search for the text as typed finds what was stored.
        ds.replaceStatement(Statement::containing(Goods, kRemark, QString(high) + u'z'));
        EXPECT_EQ(ds.rowCount(), 1);
    }
}
