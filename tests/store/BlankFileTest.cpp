// A blank data file: complete or not there at all, and never over a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BlankFile.h"
#include "Connection.h"
#include "DataFile.h"
#include "Dataset.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace {

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(BlankFile, HoldsTheFiveTablesAndTheCompanyWhenGivenAndNothingElseIsLeftBeside) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("data.mdb");
    store::createBlankFile(plain);
    store::DataFile::verify(plain, store::DataFile::Depth::Full);

    QTemporaryDir other;
    const QString named = other.filePath("data.mdb");
    store::createBlankFile(named, store::CompanyIdentity{"岚桐商行", "www.lantong.cn"});
    store::DataFile::verify(named);
    store::Connection conn;
    conn.setConnectionString(store::Connection::connectionStringFor(named));
    conn.open();
    store::Dataset company(conn, store::Statement::table(store::Tables::Company));
    company.open();
    ASSERT_EQ(company.rowCount(), 1);
    EXPECT_EQ(company.text(store::Columns::CompanyName), "岚桐商行");
    EXPECT_EQ(company.text(store::Columns::WebSite), "www.lantong.cn");
    store::Dataset goods(conn, store::Statement::table(store::Tables::Goods));
    goods.open();
    EXPECT_EQ(goods.rowCount(), 0);

    EXPECT_EQ(entries(dir.path()), QStringList{"data.mdb"});
    EXPECT_EQ(entries(other.path()), QStringList{"data.mdb"});
}

TEST(BlankFile, RefusesAnExistingFileAndAFolderThatIsNotThereLeavingEverythingAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.mdb");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the shop's own file");
    }
    EXPECT_THROW(store::createBlankFile(path), store::Error);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "the shop's own file");
    EXPECT_EQ(entries(dir.path()), QStringList{"data.mdb"});

    EXPECT_THROW(store::createBlankFile(dir.filePath("missing/data.mdb")), store::Error);
    EXPECT_EQ(entries(dir.path()), QStringList{"data.mdb"});
}

// The key is the same in every copy of the program, so on a shared PC the
// mode is the file's only guard: a new file is the user's alone, whatever
// the umask, and a file that is there keeps its mode.
TEST(BlankFile, ANewFileIsReadableByItsOwnerAloneAndAnExistingOneKeepsItsMode) {
    QTemporaryDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const mode_t before = ::umask(mask);
        const QString path = dir.filePath(QStringLiteral("data-%1.mdb").arg(mask));
        store::createBlankFile(path);
        ::umask(before);
        EXPECT_EQ(modeOf(path), mode_t(0600));
    }
    const QString existing = dir.filePath("existing.mdb");
    store::createBlankFile(existing);
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0640), 0);
    EXPECT_THROW(store::createBlankFile(existing), store::Error);
    EXPECT_EQ(modeOf(existing), mode_t(0640));
}
