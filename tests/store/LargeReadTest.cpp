// A table whose rowids spread far is read in two parts at once, and a reload
// fills the memory of the snapshot it replaces: neither may show in what the
// dataset gives back.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "GrowBuffer.h"
#include "Reopen.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

namespace {

const QString kName = QStringLiteral("商品名称");
const QString kCustomer = QStringLiteral("客户姓名");
const QString kQuantity = QStringLiteral("销售数量");
const QString kRemark = QStringLiteral("备注");

struct Row {
    qint64 id;
    QString name;      // null for a null
    QString customer;  // empty
    double quantity;   // NaN for a null
};

// Rows on both sides of the middle rowid, with texts of every kind.
std::vector<Row> spreadRows() {
    const double none = std::numeric_limits<double>::quiet_NaN();
    return {
        {1, QStringLiteral("晨光中性笔"), QStringLiteral("张三"), 2},
        {2, QString(), QString(), none},
        {3, QString::fromUcs4(U"\U0001F600 表情 \U0001F44D"), QStringLiteral("李四"), 0.5},
        {4, QString(300, u'岚'), QStringLiteral("Zhang"), -1},
        {150000, QStringLiteral("得力订书机"), QStringLiteral("王五"), 3},
        {150001, QString::fromUcs4(U"\U00020000宽"), QString(), 1e300},
        {299999, QStringLiteral("中性笔芯"), QStringLiteral("赵六"), 0},
    };
}

void insertRows(TempStore& ts, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        QMap<QString, QVariant> values{{QStringLiteral("ID"), r.id},
                                       {kCustomer, r.customer},
                                       {kRemark, QStringLiteral("备注%1").arg(r.id)}};
        if (!r.name.isNull()) values.insert(kName, r.name);
        if (!std::isnan(r.quantity)) values.insert(kQuantity, r.quantity);
        ts.insert(Sales, values);
    }
}

void expectRows(const Dataset& ds, const std::vector<Row>& rows) {
    ASSERT_EQ(ds.rowCount(), int(rows.size()));
    const int name = ds.columnIndex(kName), customer = ds.columnIndex(kCustomer),
              quantity = ds.columnIndex(kQuantity), remark = ds.columnIndex(kRemark);
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(ds.bookmarkAt(i), r.id);
        EXPECT_EQ(ds.isNullAt(i, name), r.name.isNull());
        EXPECT_EQ(ds.textAt(i, name), r.name.isNull() ? QString() : r.name);
        EXPECT_EQ(ds.textAt(i, customer), r.customer);
        EXPECT_FALSE(ds.isNullAt(i, customer));
        if (std::isnan(r.quantity))
            EXPECT_EQ(ds.numberAt(i, quantity), std::nullopt);
        else
            EXPECT_EQ(ds.numberAt(i, quantity), std::optional<double>(r.quantity));
        EXPECT_EQ(ds.textAt(i, remark), QStringLiteral("备注%1").arg(r.id));
    }
}

}  // namespace

TEST(LargeRead, RowsOnBothSidesOfTheMiddleReadAsStoredAndInOrder) {
    TempStore ts;
    std::vector<Row> rows = spreadRows();
    insertRows(ts, rows);
    store::Connection c;
    Dataset ds(c, Statement::table(Sales));
    ds.open();
    expectRows(ds, rows);

    // Edits to rows of either part, and a row added after them.
    const int name = ds.columnIndex(kName);
    for (int i : {1, 5}) {
        ds.moveTo(i);
        ds.edit();
        ds.setText(kName, QStringLiteral("改%1").arg(i));
        ds.setText(kQuantity, QStringLiteral("7"));
        ds.post();
        rows[i].name = QStringLiteral("改%1").arg(i);
        rows[i].quantity = 7;
    }
    ds.append();
    ds.setText(kName, QStringLiteral("新增"));
    ds.setText(kCustomer, QString());
    ds.setText(kRemark, QStringLiteral("备注300000"));
    ds.post();
    const qint64 added = ds.bookmark();
    EXPECT_EQ(added, 300000);
    rows.push_back({added, QStringLiteral("新增"), QString(), std::nan("")});
    expectRows(ds, rows);
    EXPECT_EQ(ds.textAt(1, name), QStringLiteral("改1"));

    // A delete on each side; then reloads into the old memory, a search
    // narrowing the rows, and the whole table again.
    ds.moveTo(5);
    ds.deleteCurrent();
    ds.moveTo(0);
    ds.deleteCurrent();
    rows.erase(rows.begin() + 5);
    rows.erase(rows.begin());
    expectRows(ds, rows);
    store::reopen(c, {{&ds, Statement::table(Sales)}});
    expectRows(ds, rows);
    store::reopen(c, {{&ds, Statement::containing(Sales, kName, QStringLiteral("笔"))}});
    EXPECT_EQ(keysOf(ds), (QList<qint64>{299999}));
    EXPECT_EQ(columnTexts(ds, kName), (QStringList{QStringLiteral("中性笔芯")}));
    store::reopen(c, {{&ds, Statement::table(Sales)}});
    expectRows(ds, rows);
}

// The second handle does not see this connection's own uncommitted writes:
// inside a transaction the rows are read in one pass.
TEST(LargeRead, ReadInsideATransactionShowsItsOwnWrites) {
    TempStore ts;
    insertRows(ts, spreadRows());
    store::Connection c;
    Dataset writer(c, Statement::emptyOf(Sales));
    Dataset reader(c, Statement::table(Sales));
    writer.open();
    store::Connection::Transaction t(c);
    writer.append();
    writer.setText(kName, QStringLiteral("未提交"));
    writer.post();
    reader.open();
    EXPECT_EQ(reader.rowCount(), int(spreadRows().size()) + 1);
    EXPECT_EQ(columnTexts(reader, kName).last(), QStringLiteral("未提交"));
}

// A buffer that grew past a megabyte and was trimmed below it (a large load,
// then a small search into the same memory) must keep growing as a mapping.
TEST(LargeRead, ATrimmedMappingGrowsAgainWithItsBytes) {
    store::GrowBuffer buffer;
    std::memset(buffer.tail(2 << 20), 1, 2 << 20);
    buffer.commit(2 << 20);
    buffer.rewind();
    for (std::size_t i = 0; i < 400000; ++i)
        buffer.tail(1)[0] = static_cast<unsigned char>(i), buffer.commit(1);
    buffer.trim();
    ASSERT_LT(buffer.capacity(), std::size_t(1) << 20);
    std::memset(buffer.tail(300000), 7, 300000);
    buffer.commit(300000);
    ASSERT_EQ(buffer.size(), 700000u);
    for (std::size_t i = 0; i < 400000; i += 997)
        ASSERT_EQ(buffer.data()[i], static_cast<unsigned char>(i));
    EXPECT_EQ(buffer.data()[699999], 7);
}

// A key is found by halving the rows, so every path that changes which rows
// show must keep them findable: both parts of a large read, the gaps between
// keys, deletes, a delete rolled back, an append.
TEST(LargeRead, EveryRowIsFoundByItsKeyAndNoGoneRowIs) {
    TempStore ts;
    const std::vector<Row> rows = spreadRows();
    insertRows(ts, rows);
    store::Connection c;
    Dataset ds(c, Statement::table(Sales));
    ds.open();
    const auto expectFound = [&](const std::vector<qint64>& present) {
        for (int i = 0; i < int(present.size()); ++i) {
            SCOPED_TRACE(present[i]);
            EXPECT_EQ(ds.indexOf(present[i]), i);
        }
        for (qint64 gone :
             {qint64(0), qint64(5), qint64(149999), qint64(200000), qint64(300000), qint64(-1)}) {
            if (std::find(present.begin(), present.end(), gone) == present.end()) {
                EXPECT_EQ(ds.indexOf(gone), -1) << gone;
            }
        }
    };
    std::vector<qint64> keys;
    for (const Row& r : rows) keys.push_back(r.id);
    expectFound(keys);

    // Rows gone from both parts; a failed delete puts them back in place.
    ts.exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON 表3 WHEN OLD.ID = 299999 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_THROW(ds.deleteRows({1, 4, 6}), store::Error);
    expectFound(keys);
    ts.exec(QStringLiteral("DROP TRIGGER refuse"));
    ds.deleteRows({4, 1});
    keys.erase(keys.begin() + 4);
    keys.erase(keys.begin() + 1);
    expectFound(keys);
    EXPECT_EQ(ds.indexOf(2), -1);
    EXPECT_EQ(ds.indexOf(150000), -1);

    ds.append();
    ds.setText(kName, QStringLiteral("新"));
    ds.post();
    keys.push_back(ds.bookmark());
    EXPECT_GT(keys.back(), 299999);
    expectFound(keys);
    EXPECT_TRUE(ds.refetch(150001));
    EXPECT_EQ(ds.textAt(ds.indexOf(150001), ds.columnIndex(kName)),
              QString::fromUcs4(U"\U00020000宽"));
}

// Under a limit on threads or memory the second reader's thread cannot
// start: the rows are read on this one, and nothing aborts. The limits are
// set on a child run of this very test.
TEST(LargeRead, WhenNoThreadCanStartTheRowsAreReadInOnePass) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory alone is more than the limit below.
    GTEST_SKIP() << "no limit on the address space fits a sanitizer's shadow memory";
#endif
    if (qEnvironmentVariableIsSet("LANTONG_THREADLESS_CHILD")) {
        EXPECT_THROW(std::thread([] {}).join(), std::system_error) << "threads still start";
        TempStore ts;
        insertRows(ts, spreadRows());
        store::Connection c;
        Dataset ds(c, Statement::table(Sales));
        store::reopen(c, {{&ds, Statement::table(Sales)}});
        expectRows(ds, spreadRows());
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANTONG_THREADLESS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Each new thread asks for a stack the size of the stack limit, more
    // than the address space left: it fails as under a limit on threads.
    child.setChildProcessModifier([] {
        const rlimit stack{rlim_t(4) << 30, rlim_t(4) << 30};
        const rlimit space{rlim_t(2) << 30, rlim_t(2) << 30};
        ::setrlimit(RLIMIT_STACK, &stack);
        ::setrlimit(RLIMIT_AS, &space);
    });
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=LargeRead.WhenNoThreadCanStartTheRowsAreReadInOnePass")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}
