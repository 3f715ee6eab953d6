// A blank data file: complete or not there at all, and never over a file.
#include <gtest/gtest.h>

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
