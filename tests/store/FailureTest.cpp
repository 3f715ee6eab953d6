// Each kind of failure on a file is told apart, in Chinese first, with the
// engine's and the system's words below.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>

#include "Connection.h"
#include "Dataset.h"
#include "Failure.h"
#include "StoreTestUtil.h"
#include "TempStore.h"
#include "WorkbookReader.h"

namespace {

using store::FailureKind;

const char* nameOf(FailureKind kind) {
    switch (kind) {
        case FailureKind::NotOurs:
            return "NotOurs";
        case FailureKind::Damaged:
            return "Damaged";
        case FailureKind::Locked:
            return "Locked";
        case FailureKind::ReadOnlyFile:
            return "ReadOnlyFile";
        case FailureKind::ReadOnlyFolder:
            return "ReadOnlyFolder";
        case FailureKind::DiskFull:
            return "DiskFull";
        case FailureKind::Missing:
            return "Missing";
        case FailureKind::NoPermission:
            return "NoPermission";
        case FailureKind::IoError:
            return "IoError";
        case FailureKind::Other:
            return "Other";
    }
    return "?";
}

TEST(Failure, TheEnginesCodesAndTheSystemsErrorsAreToldApart) {
    QTemporaryDir dir;
    const QString file = dir.path() + u8("/data.mdb");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString missing = dir.path() + u8("/missing.mdb");
    const struct {
        int code;
        int error;
        const QString& path;
        FailureKind kind;
    } cases[] = {
        {SQLITE_NOTADB, 0, file, FailureKind::NotOurs},
        {SQLITE_CORRUPT, 0, file, FailureKind::Damaged},
        {SQLITE_CORRUPT_VTAB, 0, file, FailureKind::Damaged},
        {SQLITE_BUSY, 0, file, FailureKind::Locked},
        {SQLITE_LOCKED, 0, file, FailureKind::Locked},
        {SQLITE_BUSY_SNAPSHOT, 0, file, FailureKind::Locked},
        {SQLITE_FULL, 0, file, FailureKind::DiskFull},
        {SQLITE_IOERR_WRITE, ENOSPC, file, FailureKind::DiskFull},
        {SQLITE_IOERR_FSYNC, EDQUOT, file, FailureKind::DiskFull},
        {SQLITE_IOERR_READ, EIO, file, FailureKind::IoError},
        {SQLITE_IOERR_SHORT_READ, 0, file, FailureKind::IoError},
        {SQLITE_IOERR_WRITE, EROFS, file, FailureKind::ReadOnlyFile},
        {SQLITE_READONLY, 0, file, FailureKind::ReadOnlyFile},
        {SQLITE_READONLY_ROLLBACK, 0, file, FailureKind::ReadOnlyFile},
        {SQLITE_CANTOPEN, ENOENT, missing, FailureKind::Missing},
        {SQLITE_CANTOPEN, EROFS, file, FailureKind::ReadOnlyFile},
        {SQLITE_CANTOPEN, 0, dir.path(), FailureKind::Other},  // a folder by that name
        {SQLITE_PERM, 0, file, FailureKind::NoPermission},
        {SQLITE_CONSTRAINT, 0, file, FailureKind::Other},
        {SQLITE_ERROR, 0, file, FailureKind::Other},
        {SQLITE_IOERR_NOMEM, 0, file, FailureKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sqlite3_errstr(c.code));
        EXPECT_STREQ(nameOf(store::classifyEngineFailure(c.code, c.error, c.path)), nameOf(c.kind));
    }

    // Only the engine's words at hand.
    const struct {
        const char* text;
        FailureKind kind;
    } texts[] = {
        {"file is encrypted or is not a database", FailureKind::NotOurs},
        {"database disk image is malformed", FailureKind::Damaged},
        {"database is locked", FailureKind::Locked},
        {"attempt to write a readonly database", FailureKind::ReadOnlyFile},
        {"database or disk is full", FailureKind::DiskFull},
        {"disk I/O error", FailureKind::IoError},
        {"UNIQUE constraint failed: 表1.ID", FailureKind::Other},
    };
    for (const auto& t : texts)
        EXPECT_STREQ(nameOf(store::classifyEngineText(u8(t.text))), nameOf(t.kind)) << t.text;
}

TEST(Failure, EveryKindHasAChineseFirstLineOfItsOwnNamingTheFile) {
    const QString path = u8("/店/data.mdb");
    QSet<QString> lines;
    for (FailureKind kind :
         {FailureKind::NotOurs, FailureKind::Damaged, FailureKind::Locked,
          FailureKind::ReadOnlyFile, FailureKind::ReadOnlyFolder, FailureKind::DiskFull,
          FailureKind::Missing, FailureKind::NoPermission, FailureKind::IoError}) {
        SCOPED_TRACE(nameOf(kind));
        const QString line = store::failureLine(kind, path);
        EXPECT_FALSE(line.contains(u'\n'));
        EXPECT_GT(line.at(0).unicode(), 0x7f) << line.toStdString();
        // The folder is what a read-only folder names.
        EXPECT_TRUE(line.contains(kind == FailureKind::ReadOnlyFolder ? u8("“/店”") : path))
            << line.toStdString();
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), 9);
    EXPECT_TRUE(store::failureLine(FailureKind::Other, path).isEmpty());
    EXPECT_TRUE(
        store::failureLine(FailureKind::Damaged, path).contains(u8("已经损坏，请从备份恢复")));
    // The system's words go with the engine's where they tell the same story.
    EXPECT_EQ(store::engineCause(u8("disk I/O error"), ENOSPC, FailureKind::DiskFull, path),
              u8("disk I/O error（") + store::systemText(ENOSPC) + u8("）"));
    EXPECT_EQ(store::engineCause(u8("disk I/O error"), EIO, FailureKind::IoError, path),
              u8("disk I/O error（") + store::systemText(EIO) + u8("）"));
    EXPECT_EQ(store::engineCause(u8("unable to open database file"), ENOENT,
                                 FailureKind::ReadOnlyFolder, path),
              u8("unable to open database file"));
    // A failed write says the system's reason below.
    EXPECT_EQ(
        store::writeFailure(ENOSPC, path, u8("写不了")),
        store::failureLine(FailureKind::DiskFull, path) + u8("\n") + store::systemText(ENOSPC));
    // A refused read is a question of reading it, whatever its mode says of
    // writing (the chosen backup of a restore, the data file of a backup).
    for (const int error : {EACCES, EPERM})
        EXPECT_EQ(store::readFailure(error, path, u8("读不了")),
                  store::failureLine(FailureKind::NoPermission, path) + u8("\n") +
                      store::systemText(error));
}

// A file cut to half its size opens with the key; reading it is where the
// damage shows, and is told as damage, not as a question of permissions.
TEST(Failure, ACutOffFileIsToldAsDamaged) {
    TempStore ts;
    ts.exec(
        u8("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
           "INSERT INTO 表3 (商品名称, 客户姓名) SELECT hex(randomblob(60)), 'x' FROM n"));
    QFile file(ts.dbPath());
    ASSERT_TRUE(file.resize(file.size() / 2));

    store::Connection c;
    c.setConnectionString(store::Connection::connectionStringFor(ts.dbPath()));
    const QString error = storeErrorOf([&] {
        Dataset sales(c, Statement::table(Sales));
        sales.open();
    });
    EXPECT_TRUE(error.section(u'\n', 0, 0).contains(u8("已经损坏，请从备份恢复")))
        << error.toStdString();
    // What to do, in the shop's words only.
    EXPECT_TRUE(error.contains(u8("lantong-cli check"))) << error.toStdString();
    EXPECT_FALSE(error.contains(u8("malformed"))) << error.toStdString();
}

// The file can be written, its folder cannot: the engine cannot put its
// journal beside it, and the add says so, not only "unable to open".
TEST(Failure, AnAddInAReadOnlyFolderSaysTheFolderCannotBeWritten) {
    TempStore ts;
    store::Connection c;
    c.setConnectionString(store::Connection::connectionStringFor(ts.dbPath()));
    Dataset goods(c, Statement::table(Goods));
    goods.open();
    UnwritableFolder locked(ts.dir());
    if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
    const QString error = storeErrorOf([&] {
        goods.append();
        goods.setText(kCode, u8("A1"));
        goods.post();
    });
    EXPECT_EQ(error.section(u'\n', 0, 0),
              store::failureLine(FailureKind::ReadOnlyFolder, ts.dbPath()));
    EXPECT_TRUE(error.section(u'\n', 1).startsWith(u8("unable to open database file")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(store::systemText(ENOENT))) << error.toStdString();
}

}  // namespace
