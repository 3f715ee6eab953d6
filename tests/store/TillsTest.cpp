#include <gtest/gtest.h>

#include <QDir>
#include <memory>

#include "Connection.h"
#include "DataFile.h"
#include "Dataset.h"
#include "Engine.h"
#include "Ledgers.h"
#include "ServerEngine.h"
#include "ServerLedger.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

// Several tills on one server ledger: each reads only what the others
// changed, and none writes over a change it has not seen.
namespace {

using store::Connection;

// One till: its own connection to the server, as another PC has.
struct Till {
    Till() { connection.setConnectionString(Connection::currentConnectionString()); }
    Connection connection;
};

// Every key and every column's text of a snapshot, in order.
QList<QStringList> everything(const Dataset& ds) {
    QList<QStringList> rows;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList row{QString::number(ds.bookmarkAt(r))};
        for (int c = 0; c < ds.columnCount(); ++c)
            row << (ds.isNullAt(r, c) ? QStringLiteral("<null>") : ds.textAt(r, c));
        rows << row;
    }
    return rows;
}

// The whole table as a fresh read on another connection shows it.
QList<QStringList> freshRead(const QString& table) {
    Till other;
    Dataset ds(other.connection, Statement::table(table));
    ds.open();
    return everything(ds);
}

void setAndPost(Dataset& ds, qint64 key, const QString& column, const QString& text) {
    ASSERT_TRUE(ds.gotoBookmark(key));
    ds.edit();
    ds.setText(column, text);
    ds.post();
}

void deleteRow(Dataset& ds, qint64 key) {
    ASSERT_TRUE(ds.gotoBookmark(key));
    ds.deleteCurrent();
}

class Tills : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SERVER(Ledger::Server);
        ts = std::make_unique<TempStore>(Ledger::Server);
        for (int i = 1; i <= 12; ++i)
            keys << ts->insertGoods(QStringLiteral("G%1").arg(i), u8("商品%1").arg(i), i, 10);
    }
    std::unique_ptr<TempStore> ts;
    QList<qint64> keys;
};

}  // namespace

// Till B adds, modifies and deletes; till A's list catches up: it equals a
// fresh read of the whole table, its current row stays, the views hear
// single rows (no reset), and only the changed rows and keys were read.
TEST_F(Tills, ACatchUpEqualsAFreshReadKeepsTheCurrentRowAndReadsOnlyTheChanges) {
    Till a, b;
    Dataset listA(a.connection, Statement::table(Goods));
    Dataset listB(b.connection, Statement::table(Goods));
    listA.open();
    listB.open();
    ASSERT_TRUE(listA.tracksChanges());
    ASSERT_TRUE(listA.gotoBookmark(keys[8]));
    int resets = 0, inserted = 0, changed = 0, removed = 0;
    QObject::connect(&listA, &Dataset::reset, [&] { ++resets; });
    QObject::connect(&listA, &Dataset::rowInserted, [&] { ++inserted; });
    QObject::connect(&listA, &Dataset::rowChanged, [&] { ++changed; });
    QObject::connect(&listA, &Dataset::rowRemoved, [&] { ++removed; });

    listB.append();
    listB.setText(kCode, QStringLiteral("NEW"));
    listB.setText(store::Columns::Stock, QStringLiteral("7"));
    listB.post();
    setAndPost(listB, keys[2], store::Columns::Name, u8("改过的名称"));
    setAndPost(listB, keys[10], store::Columns::Stock, QStringLiteral("3.5"));
    deleteRow(listB, keys[0]);  // before A's current row
    deleteRow(listB, keys[11]);

    ASSERT_TRUE(listA.catchUp());
    EXPECT_EQ(everything(listA), freshRead(Goods));
    EXPECT_EQ(listA.bookmark(), keys[8]);
    EXPECT_EQ(listA.changedRowsRead(), 5);  // 1 added + 2 modified + 2 deleted keys
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(removed, 2);

    // Nothing new: nothing read. A's own write is not read back as news.
    ASSERT_TRUE(listA.catchUp());
    EXPECT_EQ(listA.changedRowsRead(), 5);
    setAndPost(listA, keys[4], store::Columns::Remark, u8("A 的备注"));
    ASSERT_TRUE(listA.catchUp());
    EXPECT_EQ(everything(listA), freshRead(Goods));
    EXPECT_EQ(listA.bookmark(), keys[4]);
}

// A transaction that took its change number first but commits last is not
// skipped by a till that caught up in between.
TEST_F(Tills, AChangeCommittedAfterALaterOneIsStillRead) {
    Till a, b, slow;
    Dataset listA(a.connection, Statement::table(Goods));
    listA.open();
    Dataset listB(b.connection, Statement::table(Goods));
    Dataset listSlow(slow.connection, Statement::table(Goods));
    listB.open();
    listSlow.open();

    {
        Connection::Transaction open(slow.connection);
        setAndPost(listSlow, keys[1], store::Columns::Remark, u8("慢的"));
        setAndPost(listB, keys[2], store::Columns::Remark, u8("快的"));
        ASSERT_TRUE(listA.catchUp());
        open.commit();
    }
    ASSERT_TRUE(listA.catchUp());
    EXPECT_EQ(everything(listA), freshRead(Goods));
}

// A restore replaces every row, and a pruned record of deletes no longer
// covers an old snapshot: a catch-up then refuses, and reading anew is left
// to the caller. A snapshot newer than the pruning still catches up.
TEST_F(Tills, RestoreAndPruningAskForAWholeRead) {
    Till a, b;
    Dataset listA(a.connection, Statement::table(Goods));
    Dataset listB(b.connection, Statement::table(Goods));
    listA.open();
    listB.open();
    const QString backup = QDir(ts->dir()).filePath(QStringLiteral("backup.mdb"));
    store::ServerLedger::backup(ts->connectionString(), backup);
    deleteRow(listB, keys[3]);
    store::ServerLedger::restore(backup, ts->connectionString());
    // The planner knows what the restore brought (-1: never counted), so a
    // catch-up's change-number lookup is not planned as a whole-table read.
    {
        auto planned = a.connection.engine().prepare(
            QStringLiteral("select min(reltuples) from pg_class where relname in (?, ?)"));
        planned->bindText(1, Goods);
        planned->bindText(2, Sales);
        ASSERT_TRUE(planned->step());
        EXPECT_GE(planned->number(0), 0) << "restore left the tables unanalyzed";
    }
    EXPECT_FALSE(listA.catchUp());
    listA.close();
    listA.open();
    EXPECT_EQ(everything(listA), freshRead(Goods));

    listB.close();
    listB.open();
    deleteRow(listB, keys[5]);
    Dataset later(b.connection, Statement::table(Goods));
    later.open();
    deleteRow(listB, keys[6]);
    // Pruned up to the delete that A has not seen and `later` has.
    auto q = b.connection.engine().prepare(
        QStringLiteral("select lantong_change from lantong_deleted where key = ?"));
    q->bindKey(1, keys[5]);
    ASSERT_TRUE(q->step());
    const qint64 pruned = q->key(0);
    q.reset();
    store::ServerLedger::pruneDeletedKeys(b.connection, pruned);
    EXPECT_FALSE(listA.catchUp());
    EXPECT_TRUE(later.catchUp()) << "pruned below this snapshot's number";
    EXPECT_EQ(everything(later), freshRead(Goods));
}

// A till's start forgets the deleted keys older than the last so many
// change numbers, and only then: a list current to less reads its table
// whole, one current to more catches up as before. A floor nothing is below
// writes nothing.
TEST_F(Tills, AStartPrunesOnlyTheDeletedKeysPastTheKeptChanges) {
    Till a, b;
    Dataset old(a.connection, Statement::table(Goods));
    old.open();
    Dataset listB(b.connection, Statement::table(Goods));
    listB.open();
    deleteRow(listB, keys[0]);
    Dataset recent(a.connection, Statement::table(Goods));
    recent.open();
    setAndPost(listB, keys[1], store::Columns::Remark, u8("改"));
    deleteRow(listB, keys[2]);
    const auto numbers = [&](const QString& where) {
        auto q = b.connection.engine().prepare(
            QStringLiteral("select lantong_change from lantong_deleted where %1 order by 1")
                .arg(where));
        QList<qint64> out;
        while (q->step()) out << q->key(0);
        return out;
    };
    const QList<qint64> deleted = numbers(QStringLiteral("key is not null"));
    ASSERT_EQ(deleted.size(), 2);
    // The sequence's last number is the second delete's, the modify's the
    // one before: keeping two changes prunes up to the first delete.
    const qint64 kept = 2;
    EXPECT_FALSE(store::ServerLedger::pruneOldDeletedKeys(b.connection, kept + 1));
    EXPECT_EQ(numbers(QStringLiteral("true")), deleted) << "nothing written without a prune";
    EXPECT_TRUE(store::ServerLedger::pruneOldDeletedKeys(b.connection, kept));
    EXPECT_EQ(numbers(QStringLiteral("key is not null")), QList<qint64>{deleted[1]});
    EXPECT_FALSE(old.catchUp()) << "current to less than the floor";
    EXPECT_TRUE(recent.catchUp());
    EXPECT_EQ(everything(recent), freshRead(Goods));
    EXPECT_FALSE(store::ServerLedger::pruneOldDeletedKeys(b.connection, kept));
}

// The change number never leaves the server: no dataset column, nothing in
// a backup's tables.
TEST_F(Tills, TheChangeNumberIsNoColumnOfTheProgram) {
    Till a;
    Dataset listA(a.connection, Statement::table(Goods));
    listA.open();
    EXPECT_EQ(listA.columnIndex(Statement::changeColumn()), -1);
    EXPECT_EQ(listA.columnCount(), store::knownTable(Goods).columns.size());
    const QString backup = QDir(ts->dir()).filePath(QStringLiteral("backup.mdb"));
    store::ServerLedger::backup(ts->connectionString(), backup);
    Connection file;
    file.setConnectionString(Connection::connectionStringFor(backup));
    for (const store::TableDef& t : store::schema()) {
        auto q = file.engine().prepare(QStringLiteral("PRAGMA table_info(%1)").arg(t.name));
        QStringList names;
        while (q->step()) names << q->text(1);
        EXPECT_EQ(names.size(), t.columns.size()) << t.name.toStdString();
        EXPECT_FALSE(names.contains(Statement::changeColumn())) << t.name.toStdString();
    }
}

// Till A modifies a record that till B changed or deleted since A read it:
// nothing is written, A's snapshot shows the record as stored now (or no
// longer holds it), and the error says which. A delete of a record already
// deleted elsewhere passes.
TEST_F(Tills, AModifyOfARecordChangedElsewhereWritesNothing) {
    Till a, b;
    Dataset listA(a.connection, Statement::table(Goods));
    Dataset listB(b.connection, Statement::table(Goods));
    listA.open();
    listB.open();
    const QVariant remark = ts->cell(Goods, keys[0], store::Columns::Remark);
    setAndPost(listB, keys[0], store::Columns::Name, u8("B 改的"));

    ASSERT_TRUE(listA.gotoBookmark(keys[0]));
    listA.edit();
    listA.setText(store::Columns::Remark, u8("A 改的"));
    try {
        listA.post();
        FAIL() << "A's modify went through";
    } catch (const store::StaleRecord& e) {
        EXPECT_FALSE(e.deleted());
        EXPECT_EQ(e.message(), u8("该记录已被其他电脑修改，已显示最新内容，请重新修改。"));
    }
    EXPECT_EQ(listA.text(store::Columns::Name), u8("B 改的"));
    EXPECT_EQ(ts->cell(Goods, keys[0], store::Columns::Remark), remark);
    // Now that A has seen B's change, its modify is stored.
    setAndPost(listA, keys[0], store::Columns::Remark, u8("A 改的"));
    EXPECT_EQ(ts->cell(Goods, keys[0], store::Columns::Remark), QVariant(u8("A 改的")));

    deleteRow(listB, keys[1]);
    ASSERT_TRUE(listA.gotoBookmark(keys[1]));
    listA.edit();
    listA.setText(store::Columns::Remark, u8("晚了"));
    try {
        listA.post();
        FAIL() << "A's modify of a deleted record went through";
    } catch (const store::StaleRecord& e) {
        EXPECT_TRUE(e.deleted());
        EXPECT_EQ(e.message(), u8("该记录已被其他电脑删除。"));
    }
    EXPECT_EQ(listA.indexOf(keys[1]), -1);
    EXPECT_EQ(ts->count(Goods), 11);

    deleteRow(listB, keys[2]);
    EXPECT_EQ(storeErrorOf([&] { deleteRow(listA, keys[2]); }), QStringLiteral("<no error>"));
    EXPECT_EQ(listA.indexOf(keys[2]), -1);
}

// Till A deletes records that till B changed after A read them: nothing is
// deleted, A sees them as they are now, and a second delete, now that A has
// seen the change, goes through. One record or a selection alike.
TEST_F(Tills, ADeleteOfARecordChangedElsewhereDeletesNothing) {
    Till a, b;
    Dataset listA(a.connection, Statement::table(Goods));
    Dataset listB(b.connection, Statement::table(Goods));
    listA.open();
    listB.open();
    const QString latest =
        u8("该记录已被其他电脑修改，已显示最新内容，没有删除。如仍要删除，请核对后再删除一次。");

    setAndPost(listB, keys[0], store::Columns::Name, u8("B 改的"));
    ASSERT_TRUE(listA.gotoBookmark(keys[0]));
    EXPECT_EQ(storeErrorOf([&] { listA.deleteCurrent(); }), latest);
    EXPECT_EQ(ts->count(Goods), 12);
    ASSERT_TRUE(listA.gotoBookmark(keys[0]));
    EXPECT_EQ(listA.text(store::Columns::Name), u8("B 改的"));
    EXPECT_EQ(storeErrorOf([&] { listA.deleteCurrent(); }), QStringLiteral("<no error>"));
    EXPECT_EQ(ts->count(Goods), 11);

    // A selection of three, one of them changed by B: none is deleted.
    setAndPost(listB, keys[5], store::Columns::Name, u8("B 又改的"));
    const std::vector<int> rows{listA.indexOf(keys[4]), listA.indexOf(keys[5]),
                                listA.indexOf(keys[6])};
    EXPECT_EQ(storeErrorOf([&] { listA.deleteRows(rows); }), latest);
    EXPECT_EQ(ts->count(Goods), 11);
    EXPECT_EQ(everything(listA), freshRead(Goods));
    EXPECT_EQ(storeErrorOf([&] {
                  listA.deleteRows(
                      {listA.indexOf(keys[4]), listA.indexOf(keys[5]), listA.indexOf(keys[6])});
              }),
              QStringLiteral("<no error>"));
    EXPECT_EQ(ts->count(Goods), 8);
}
