#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "Connection.h"
#include "Dataset.h"
#include "Reopen.h"
#include "Schema.h"
#include "StoreTestUtil.h"
#include "TempStore.h"

using store::Connection;

namespace {

// A database with the five tables and one goods record carrying `code`.
void makeDatabase(const QString& path, const QString& code) {
    Connection::createFile(path);
    Connection c;
    c.setConnectionString(Connection::connectionStringFor(path));
    for (const store::TableDef& t : store::schema()) c.exec(store::createTableSql(t));
    Dataset ds(c, Statement::table(Goods));
    ds.open();
    ds.append();
    ds.setText(kCode, code);
    ds.post();
}

// An SQLCipher file of the same layout keyed with `key` (empty: a plain
// SQLite file).
void makeForeignDatabase(const QString& path, const char* key) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    std::string sql;
    if (*key) sql = std::string("PRAGMA key = '") + key + "'; PRAGMA cipher_page_size = 4096;";
    sql +=
        "PRAGMA encoding = 'UTF-16le'; CREATE TABLE 表1 (ID INTEGER PRIMARY KEY, 商品编码 TEXT);"
        "INSERT INTO 表1 (商品编码) VALUES ('A');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray fileHash(const QString& path) {
    if (!QFileInfo(path).isFile()) return "<not a file>";
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

// Every file that is not this program's database fails at open, naming the
// file, and is left exactly as it was (a missing one is not created).
TEST(Connection, RefusesWhatIsNotItsDatabase) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/数据 目录");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString notADatabase = QStringLiteral(": file is encrypted or is not a database");
    const QString cannotOpen = QStringLiteral(": unable to open database file");
    QByteArray random(8192, '\0');
    QRandomGenerator gen(20240305);
    for (char& b : random) b = char(gen.bounded(256));

    // The user's line: what happened to which file, and what to do.
    const QString notOurs = QStringLiteral(
        "“%1”不是本程序的数据文件，或者已经损坏。请从备份恢复这个文件，或者换上本程序的数据文件。");
    const QString missing = QStringLiteral(
        "没有找到数据文件 %2（在文件夹“%1”中查找）。请把本程序的数据文件放到这个文件夹中，"
        "或者从备份恢复。");
    const QString notAFile = QStringLiteral(
        "“%1”不是文件（是文件夹、管道或设备），不能作为数据文件打开。"
        "请把本程序的数据文件放在这里，或者从备份恢复。");

    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        QString ending;
        QString firstLine;
    } cases[] = {
        {"wrong-password.mdb", [](const QString& p) { makeForeignDatabase(p, "123456"); },
         notADatabase, notOurs},
        {"plain-sqlite.mdb", [](const QString& p) { makeForeignDatabase(p, ""); }, notADatabase,
         notOurs},
        {"random.mdb", [&](const QString& p) { writeFile(p, random); }, notADatabase, notOurs},
        {"文本.mdb",
         [](const QString& p) { writeFile(p, QString(200, u'岚').toUtf8() + "\nplain text\n"); },
         notADatabase, notOurs},
        {"short.mdb", [](const QString& p) { writeFile(p, "data\n"); }, notADatabase, notOurs},
        {"empty.mdb", [](const QString& p) { writeFile(p, {}); }, notADatabase, notOurs},
        {"missing.mdb", [](const QString&) {}, cannotOpen, missing},
        {"folder.mdb", [](const QString& p) { QDir().mkpath(p); }, cannotOpen, notAFile},
        // Opened for reading, a FIFO would wait for a writer for ever.
        {"fifo.mdb", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); },
         cannotOpen, notAFile},
    };
    for (const Case& k : cases) {
        const QString path = dir + u'/' + QString::fromUtf8(k.name);
        SCOPED_TRACE(k.name);
        k.make(path);
        const QByteArray before = fileHash(path);
        const QString firstLine = k.firstLine == missing
                                      ? missing.arg(dir, QString::fromUtf8(k.name))
                                      : k.firstLine.arg(path);
        const QString expected = firstLine + u'\n' +
                                 QStringLiteral("Could not open database file '%1'").arg(path) +
                                 k.ending;

        Connection c;
        c.setConnectionString(Connection::connectionStringFor(path));
        EXPECT_EQ(storeErrorOf([&] { c.open(); }), expected);
        EXPECT_FALSE(c.isOpen());
        // A dataset opening its connection fails the same way and stays closed.
        Dataset ds(c, Statement::table(Goods));
        EXPECT_EQ(storeErrorOf([&] { ds.open(); }), expected);
        EXPECT_FALSE(ds.isOpen());
        EXPECT_EQ(fileHash(path), before);
    }
    // The same file opens with its own key: the refusal above was the key's.
    makeDatabase(dir + QStringLiteral("/data.mdb"), QStringLiteral("A"));
    Connection c;
    c.setConnectionString(Connection::connectionStringFor(dir + QStringLiteral("/data.mdb")));
    EXPECT_NO_THROW(c.open());
}

TEST(Connection, RuntimeConnectionStringNamesDataMdbInTheFolder) {
    const QString prefix =
        QStringLiteral("Provider=SQLCipher;Database Password=\"315846092733\";Data Source=");
    const QString suffix = QStringLiteral(";Persist Security Info=True");
    struct {
        QString dir, source, text;
    } cases[] = {
        {QStringLiteral("/home/店主/岚桐"), QStringLiteral("/home/店主/岚桐/data.mdb"),
         QStringLiteral("/home/店主/岚桐/data.mdb")},
        {QStringLiteral("/home/店主/岚桐/"), QStringLiteral("/home/店主/岚桐/data.mdb"),
         QStringLiteral("/home/店主/岚桐/data.mdb")},
        {QStringLiteral("/"), QStringLiteral("/data.mdb"), QStringLiteral("/data.mdb")},
        {QStringLiteral("/srv/My Shop"), QStringLiteral("/srv/My Shop/data.mdb"),
         QStringLiteral("/srv/My Shop/data.mdb")},
        // A folder name may hold the separator and quotes: the value is quoted.
        {QStringLiteral("/srv/a;b"), QStringLiteral("/srv/a;b/data.mdb"),
         QStringLiteral("\"/srv/a;b/data.mdb\"")},
        {QStringLiteral("/srv/\"x\";y"), QStringLiteral("/srv/\"x\";y/data.mdb"),
         QStringLiteral("\"/srv/\"\"x\"\";y/data.mdb\"")},
    };
    for (const auto& k : cases) {
        const QString s = Connection::runtimeConnectionString(k.dir);
        EXPECT_EQ(s, prefix + k.text + suffix);
        EXPECT_EQ(Connection::dataSource(s), k.source);
        EXPECT_EQ(Connection::password(s), QStringLiteral("315846092733"));
    }
    EXPECT_EQ(Connection::currentConnectionString(),
              Connection::runtimeConnectionString(QDir::currentPath()));
    // The creation-time string names the file relatively.
    Connection c;
    EXPECT_EQ(Connection::dataSource(c.connectionString()), QStringLiteral("data.mdb"));
    EXPECT_EQ(Connection::password(c.connectionString()), Connection::databasePassword());
}

// The working directory of the moment decides which file every reload opens.
TEST(Connection, ReopenFollowsTheWorkingDirectory) {
    TempStore ts;
    ts.insertGoods(QStringLiteral("FIRST"), QString(), 1, 1);
    QTemporaryDir other;
    const QString second = other.path() + QStringLiteral("/分店;二");
    const QString empty = other.path() + QStringLiteral("/空");
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_TRUE(QDir().mkpath(empty));
    makeDatabase(second + QStringLiteral("/data.mdb"), QStringLiteral("SECOND"));

    Connection c;
    Dataset ds(c, Statement::table(Goods));
    Dataset search(c, Statement::containing(Goods, kCode, QStringLiteral("S")));
    ds.open();  // the creation-time string: data.mdb here
    EXPECT_EQ(columnTexts(ds, kCode), QStringList{"FIRST"});

    ASSERT_TRUE(QDir::setCurrent(second));
    EXPECT_EQ(columnTexts(ds, kCode), QStringList{"FIRST"}) << "nothing moves before a reload";
    store::reopen(c, {{&ds, Statement::table(Goods)}});
    EXPECT_EQ(columnTexts(ds, kCode), QStringList{"SECOND"});
    EXPECT_EQ(c.filePath(), second + QStringLiteral("/data.mdb"));
    EXPECT_TRUE(c.isOpen());
    EXPECT_FALSE(search.isOpen()) << "a dataset not listed is left alone";
    store::reconnect(c, search);
    EXPECT_EQ(columnTexts(search, kCode), QStringList{"SECOND"});

    // No data.mdb here: the cycle fails naming the file and leaves both closed.
    ASSERT_TRUE(QDir::setCurrent(empty));
    EXPECT_EQ(
        storeErrorOf([&] {
            store::reopen(c, {{&ds, Statement::table(Goods)}});
        }),
        QStringLiteral("没有找到数据文件 data.mdb（在文件夹“%1”中查找）。请把本程序的数据文件放到"
                       "这个文件夹中，或者从备份恢复。\nCould not open database file "
                       "'%1/data.mdb': unable to open database file")
            .arg(empty));
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(ds.isOpen());
    EXPECT_FALSE(QFile::exists(empty + QStringLiteral("/data.mdb")));

    ASSERT_TRUE(QDir::setCurrent(ts.dir()));
    store::reopen(c, {{&ds, Statement::table(Goods)}});
    EXPECT_EQ(columnTexts(ds, kCode), QStringList{"FIRST"});
    EXPECT_EQ(c.filePath(), ts.dbPath());
}

// Each window's snapshot shows another window's writes only after a reload.
TEST(Connection, TwoConnectionsSeeEachOtherAfterReload) {
    TempStore ts;
    const qint64 id = ts.insertGoods(QStringLiteral("A"), QStringLiteral("钢笔"), 5, 10);
    Connection main, sales;
    Dataset mainList(main, Statement::table(Goods));
    Dataset salesList(sales, Statement::table(Goods));
    mainList.open();
    salesList.open();

    mainList.append();
    mainList.setText(kCode, QStringLiteral("B"));
    mainList.post();
    salesList.edit();
    salesList.setText(QStringLiteral("库存数量"), QStringLiteral("7"));
    salesList.post();

    EXPECT_EQ(ts.count(Goods), 2);
    EXPECT_EQ(ts.cell(Goods, id, QStringLiteral("库存数量")), QVariant(7.0));
    EXPECT_EQ(salesList.rowCount(), 1) << "the sales window has not reloaded yet";
    EXPECT_EQ(mainList.text(QStringLiteral("库存数量")), QString())
        << "the main list is on its new row";
    mainList.first();
    EXPECT_EQ(mainList.text(QStringLiteral("库存数量")), QStringLiteral("10"));

    store::reopen(sales, {{&salesList, Statement::table(Goods)}});
    store::reopen(main, {{&mainList, Statement::table(Goods)}});
    EXPECT_EQ(columnTexts(salesList, kCode), QStringList({"A", "B"}));
    EXPECT_EQ(mainList.text(QStringLiteral("库存数量")), QStringLiteral("7"));
    EXPECT_EQ(mainList.currentRow(), 1) << "a reload is positioned on the first row";

    // A row in edit when the cycle runs is discarded, not posted.
    mainList.edit();
    mainList.setText(kCode, QStringLiteral("丢弃"));
    store::reopen(main, {{&mainList, Statement::table(Goods)}});
    EXPECT_EQ(mainList.text(kCode), QStringLiteral("A"));
    EXPECT_EQ(ts.cell(Goods, id, kCode).toString(), QStringLiteral("A"));

    // A row the other window deleted cannot be written back.
    ts.exec(QStringLiteral("DELETE FROM 表1 WHERE ID = %1").arg(id));
    salesList.first();
    salesList.edit();
    salesList.setText(QStringLiteral("库存数量"), QStringLiteral("6"));
    EXPECT_EQ(storeErrorOf([&] { salesList.post(); }),
              QStringLiteral("Row cannot be located for updating. Some values may have been "
                             "changed since it was last read."));
    EXPECT_EQ(ts.count(Goods), 1);
    EXPECT_EQ(ts.cell(Goods, id, kCode).toString(), QStringLiteral("<no row>"));
}

// Another copy of the program writing the file makes an open wait for it, not
// fail at once with "database is locked": the key check is the first read.
TEST(Connection, OpenWaitsWhileAnotherConnectionWrites) {
    TempStore ts;
    ts.insertGoods(QStringLiteral("A1"), QStringLiteral("铅笔"), 1, 10);
    std::promise<void> locked;
    std::thread writer([&] {
        Connection other;
        other.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        other.exec(QStringLiteral("UPDATE 表1 SET 商品编码 = 'A2'"));
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        other.exec(QStringLiteral("COMMIT"));
    });
    locked.get_future().wait();
    Connection c;
    Dataset ds(c, Statement::table(Goods));
    const QString error = storeErrorOf([&] { ds.open(); });
    writer.join();
    EXPECT_EQ(error, QStringLiteral("<no error>"));
    ASSERT_TRUE(ds.isOpen());
    EXPECT_EQ(columnTexts(ds, kCode), QStringList{"A2"});
}

// Kept statements: a second holder of the same SQL while the first still
// holds it (a signal handler writing the same way) gets a statement of its
// own, and a statement held across a close is not kept into the next opening.
TEST(Connection, KeptStatementsAreNeverSharedOrOutliveTheirOpening) {
    TempStore ts;
    ts.insertGoods(QStringLiteral("A"), QStringLiteral("钢笔"), 5, 10);
    Connection c;
    Dataset first(c, Statement::table(Goods));
    Dataset second(c, Statement::table(Goods));
    first.open();
    second.open();
    bool nested = false;
    QObject::connect(&first, &Dataset::rowInserted, [&] {
        if (nested) return;
        nested = true;
        second.append();
        second.setText(kCode, QStringLiteral("内"));
        second.post();
    });
    first.append();
    first.setText(kCode, QStringLiteral("外"));
    first.post();
    first.append();
    first.setText(kCode, QStringLiteral("后"));
    first.post();
    store::reopen(c, {{&first, Statement::table(Goods)}});
    EXPECT_EQ(columnTexts(first, kCode), QStringList({"A", "外", "内", "后"}));

    {
        const Connection::Cached held(c, QStringLiteral("select count(*) from 表1"));
        c.close();
        c.open();
    }
    const Connection::Cached again(c, QStringLiteral("select count(*) from 表1"));
    ASSERT_EQ(sqlite3_step(again.stmt()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(again.stmt(), 0), 4);
}
