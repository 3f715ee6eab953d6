/*
 * Tests backup, restore, verify and the cleanup of stale temporary files against a TempStore data
 * file that SetUp fills with sixty goods rows. Helpers read files back as bytes, list a folder's
 * files, read goods codes through a fresh Connection and Dataset, and build SQLite files with a
 * chosen key and set of tables to stand for files that are not this program's. Each test checks
 * the outcome and also that nothing else moved: the data file's bytes, the files beside it, and
 * modes and owners. Failures are caught as text through storeErrorOf, and a call that must succeed
 * is compared with "<no error>".
 */
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Connection.h"
#include "DataFile.h"
#include "Dataset.h"
#include "ReplacingFile.h"
#include "Schema.h"
#include "StoreTestUtil.h"
#include "TempStore.h"
#include "WorkbookReader.h"

namespace {

namespace DataFile = store::DataFile;

// Yields "<missing>" when the file cannot be opened, so a vanished file never compares equal to an
// empty one.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates or truncates the file; it is flushed and closed when f leaves scope, before the caller
// reads it.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file of a folder, hidden ones included.
QStringList filesIn(const QString& dir) {
    // Only files, not folders, and sorted by name so that lists compare in a stable order.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The 商品编码 of every goods record of a data file.
QStringList codesIn(const QString& path) {
    // A connection of its own, so the codes come from what is on disk now, not from any dataset
    // the test holds.
    store::Connection c;
    c.setConnectionString(store::Connection::connectionStringFor(path));
    Dataset goods(c, Statement::table(Goods));
    goods.open();
    return columnTexts(goods, kCode);
}

// A plain SQLite file keyed with `key` (none: not encrypted) holding the
// given tables.
void makeDatabase(const QString& path, const char* key, const QStringList& tables) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The key has to be set before any table is created, so that every page written afterwards is
    // encrypted with it.
    if (key) {
        sqlite3_exec(db, (QByteArray("PRAGMA key = '") + key + "'").constData(), nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    }
    // Only the schema tables named in `tables` are created, so a caller can leave one out to get a
    // file that lacks it.
    for (const store::TableDef& t : store::schema())
        if (tables.contains(t.name)) {
            EXPECT_EQ(sqlite3_exec(db, store::createTableSql(t).toUtf8().constData(), nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
        }
    sqlite3_close(db);
}

// The full list of schema table names, which a test trims to build an incomplete file.
QStringList allTables() {
    QStringList names;
    for (const store::TableDef& t : store::schema()) names << t.name;
    return names;
}

class DataFileTest : public ::testing::Test {
protected:
    // The recursive CTE counts i from 0 to 59, giving sixty rows G0 to G59; each name is 200
    // random bytes as 400 hex digits cut to 300 characters.
    void SetUp() override {
        // Sixty goods records with long names: a file of several pages.
        ts.exec(
            u8("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59) "
               "INSERT INTO 表1 (商品编码, 商品名称, 进货单价, 进货数量) "
               "SELECT 'G' || i, substr(hex(randomblob(200)), 1, 300), 1.5, i FROM n"));
    }
    // ts holds the data file under test; out is a separate folder for backups and test files, so
    // listings of ts.dir() stay at data.mdb.
    TempStore ts;
    QTemporaryDir out;
};

// The suffix goes on the whole name: a name without an extension gets .bak, and a name already
// ending in .bak gets a second one.
TEST_F(DataFileTest, BackupNames) {
    EXPECT_EQ(DataFile::backupNameFor(u8("/x/2024年3月")), u8("/x/2024年3月.bak"));
    EXPECT_EQ(DataFile::backupNameFor(u8("a.bak")), u8("a.bak.bak"));
}

TEST_F(DataFileTest, ABackupIsTheDataFileByteForByteAndReplacesAnEarlierOne) {
    const QString target = out.path() + u8("/2024年3月.bak");
    DataFile::backup(ts.dbPath(), target);
    EXPECT_EQ(bytesOf(target), bytesOf(ts.dbPath()));
    EXPECT_EQ(codesIn(target).size(), 60);

    ts.insertGoods(u8("新"), u8("新"), 1, 1);
    // The second backup goes to the same name; the listing below shows it replaced the first, with
    // no temporary left over.
    DataFile::backup(ts.dbPath(), target);
    EXPECT_EQ(bytesOf(target), bytesOf(ts.dbPath()));
    EXPECT_EQ(codesIn(target).size(), 61);
    EXPECT_EQ(filesIn(out.path()), QStringList{u8("2024年3月.bak")});
    DataFile::verify(target, DataFile::Depth::Full);
}

TEST_F(DataFileTest, ABackupTakesNoUnfinishedWrite) {
    store::Connection writer;
    writer.setConnectionString(store::Connection::connectionStringFor(ts.dbPath()));
    writer.open();
    {
        store::Connection::Transaction t(writer);
        // The delete is not committed while the backup runs; the backup still holds all sixty
        // rows, so it copies only committed content.
        writer.exec(u8("DELETE FROM 表1"));
        DataFile::backup(ts.dbPath(), out.path() + u8("/during.bak"));
    }  // rolled back
    EXPECT_EQ(codesIn(out.path() + u8("/during.bak")).size(), 60);
}

TEST_F(DataFileTest, AFailedBackupLeavesTheEarlierBackupAsItWas) {
    const QString target = out.path() + u8("/a.bak");
    writeBytes(target, "earlier backup");
    {
        // UnwritableFolder makes out unwritable for this scope; where it cannot, the test is
        // skipped instead of passing without checking anything.
        UnwritableFolder locked(out.path());
        if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
        // Any thrown error counts here; only the earlier backup's bytes and the folder listing
        // afterwards are checked.
        EXPECT_NE(storeErrorOf([&] { DataFile::backup(ts.dbPath(), target); }), u8("<no error>"));
    }
    EXPECT_EQ(bytesOf(target), QByteArray("earlier backup"));
    EXPECT_EQ(filesIn(out.path()), QStringList{u8("a.bak")});
    // Nor is the data file ever its own backup.
    EXPECT_NE(storeErrorOf([&] { DataFile::backup(ts.dbPath(), ts.dbPath()); }), u8("<no error>"));
    EXPECT_EQ(codesIn(ts.dbPath()).size(), 60);
}

TEST_F(DataFileTest, RestoreRefusesAnythingButABackupAndLeavesTheDataFileAlone) {
    const QString dir = out.path();
    DataFile::backup(ts.dbPath(), dir + u8("/good.bak"));
    const QByteArray good = bytesOf(dir + u8("/good.bak"));
    writeBytes(dir + u8("/empty"), {});
    writeBytes(dir + u8("/text.txt"), "这不是数据文件\nnot a database\n");
    // Half of a good backup's bytes, expected to be reported as damaged rather than as a foreign
    // file.
    writeBytes(dir + u8("/truncated.bak"), good.left(good.size() / 2));
    makeDatabase(dir + u8("/plain.db"), nullptr, allTables());
    makeDatabase(dir + u8("/otherkey.db"), "another password", allTables());
    QStringList without3 = allTables();
    without3.removeAll(u8("表3"));
    // The key that makeDatabase uses elsewhere for this program's files, but with one table
    // missing, so opening alone is not enough to accept it.
    makeDatabase(dir + u8("/no3.db"), "315846092733", without3);
    {
        store::Connection c;
        c.setConnectionString(store::Connection::connectionStringFor(dir + u8("/nocolumn.db")));
        // The file is created first and the tables are then made through c, with the goods table
        // short by its last column.
        store::Connection::createFile(dir + u8("/nocolumn.db"));
        for (const store::TableDef& t : store::schema()) {
            store::TableDef changed = t;
            if (t.name == Goods) changed.columns.removeLast();  // no 备注
            c.exec(store::createTableSql(changed));
        }
    }

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.bak", "不存在"},
        {"empty", "空文件"},
        {"text.txt", "不是本软件的数据文件"},
        {"plain.db", "不是本软件的数据文件"},
        {"otherkey.db", "不是本软件的数据文件"},
        {"no3.db", "没有数据表“表3”"},
        {"nocolumn.db", "没有列“备注”"},
        {"truncated.bak", "损坏"},
    };
    // Taken once; every refused case must leave both the data file's bytes and the files beside it
    // exactly as they were.
    const QByteArray before = bytesOf(ts.dbPath());
    const QStringList beside = filesIn(ts.dir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error =
            storeErrorOf([&] { DataFile::restore(dir + u8("/") + u8(c.name), ts.dbPath()); });
        // Only a fragment of the message is checked, the part naming the reason for that case.
        EXPECT_TRUE(error.contains(u8(c.reason))) << error.toStdString();
        EXPECT_EQ(bytesOf(ts.dbPath()), before);
        EXPECT_EQ(filesIn(ts.dir()), beside);
    }
    // Nor does the data file replace itself.
    EXPECT_TRUE(storeErrorOf([&] {
                    // Source and target are the same path, which must be refused with its own
                    // reason.
                    DataFile::restore(ts.dbPath(), ts.dbPath());
                }).contains(u8("正在使用的数据文件")));
    EXPECT_EQ(bytesOf(ts.dbPath()), before);
}

TEST_F(DataFileTest, RestoreBringsBackTheBackupAndNoJournalOfTheOldFile) {
    const QString backup = out.path() + u8("/saved.bak");
    DataFile::backup(ts.dbPath(), backup);

    // Later work, and a journal of an interrupted write beside the file.
    ts.exec(u8("DELETE FROM 表1 WHERE ID > 10"));
    {
        store::Connection c;
        c.setConnectionString(store::Connection::connectionStringFor(ts.dbPath()));
        c.open();
        // A one-page cache makes SQLite spill changed pages to the file during the transaction, so
        // the journal copied below holds real content.
        c.exec(u8("PRAGMA cache_size = 1"));
        c.exec(u8("BEGIN IMMEDIATE"));
        c.exec(u8("UPDATE 表1 SET 商品名称 = 'changed'"));
        QFile::copy(ts.dbPath() + u8("-journal"), out.path() + u8("/journal"));
        c.exec(u8("ROLLBACK"));
    }
    ASSERT_TRUE(QFile::exists(out.path() + u8("/journal")));
    // The copied journal put back beside the data file looks like an interrupted write; SQLite
    // would roll such a journal into the restored file on its next open.
    QFile::copy(out.path() + u8("/journal"), ts.dbPath() + u8("-journal"));

    DataFile::restore(backup, ts.dbPath());
    // The restore removes the old file's journal, so the restored bytes are not changed by a
    // rollback on the next open.
    EXPECT_FALSE(QFile::exists(ts.dbPath() + u8("-journal")));
    EXPECT_EQ(bytesOf(ts.dbPath()), bytesOf(backup));
    EXPECT_EQ(codesIn(ts.dbPath()).size(), 60);
    EXPECT_EQ(filesIn(ts.dir()), QStringList{u8("data.mdb")});
    DataFile::verify(ts.dbPath(), DataFile::Depth::Full);
}

// A journal of an unfinished write beside `path`, as a killed program leaves
// it: taken while a write was half done, put back after the rollback.
void leaveHotJournal(const QString& path) {
    const QString saved = path + u8(".saved-journal");
    {
        store::Connection c;
        c.setConnectionString(store::Connection::connectionStringFor(path));
        c.open();
        c.exec(u8("PRAGMA cache_size = 1"));
        c.exec(u8("BEGIN IMMEDIATE"));
        c.exec(u8("UPDATE 表1 SET 商品名称 = 'changed'"));
        QFile::copy(path + u8("-journal"), saved);
        c.exec(u8("ROLLBACK"));
    }
    ASSERT_TRUE(QFile::exists(saved));
    // Renamed rather than copied, so only the -journal file remains beside `path`.
    ASSERT_TRUE(QFile::rename(saved, path + u8("-journal")));
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Masked with 07777 so that only permission, set-id and sticky bits are compared, not the file
    // type.
    return st.st_mode & 07777;
}

TEST_F(DataFileTest, RestoreOnlyEverReadsTheChosenFileAndItsJournal) {
    const QString chosen = out.path() + u8("/saved.bak");
    DataFile::backup(ts.dbPath(), chosen);
    // The chosen backup now has a journal beside it; opening it through SQLite would roll that
    // journal back and change both files.
    leaveHotJournal(chosen);
    const QByteArray chosenBytes = bytesOf(chosen);
    const QByteArray journalBytes = bytesOf(chosen + u8("-journal"));
    // Emptying the goods here means the sixty codes found afterwards can only have come from the
    // restore.
    ts.exec(u8("DELETE FROM 表1"));

    DataFile::restore(chosen, ts.dbPath());
    EXPECT_EQ(bytesOf(chosen), chosenBytes);
    EXPECT_EQ(bytesOf(chosen + u8("-journal")), journalBytes);
    EXPECT_EQ(filesIn(out.path()), QStringList({u8("saved.bak"), u8("saved.bak-journal")}));
    // The data file is the chosen file's bytes as they lie on disk.
    EXPECT_EQ(bytesOf(ts.dbPath()), chosenBytes);
    EXPECT_EQ(codesIn(ts.dbPath()).size(), 60);
}

TEST_F(DataFileTest, TheDataFileItselfIsRefusedByAnyNameBeforeAnythingIsWritten) {
    // A symbolic link and a hard link both reach the data file under another name, so a check by
    // path alone would not catch them.
    ASSERT_TRUE(QFile::link(ts.dbPath(), out.path() + u8("/symlink.mdb")));
    ASSERT_EQ(::link(QFile::encodeName(ts.dbPath()).constData(),
                     QFile::encodeName(out.path() + u8("/hardlink.mdb")).constData()),
              0);
    const QByteArray before = bytesOf(ts.dbPath());
    for (const char* name : {"symlink.mdb", "hardlink.mdb"}) {
        SCOPED_TRACE(name);
        const QString other = out.path() + u8("/") + u8(name);
        EXPECT_TRUE(storeErrorOf([&] {
                        // Constructing Restore is enough to be refused, so the check runs before
                        // any byte is written.
                        DataFile::Restore refused(other, ts.dbPath());
                    }).contains(u8("正在使用的数据文件")));
        EXPECT_NE(storeErrorOf([&] { DataFile::backup(ts.dbPath(), other); }), u8("<no error>"));
        EXPECT_TRUE(storeErrorOf([&] {
                        DataFile::refuseDataFileAsOutput(other, ts.dbPath());
                    }).contains(u8("正在使用的数据文件")));
    }
    EXPECT_EQ(bytesOf(ts.dbPath()), before);
    EXPECT_EQ(filesIn(ts.dir()), QStringList{u8("data.mdb")});
    // A new output path that does not lead to the data file is accepted.
    EXPECT_EQ(storeErrorOf([&] {
                  DataFile::refuseDataFileAsOutput(out.path() + u8("/new.pdf"), ts.dbPath());
              }),
              u8("<no error>"));
}

// A replaced file keeps its mode and owner; a new backup takes the data
// file's mode, whatever the umask.
TEST_F(DataFileTest, BackupAndRestoreKeepTheModesAndOwners) {
    ASSERT_EQ(::chmod(QFile::encodeName(ts.dbPath()).constData(), 0600), 0);
    const QString fresh = out.path() + u8("/new.bak");
    DataFile::backup(ts.dbPath(), fresh);
    // A backup that did not exist before takes the data file's mode, 0600.
    EXPECT_EQ(modeOf(fresh), mode_t(0600));

    const QString earlier = out.path() + u8("/earlier.bak");
    writeBytes(earlier, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(earlier).constData(), 0640), 0);
    DataFile::backup(ts.dbPath(), earlier);
    // Replacing an existing backup keeps its own 0640, not the data file's 0600.
    EXPECT_EQ(modeOf(earlier), mode_t(0640));
    EXPECT_EQ(bytesOf(earlier), bytesOf(ts.dbPath()));

    // Another owner, where this user may give files away (root may).
    const bool chown = ::chown(QFile::encodeName(ts.dbPath()).constData(), 4321, 4322) == 0;
    // Set after the chown, so the restore below must keep 0604 rather than take the backup's 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(ts.dbPath()).constData(), 0604), 0);
    DataFile::restore(fresh, ts.dbPath());
    EXPECT_EQ(modeOf(ts.dbPath()), mode_t(0604));
    // The owner is checked only where the chown above succeeded.
    if (chown) {
        struct stat st {};
        ::stat(QFile::encodeName(ts.dbPath()).constData(), &st);
        EXPECT_EQ(st.st_uid, uid_t(4321));
        EXPECT_EQ(st.st_gid, gid_t(4322));
    }
    EXPECT_EQ(bytesOf(ts.dbPath()), bytesOf(fresh));
}

// A temporary file of this program that nobody holds was left by a killed
// copy and goes; one another running copy is writing stays, and so do files
// that are not this program's.
TEST_F(DataFileTest, StaleTemporaryFilesGoAndHeldOnesStay) {
    const QString dir = out.path();
    const QString prefix = QString::fromLatin1(store::ReplacingFile::kTemporaryPrefix);
    // Two files carry the program's temporary prefix and a random ending; the dot file below has
    // the same shape without the prefix.
    writeBytes(dir + u8("/") + prefix + u8("a.bak.Ab12Cd"), "left by a killed backup");
    writeBytes(dir + u8("/") + prefix + u8("data.mdb.Zz99Yy"), "left by a killed restore");
    writeBytes(dir + u8("/.report.pdf.x1y2z3"), "not ours");
    writeBytes(dir + u8("/notes.txt"), "not ours");
    const QString held = dir + u8("/") + prefix + u8("b.bak.Qq11Ww");
    writeBytes(held, "being written");
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An exclusive flock on this file stands for another running copy that is writing it; a
    // cleaner must leave a locked temporary alone.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    // A backup into the folder cleans it first; its own temporary is held
    // while it is written, so a cleaner meanwhile leaves it alone.
    {
        // Constructing the ReplacingFile has already cleaned the folder of the two unheld
        // temporaries, and it holds its own temporary while in scope.
        store::ReplacingFile writing(dir + u8("/b.bak"));
        const QString mine = QFileInfo(QFile::decodeName(writing.temporaryPath())).fileName();
        EXPECT_TRUE(mine.startsWith(prefix + u8("b.bak."))) << mine.toStdString();
        // Nothing is left to remove: one temporary is locked through fd and the other is held by
        // `writing`.
        EXPECT_EQ(store::ReplacingFile::removeStale(dir), 0);
        QStringList expected{prefix + u8("b.bak.Qq11Ww"), mine, u8(".report.pdf.x1y2z3"),
                             u8("notes.txt")};
        QStringList present = filesIn(dir);
        expected.sort();
        present.sort();
        EXPECT_EQ(present, expected);
    }
    ::close(fd);
    // With fd closed and `writing` destroyed, only the formerly held file is stale, so exactly one
    // is removed.
    EXPECT_EQ(store::ReplacingFile::removeStale(dir), 1);
    // The temporary of `writing` is gone as well, and the files without the prefix stay.
    EXPECT_EQ(filesIn(dir), QStringList({u8(".report.pdf.x1y2z3"), u8("notes.txt")}));
}

}  // namespace

// A restore while another program is in the middle of a write would take
// that program's journal away and leave its commit to a file no longer
// there: it is refused, and the writer's commit goes through.
TEST_F(DataFileTest, ARestoreWaitsForNoWriterAndRefusesWhileOneWrites) {
    ts.insertGoods(u8("OLD"), u8("原有"), 1, 1);
    const QString backup = out.path() + u8("/before.bak");
    DataFile::backup(ts.dbPath(), backup);

    store::Connection writer;
    writer.setConnectionString(store::Connection::connectionStringFor(ts.dbPath()));
    // BEGIN IMMEDIATE takes the write lock; with the insert pending, a journal lies beside the
    // data file.
    writer.exec(u8("BEGIN IMMEDIATE"));
    writer.exec(u8("INSERT INTO 表1 (商品编码) VALUES ('WRITING')"));
    // Returns the caught error, or a made-up one if restore returned normally, so the checks below
    // fail with a readable message.
    const store::Error refused = [&] {
        try {
            DataFile::restore(backup, ts.dbPath());
        } catch (const store::Error& e) {
            return e;
        }
        return store::Error(u8("the restore went ahead"));
    }();
    EXPECT_EQ(refused.kind(), store::FailureKind::Locked) << refused.message().toStdString();
    EXPECT_TRUE(refused.message().contains(u8("正被另一个程序使用")))
        << refused.message().toStdString();
    // The writer's journal is still there, so the refused restore touched nothing.
    EXPECT_TRUE(QFileInfo::exists(ts.dbPath() + u8("-journal")));
    writer.exec(u8("COMMIT"));
    // The commit went through after the refusal, and it removed the journal.
    EXPECT_TRUE(codesIn(ts.dbPath()).contains(u8("WRITING")));
    EXPECT_FALSE(QFileInfo::exists(ts.dbPath() + u8("-journal")));

    // Once nobody writes, the restore goes ahead.
    DataFile::restore(backup, ts.dbPath());
    // The restored file has the row from before the backup and not the one committed after it.
    const QStringList restored = codesIn(ts.dbPath());
    EXPECT_TRUE(restored.contains(u8("OLD")));
    EXPECT_FALSE(restored.contains(u8("WRITING")));
}
