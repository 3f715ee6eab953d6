/*
 * Tests exporting the purchases, sales and sales-detail lists to workbooks with WorkbookExport,
 * and checks ZipCheck's verdict on damaged files. Exporter opens the goods and sales tables on one
 * connection and, for the purchases and sales lists, fills a staging dataset through
 * staging::prepare. Each workbook is then read back with readWorkbook or with outside tools. The
 * failure tests put an earlier file at the target and require it unchanged byte for byte, with no
 * other file left behind. The failures covered are a stop, a missing or unwritable folder, a full
 * tmpfs, and a file-size limit in a forked child, and each error must open with a Chinese first
 * line. Other tests store awkward texts and numbers and compare what the cells read back.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariant>
#include <iostream>

#include "Connection.h"
#include "Dataset.h"
#include "ExportStaging.h"
#include "QtPrinters.h"
#include "Schema.h"
#include "StoreError.h"
#include "TempStore.h"
#include "WorkbookExport.h"
#include "WorkbookReader.h"
#include "ZipCheck.h"

namespace {

using reports::WorkbookExport;
using staging::List;
using store::Statement;

// Wraps each string in a QVariant, so the list compares equal to a row read back from a workbook.
QList<QVariant> texts(const QStringList& list) {
    QList<QVariant> out;
    for (const QString& s : list) out << QVariant(s);
    return out;
}

// The expected header row: the table's column names in schema order, as text.
QList<QVariant> headerOf(const QString& table) {
    QStringList names;
    for (const store::ColumnDef& c : store::tableDef(table)->columns) names << c.name;
    return texts(names);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    // An absent file reads as <missing>, so it compares unequal to any expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Files in a folder besides data.mdb, hidden ones included.
QStringList filesIn(const QString& dir) {
    // Hidden files are listed too, so a leftover hidden temporary file would show up. data.mdb is
    // removed from the list so that only export output remains.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("data.mdb"));
    return names;
}

// conn is declared first, so it is built before the three datasets that use it. goods and sales
// are opened on construction; staged has no statement and gets its rows only from
// staging::prepare.
struct Exporter {
    store::Connection conn;
    store::Dataset goods{conn, Statement::table(store::Tables::Goods)};
    store::Dataset staged{conn};
    store::Dataset sales{conn, Statement::table(store::Tables::Sales)};
    Exporter() {
        goods.open();
        sales.open();
    }
    // The workbook of one of the three lists.
    const store::Dataset& list(const QString& which) {
        if (which == QLatin1String("details")) return sales;
        // The purchases and sales lists are built from goods into staged. Calling list() again
        // prepares the same staged dataset anew.
        staging::prepare(goods, staged,
                         which == QLatin1String("purchases") ? List::Purchases : List::Sales);
        return staged;
    }
};

TEST(WorkbookExport, EachListHasItsHeaderRowAndItsRecords) {
    TempStore ts;
    // One goods row with a null 进货数量 and an amount of 10.005, and one sale of it in 表3.
    ts.insertGoods(QStringLiteral("0012"), QStringLiteral("铅笔"), 12.5, 4,
                   {{QStringLiteral("进货金额"), 10.005},
                    {QStringLiteral("进货数量"), QVariant()},
                    {QStringLiteral("供货单位"), QStringLiteral("文具厂")}});
    ts.insert(QStringLiteral("表3"),
              {{QStringLiteral("销售日期"), QStringLiteral("2024/3/1 9:05:00")},
               {QStringLiteral("商品编码"), QStringLiteral("0012")},
               {QStringLiteral("销售单价"), 30.0},
               {QStringLiteral("销售数量"), 1.0},
               {QStringLiteral("销售金额"), 30.0},
               {QStringLiteral("客户姓名"), QStringLiteral("张三")}});

    // For each list: the table whose columns give the header row, and the first record expected
    // under that header, where {} is a null cell.
    const struct {
        const char* which;
        QString table;
        QList<QVariant> firstRecord;
    } cases[] = {
        {"purchases",
         QStringLiteral("表4"),
         {QStringLiteral("0012"),
          QStringLiteral("铅笔"),
          {},
          {},
          {},
          12.5,
          {},
          10.005,
          QStringLiteral("文具厂")}},
        {"sales",
         QStringLiteral("表5"),
         {QStringLiteral("0012"),
          QStringLiteral("铅笔"),
          {},
          {},
          {},
          12.5,
          {},
          10.005,
          0.0,
          0.0,
          0.0,
          0.0,
          4.0,
          50.0}},
        {"details",
         QStringLiteral("表3"),
         {1.0,
          QStringLiteral("2024/3/1 9:05:00"),
          QStringLiteral("0012"),
          {},
          {},
          {},
          {},
          30.0,
          1.0,
          30.0,
          QStringLiteral("张三")}},
    };
    // A new Exporter per case, built after the inserts, so its datasets open with both rows in
    // place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        Exporter e;
        const QString path = ts.dir() + QStringLiteral("/out.xls");
        ASSERT_TRUE(WorkbookExport::write(e.list(QString::fromLatin1(c.which)), path));
        const auto sheets = readWorkbook(path);
        ASSERT_EQ(sheets.size(), 1);
        ASSERT_EQ(sheets[0].rows.size(), 2);
        EXPECT_EQ(sheets[0].rows[0], headerOf(c.table));
        // 10.005 is kept as stored, not rounded to cents as the printed reports round it, and the
        // null quantity stays an empty cell.
        EXPECT_EQ(sheets[0].rows[1], c.firstRecord);
        // The file is written under the given name, with nothing left beside it.
        EXPECT_EQ(filesIn(ts.dir()), QStringList{QStringLiteral("out.xls")});
    }
}

TEST(WorkbookExport, AnEmptyListGivesTheHeaderRowOnly) {
    TempStore ts;
    Exporter e;
    // No rows are inserted, yet each workbook still has one sheet with the header. Its first cell
    // is ID for the details list and 商品编码 for the purchases list.
    for (const char* which : {"purchases", "details"}) {
        const QString path = ts.dir() + QStringLiteral("/empty.xls");
        ASSERT_TRUE(WorkbookExport::write(e.list(QString::fromLatin1(which)), path));
        const auto sheets = readWorkbook(path);
        ASSERT_EQ(sheets.size(), 1);
        ASSERT_EQ(sheets[0].rows.size(), 1);
        EXPECT_EQ(
            sheets[0].rows[0].first(),
            QVariant(QString::fromUtf8(which == QLatin1String("details") ? "ID" : "商品编码")));
    }
}

TEST(WorkbookExport, RowsInDatasetOrderAndTextsAsStored) {
    TempStore ts;
    // Codes that look like numbers, and texts a workbook must escape.
    const QStringList codes{QStringLiteral("0012"),   QStringLiteral("1E3"),
                            QStringLiteral("<a&b>"),  QStringLiteral("=1+1"),
                            QStringLiteral(" 空格 "), QStringLiteral("两行\n文字\t和\x01控制符")};
    // One goods row per code, inserted in list order.
    for (const QString& code : codes) ts.insertGoods(code, QStringLiteral("品"), 1, 1);
    Exporter e;
    const QString path = ts.dir() + QStringLiteral("/codes.xls");
    ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("purchases")), path));
    const auto rows = readWorkbook(path).at(0).rows;
    ASSERT_EQ(rows.size(), codes.size() + 1);
    // Each code reads back as the same text. 0012 keeps its leading zero, 1E3 is not turned into a
    // number, markup and formula-like text are not interpreted, and spaces, the line break, the
    // tab and the control character all survive.
    for (int i = 0; i < codes.size(); ++i) EXPECT_EQ(rows[i + 1].first(), QVariant(codes[i]));
}

TEST(WorkbookExport, MoreRecordsThanASheetHoldsContinueOnTheNextSheet) {
    TempStore ts;
    for (int i = 1; i <= 5; ++i)
        ts.insert(QStringLiteral("表3"),
                  {{QStringLiteral("客户姓名"), QStringLiteral("c%1").arg(i)}});
    Exporter e;
    const QString path = ts.dir() + QStringLiteral("/split.xls");
    // The last argument caps each sheet at 2 records, so five records fill sheets of 2, 2 and 1.
    // The {} means no progress callback.
    ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("details")), path, {}, 2));
    const auto sheets = readWorkbook(path);
    ASSERT_EQ(sheets.size(), 3);
    QList<double> ids;
    for (const auto& sheet : sheets) {
        EXPECT_EQ(sheet.rows.first(), headerOf(QStringLiteral("表3")));
        for (int r = 1; r < sheet.rows.size(); ++r) ids << sheet.rows[r].first().toDouble();
    }
    // Each sheet repeats the header, and the ID column read across all sheets is 1 to 5 in order,
    // with none lost or repeated.
    EXPECT_EQ(ids, (QList<double>{1, 2, 3, 4, 5}));
}

TEST(WorkbookExport, TheChosenNameAlwaysGetsXls) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {{"a", "a.xls"},
                 {"a.xls", "a.xls.xls"},
                 {"a.txt", "a.txt.xls"},
                 {"/tmp/报表 2024", "/tmp/报表 2024.xls"}};
    // fileNameFor() appends .xls whatever the chosen name ends with, even .xls itself, and keeps
    // the folder, the space and the Chinese unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(WorkbookExport::fileNameFor(QString::fromUtf8(c.chosen)),
                  QString::fromUtf8(c.written));
}

TEST(WorkbookExport, AFailureOrAStopLeavesNoFileAndAnExistingOneUntouched) {
    TempStore ts;
    // Inserts 3000 rows into 表3 from a recursive count, setting only 备注.
    ts.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO 表3 (备注) SELECT 'x' FROM n"));
    Exporter e;
    const store::Dataset& list = e.list(QStringLiteral("details"));

    // Stopped half way: the earlier workbook of that name stays.
    QTemporaryDir out;
    const QString path = out.path() + QStringLiteral("/a.xls");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier export");
    }
    qint64 seen = 0;
    // The callback stops the write once done reaches 2000 of the 3000. write() then returns false
    // without throwing.
    EXPECT_FALSE(
        WorkbookExport::write(list, path, [&](WorkbookExport::Phase, qint64 done, qint64 total) {
            EXPECT_EQ(total, 3000);
            seen = done;
            return done < 2000;
        }));
    EXPECT_GE(seen, 2000);
    EXPECT_EQ(contentOf(path), QByteArray("earlier export"));
    // The earlier file is unchanged and is the only file in the folder, hidden ones included.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.xls")});

    // A folder that does not exist, and one that cannot be written.
    EXPECT_THROW(WorkbookExport::write(list, out.path() + QStringLiteral("/none/a.xls")),
                 store::Error);
    {
        // When the folder cannot be made unwritable, the test is skipped. GTEST_SKIP returns from
        // the whole test, so the checks after this block are skipped as well.
        UnwritableFolder locked(out.path());
        if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
        try {
            WorkbookExport::write(list, path);
            ADD_FAILURE() << "wrote into an unwritable folder";
        } catch (const store::Error& error) {
            // The error message names the folder using native separators.
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(out.path())))
                << error.message().toStdString();
        }
    }
    EXPECT_EQ(contentOf(path), QByteArray("earlier export"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.xls")});

    // A folder in the way of the name: nothing left behind either.
    QDir(out.path()).mkdir(QStringLiteral("b.xls"));
    // A folder named b.xls at the target path makes the write throw. The file listing still shows
    // only a.xls, so nothing was left behind.
    EXPECT_THROW(WorkbookExport::write(list, out.path() + QStringLiteral("/b.xls")), store::Error);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.xls")});
}

// The first line of an error: what happened and what to do, in Chinese.
QString firstLine(const QString& message) {
    // The text before the first line break, or the whole message if there is no break.
    return message.section(u'\n', 0, 0);
}

// Called from void helpers and lambdas. A failed ASSERT here returns only from this function, and
// the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A 3000-record details list whose sheet is about 1.2 MB of XML but packs
// into a few dozen KB.
void fillDetails(TempStore& ts) {
    // Customer names cycle through 50 values (i % 50) and amounts are i × 1.5. SQLite's printf
    // treats the precision of %c as a repeat count, so '%.300c' gives 300 x's per note and makes
    // every row long.
    ts.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO 表3 (客户姓名, 销售金额, 备注) SELECT '客户' || (i % 50), i * 1.5, "
        "printf('%.300c', 'x') FROM n"));
}

// A small tmpfs mounted for the life of the object (root only).
class SmallDisk {
public:
    // Creates the folder and mounts a tmpfs of the given size over it. Without the right to mount,
    // ok() is false and nothing is mounted.
    SmallDisk(const QString& path, const char* size) : m_path(QFile::encodeName(path)) {
        QDir().mkpath(path);
        const QByteArray options = QByteArray("size=") + size;
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH unmounts lazily, so the mount is removed even if a file on it is still open.
        if (m_mounted) ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool ok() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

// What one export attempt gave: whether it threw a store::Error, whether write() reported success,
// and the error message.
struct Attempt {
    bool threw = false;
    bool written = false;
    QString message;
};

Attempt attempt(const store::Dataset& list, const QString& path,
                const WorkbookExport::Progress& progress = {}) {
    Attempt a;
    try {
        // Only store::Error is caught; any other exception leaves this function.
        a.written = bool(WorkbookExport::write(list, path, progress));
    } catch (const store::Error& e) {
        a.threw = true;
        a.message = e.message();
    }
    return a;
}

// The export in a child process whose files may not grow past `limit`
// bytes, as under "ulimit -f".
Attempt attemptUnderFileLimit(const store::Dataset& list, const QString& path, rlim_t limit) {
    // The child writes its Attempt back through this pipe. If the pipe cannot be made, an Attempt
    // with nothing set is returned.
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The soft and hard limits are both set to limit, so the export in the child cannot raise
        // the limit again.
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const Attempt a = attempt(list, path);
        // Report format: T or -, then W or -, then the message in UTF-8.
        const QByteArray report =
            QByteArray(a.threw ? "T" : "-") + (a.written ? "W" : "-") + a.message.toUtf8();
        // The write result is not used. _exit then ends the child without running exit handlers or
        // destructors, which belong to the parent's copies of the test's objects.
        ssize_t ignored = ::write(channel[1], report.constData(), std::size_t(report.size()));
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    // Reads until end of file. End of file comes once the child exits, because the parent has
    // already closed its own copy of the write end.
    QByteArray report;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buf, sizeof buf)) > 0) report.append(buf, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Attempt a;
    // Fewer than two bytes means the child ended before reporting, as when it is killed by a
    // signal. That counts as a thrown error, with the wait status in the message.
    if (report.size() < 2) {
        a.message = QStringLiteral("the child ended without a report, status %1").arg(status);
        a.threw = true;
        return a;
    }
    a.threw = report[0] == 'T';
    a.written = report[1] == 'W';
    a.message = QString::fromUtf8(report.mid(2));
    return a;
}

TEST(WorkbookExport, EveryFailureKeepsTheOldFileAndSaysInChineseWhatHappened) {
    TempStore ts;
    fillDetails(ts);
    Exporter e;
    const store::Dataset& list = e.list(QStringLiteral("details"));
    // Written at the target before each case; every case must leave exactly these bytes in place.
    const QByteArray old("earlier export, kept byte for byte");
    // The export onto a tmpfs of `size`, over an earlier file.
    const auto onSmallDisk = [&](const char* size) {
        return [&, size](const QString& folder, Attempt& a) {
            SmallDisk disk(folder, size);
            if (!disk.ok()) return false;
            writeFile(folder + QStringLiteral("/out.xls"), old);
            a = attempt(list, folder + QStringLiteral("/out.xls"));
            EXPECT_EQ(contentOf(folder + QStringLiteral("/out.xls")), old);
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                      QStringList{QStringLiteral("out.xls")});
            return true;
        };
    };

    const struct {
        const char* name;
        // Makes the folder, runs the export there; false to skip the case.
        std::function<bool(const QString& folder, Attempt&)> run;
        const char* firstLine;  // empty: a stop, which says nothing
    } cases[] = {
        {"a file-size limit (ulimit -f 200) while the rows are written",
         [&](const QString& folder, Attempt& a) {
             // The limit is 200 × 1024 = 204800 bytes, far below the roughly 1.2 MB of sheet XML,
             // so it is reached while the rows are written.
             a = attemptUnderFileLimit(list, folder + QStringLiteral("/out.xls"), 200 * 1024);
             return true;
         },
         "文件超过了系统允许的大小"},
        {"a disk too small for the rows", onSmallDisk("200k"), "磁盘空间不足"},
        {"a disk that holds the rows but fills up while they are packed", onSmallDisk("1500k"),
         "磁盘空间不足"},
        {"a folder that cannot be written",
         [&](const QString& folder, Attempt& a) {
             UnwritableFolder locked(folder);
             if (!locked.ok()) return false;
             a = attempt(list, folder + QStringLiteral("/out.xls"));
             return true;
         },
         "该文件夹不能写入"},
        {"stopped while the workbook is compressed",
         [&](const QString& folder, Attempt& a) {
             // Stops at the first progress call in the Compressing phase. The check below confirms
             // that phase was reached, so the stop came during compression.
             bool compressing = false;
             a = attempt(list, folder + QStringLiteral("/out.xls"),
                         [&](WorkbookExport::Phase phase, qint64, qint64) {
                             compressing |= phase == WorkbookExport::Phase::Compressing;
                             return !compressing;
                         });
             EXPECT_TRUE(compressing);
             return true;
         },
         ""},
        {"stopped while the written file is read back",
         [&](const QString& folder, Attempt& a) {
             // The same as above for the Checking phase, in which the written file is read back.
             bool checking = false;
             a = attempt(list, folder + QStringLiteral("/out.xls"),
                         [&](WorkbookExport::Phase phase, qint64, qint64) {
                             checking |= phase == WorkbookExport::Phase::Checking;
                             return !checking;
                         });
             EXPECT_TRUE(checking);
             return true;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        const QString folder = out.path() + QStringLiteral("/f");
        QDir().mkpath(folder);
        // Every case starts with the old file at folder/out.xls.
        writeFile(folder + QStringLiteral("/out.xls"), old);
        Attempt a;
        // A runner returns false when it cannot set up its condition; the case is then reported
        // and skipped.
        if (!c.run(folder, a)) {
            std::cout << "skipped: " << c.name << " (needs root)\n";
            continue;
        }
        EXPECT_FALSE(a.written);
        EXPECT_EQ(contentOf(folder + QStringLiteral("/out.xls")), old);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("out.xls")});
        // An empty expected first line marks a stop: write() must return false without throwing.
        if (*c.firstLine == 0) {
            EXPECT_FALSE(a.threw) << a.message.toStdString();
            continue;
        }
        ASSERT_TRUE(a.threw);
        // In every other case, the error's first line starts with the expected Chinese sentence.
        EXPECT_TRUE(firstLine(a.message).startsWith(QString::fromUtf8(c.firstLine)))
            << a.message.toStdString();
        // The cause below it, with the system's own words.
        EXPECT_TRUE(a.message.contains(u'\n')) << a.message.toStdString();
    }
}

// Returns the index of a 表3 column in schema order, or -1 if there is none. QList::value(-1) then
// gives an empty QVariant, so a wrong name fails a comparison instead of reading out of range.
int columnOf(const QString& name) {
    const auto& columns = store::tableDef(QStringLiteral("表3"))->columns;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return i;
    return -1;
}

TEST(WorkbookExport, NumbersPastTheLargestGeneralFormAreClampedAndInfinityRefused) {
    TempStore ts;
    // Each case pairs a SQL literal with the value its cell reads back. Cells keep 15 significant
    // digits: 0.1 + 0.2 reads as 0.3, and 123456789012345678 reads as 1.23456789012346e17. The
    // largest double, 1.7976931348623157e308, would round up at 15 digits to 1.79769313486232e308,
    // which is past the largest double, so it reads back as 1.79769313486231e308 instead. 5e-324
    // comes back unchanged.
    const struct {
        const char* stored;  // SQL literal
        double readBack;
    } cases[] = {
        {"1.7976931348623157e308", 1.79769313486231e308},
        {"-1.7976931348623157e308", -1.79769313486231e308},
        {"1.79769313486231e308", 1.79769313486231e308},
        {"1.7976931348623e308", 1.7976931348623e308},
        {"0.1 + 0.2", 0.3},
        {"123456789012345678", 1.23456789012346e17},
        {"5e-324", 5e-324},
    };
    // The values are spliced into the SQL as literals, so the store itself evaluates expressions
    // such as 0.1 + 0.2.
    for (const auto& c : cases)
        ts.exec(QStringLiteral("INSERT INTO 表3 (客户姓名, 销售金额) VALUES ('x', %1)")
                    .arg(QString::fromLatin1(c.stored)));
    QTemporaryDir out;
    const QString path = out.path() + QStringLiteral("/n.xls");
    {
        Exporter e;
        ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("details")), path));
    }
    const int amount = columnOf(QStringLiteral("销售金额"));
    const auto rows = readWorkbook(path).at(0).rows;
    // One row per case after the header, in insert order.
    ASSERT_EQ(rows.size(), int(std::size(cases)) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].stored);
        EXPECT_EQ(rows[int(i) + 1].value(amount).toDouble(), cases[i].readBack);
    }
    // The raw XML holds no infinity either.
    QProcess unzip;
    // python3's zipfile prints whether the bytes INF occur anywhere in the sheet's XML; the
    // expected answer is False.
    unzip.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                "print(b'INF' in z.read('xl/worksheets/sheet1.xml'))"),
                 path});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.readAllStandardOutput().trimmed(), QByteArray("False"));

    // Through a staging table: the copy holds the largest general value,
    // not an infinity.
    ts.insertGoods(QStringLiteral("MAX"), QStringLiteral("最大"), 1.7976931348623157e308, 1);
    {
        // The staged purchases list copies goods into 表4. Both the workbook's 进货单价 cell (column 5)
        // and the stored copy hold the clamped value, not infinity.
        Exporter e;
        const QString goodsPath = out.path() + QStringLiteral("/goods.xls");
        ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("purchases")), goodsPath));
        const auto goodsRows = readWorkbook(goodsPath).at(0).rows;
        ASSERT_EQ(goodsRows.size(), 2);
        EXPECT_EQ(goodsRows[1].value(5).toDouble(), 1.79769313486231e308);  // 进货单价
        EXPECT_EQ(ts.cell(QStringLiteral("表4"), 1, QStringLiteral("进货单价")).toDouble(),
                  1.79769313486231e308);
    }

    // A true infinity stored by another program: refused, naming the record
    // and the column, the earlier file kept.
    const QByteArray earlier = contentOf(path);
    // The literal -9e999 overflows when the SQL is read, so the store holds negative infinity.
    ts.exec(QStringLiteral("INSERT INTO 表3 (客户姓名, 销售金额) VALUES ('y', -9e999)"));
    Exporter e;
    try {
        WorkbookExport::write(e.list(QStringLiteral("details")), path);
        ADD_FAILURE() << "an infinity was exported";
    } catch (const store::Error& error) {
        // The new row is the eighth, std::size(cases) + 1. The first line must therefore start
        // with 第 8 条记录的“销售金额”, naming the record and the column, and must call the value 负无穷大.
        const QString first = firstLine(error.message());
        EXPECT_TRUE(
            first.startsWith(QStringLiteral("第 %1 条记录的“销售金额”").arg(std::size(cases) + 1)))
            << error.message().toStdString();
        EXPECT_TRUE(first.contains(QStringLiteral("负无穷大"))) << first.toStdString();
    }
    // The refusal leaves the earlier workbook at the path unchanged.
    EXPECT_EQ(contentOf(path), earlier);
}

// Texts stored as another program may have left them, each in a cell of
// its own followed by a marker cell the same row must still show.
struct StoredText {
    // The label used for SCOPED_TRACE. text is what is stored, and cell is what must read back.
    const char* name;
    QString text;
    QString cell;  // what the cell reads back as
};

// The cell limit is 32767 characters, so the 40000 a's are cut to 32767. Each emoji takes two
// UTF-16 units, and cutting at the odd limit would split a pair, so 32766 units are kept.
// nearLimit is only 32763 characters, yet it is cut to 32761, which drops dd. The limit counts the
// written form, where U+FFFF takes a seven-character escape of the _x0041_ kind, and 32760 + 7 =
// 32767. The last text is far past 32767 in UTF-8 bytes but under the limit in characters, so it
// is kept whole.
QList<StoredText> awkwardTexts() {
    const QString longText(40000, u'a');
    QString emoji;
    for (int i = 0; i < 20000; ++i) emoji += QStringLiteral("😀");
    const QString nearLimit = QString(32760, u'c') + QChar(0xffff) + QStringLiteral("dd");
    return {
        // Not first: a leading U+FFFE reads as a byte-order mark on the way in.
        {"U+FFFE", QStringLiteral("x") + QChar(0xfffe), QStringLiteral("x") + QChar(0xfffe)},
        {"U+FFFF inside", QStringLiteral("a") + QChar(0xffff) + QStringLiteral("b"),
         QStringLiteral("a") + QChar(0xffff) + QStringLiteral("b")},
        {"text that reads as an escape", QStringLiteral("_x0041_"), QStringLiteral("_x0041_")},
        {"an escape of an underscore", QStringLiteral("a_x005F_b"), QStringLiteral("a_x005F_b")},
        {"not an escape", QStringLiteral("_xZZZZ_ _x41_ __x0041__"),
         QStringLiteral("_xZZZZ_ _x41_ __x0041__")},
        {"line ends and controls", QStringLiteral("行1\r\n行2\t\x01\x1f"),
         QStringLiteral("行1\r\n行2\t\x01\x1f")},
        {"outside the BMP", QStringLiteral("𠀀😀"), QStringLiteral("𠀀😀")},
        {"exactly at the limit", QString(32767, u'b'), QString(32767, u'b')},
        {"past the limit", longText, longText.left(32767)},
        {"pairs past the limit", emoji, emoji.left(32766)},
        {"an escape past the limit", nearLimit, nearLimit.left(32761)},
        // Written straight from the stored UTF-8: two-byte characters, DEL
        // and C1 controls, which XML carries, and the characters just below
        // U+FFFE; and more bytes than the limit in fewer characters.
        {"two-byte characters and DEL", QStringLiteral("é\x7f") + QChar(0x85) + QStringLiteral("ß"),
         QStringLiteral("é\x7f") + QChar(0x85) + QStringLiteral("ß")},
        {"below U+FFFE", QStringLiteral("a") + QChar(0xfffd) + QChar(0xfffc) + QChar(0xfeff),
         QStringLiteral("a") + QChar(0xfffd) + QChar(0xfffc) + QChar(0xfeff)},
        {"past the limit in bytes only", QString(20000, u'长') + QStringLiteral("尾"),
         QString(20000, u'长') + QStringLiteral("尾")},
    };
}

// Stores each text as a customer name, with 后 in 备注, exports the details list and returns the
// file's path. truncatedCells tells how many cells were cut.
QString exportAwkwardTexts(TempStore& ts, const QList<StoredText>& texts, int* truncated) {
    for (const StoredText& t : texts)
        ts.insert(QStringLiteral("表3"), {{QStringLiteral("客户姓名"), t.text},
                                          {QStringLiteral("备注"), QStringLiteral("后")}});
    Exporter e;
    const QString path = ts.dir() + QStringLiteral("/texts.xls");
    const auto outcome = WorkbookExport::write(e.list(QStringLiteral("details")), path);
    EXPECT_TRUE(outcome);
    *truncated = outcome.truncatedCells;
    return path;
}

TEST(WorkbookExport, EveryTextReadsBackAsStoredOrCutAtTheCellLimit) {
    TempStore ts;
    const QList<StoredText> texts = awkwardTexts();
    int truncated = 0;
    const QString path = exportAwkwardTexts(ts, texts, &truncated);
    // Three cuts: the 40000 a's, the emoji, and the escape near the limit.
    EXPECT_EQ(truncated, 3);
    const auto rows = readWorkbook(path).at(0).rows;
    ASSERT_EQ(rows.size(), texts.size() + 1);
    const int customer = columnOf(QStringLiteral("客户姓名"));
    const int note = columnOf(QStringLiteral("备注"));
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        EXPECT_EQ(rows[i + 1].value(customer).toString(), texts[i].cell);
        // 后 in the note column shows that a cut or escaped cell did not damage the cells after it
        // in the same row.
        EXPECT_EQ(rows[i + 1].value(note).toString(), QStringLiteral("后"));
    }
}

// Bytes another program left that are not UTF-8 read as the program
// shows them (each fault a replacement character), not as they are: the
// workbook would not be sound XML.
TEST(WorkbookExport, BytesThatAreNotUtf8AreWrittenAsTheListShowsThem) {
    // Raw byte sequences. Each is passed as hex, so the SQL itself stays ASCII and the bytes reach
    // the store exactly as written.
    TempStore ts;
    const char* faults[] = {
        "a\xc0\xaf"
        "b",
        "a\xed\xa0\x80"
        "b",
        "\xe9\x95",
        "x\x80y",
        "\xf8\x88\x80\x80\x80",
        "\xef\xbf\xbe"};
    for (const char* bytes : faults)
        ts.exec(
            QStringLiteral("INSERT INTO 表3 (客户姓名, 备注) VALUES (CAST(X'%1' AS TEXT), '后')")
                .arg(QString::fromLatin1(QByteArray(bytes).toHex())));
    Exporter e;
    const QString path = ts.dir() + QStringLiteral("/faults.xls");
    ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("details")), path));
    const auto rows = readWorkbook(path).at(0).rows;
    ASSERT_EQ(rows.size(), int(std::size(faults)) + 1);
    const int customer = columnOf(QStringLiteral("客户姓名"));
    for (int i = 0; i < int(std::size(faults)); ++i) {
        SCOPED_TRACE(i);
        // Each cell must equal the text the dataset shows for that row, where faulty bytes have
        // become U+FFFD. Row 5 is exempt from that second check.
        EXPECT_EQ(rows[i + 1].value(customer).toString(), e.sales.textAt(i, customer));
        EXPECT_TRUE(e.sales.textAt(i, customer).contains(QChar(0xfffd)) || i == 5);
    }
}

// LibreOffice, the other reader a shop has, takes the same cells: the
// short ones, as CSV from a headless conversion.
TEST(WorkbookExport, LibreOfficeReadsTheEscapedCellsAndEveryCellAfterThem) {
    const QString office = QStringLiteral("/usr/bin/soffice");
    // Skipped where soffice is not installed at this path.
    if (!QFile::exists(office)) GTEST_SKIP() << "LibreOffice is not installed";
    TempStore ts;
    // The first seven awkward texts, minus the one holding line ends and control characters; all
    // of them are short enough to need no cut.
    QList<StoredText> texts = awkwardTexts().mid(0, 7);
    texts.removeAt(5);  // CSV itself cannot carry the control characters
    int truncated = 0;
    const QString path = exportAwkwardTexts(ts, texts, &truncated);
    QTemporaryDir out;
    const QString xlsx = out.path() + QStringLiteral("/texts.xlsx");
    // Copied under an .xlsx name for the conversion.
    ASSERT_TRUE(QFile::copy(path, xlsx));
    QProcess convert;
    convert.setWorkingDirectory(out.path());
    // Uses a throwaway profile inside the temporary folder, so the conversion touches no user
    // profile. The CSV is written as texts.csv in the same folder.
    convert.start(office, {QStringLiteral("-env:UserInstallation=file://") + out.path() +
                               QStringLiteral("/profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                           QStringLiteral("--outdir"), out.path(), xlsx});
    ASSERT_TRUE(convert.waitForFinished(120000));
    QProcess read;
    // python3's csv module parses the file and prints its rows as a JSON array of arrays.
    read.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import csv,json,sys; "
                               "print(json.dumps(list(csv.reader(open(sys.argv[1], "
                               "encoding='utf-8', newline='')))))"),
                out.path() + QStringLiteral("/texts.csv")});
    ASSERT_TRUE(read.waitForFinished(30000));
    const QJsonArray rows = QJsonDocument::fromJson(read.readAllStandardOutput()).array();
    // Expects the header plus one row per text; on a mismatch, the reader's stderr is shown.
    ASSERT_EQ(rows.size(), texts.size() + 1) << read.readAllStandardError().toStdString();
    const int customer = columnOf(QStringLiteral("客户姓名"));
    const int note = columnOf(QStringLiteral("备注"));
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        const QJsonArray row = rows[i + 1].toArray();
        EXPECT_EQ(row[customer].toString(), texts[i].cell);
        EXPECT_EQ(row[note].toString(), QStringLiteral("后"));
    }
}

TEST(ZipCheck, AWorkbookCutShortOrDamagedAnywhereIsRefused) {
    TempStore ts;
    fillDetails(ts);
    Exporter e;
    const QString good = ts.dir() + QStringLiteral("/good.xls");
    ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("details")), good));
    const QByteArray bytes = contentOf(good);
    const QStringList sheet{QStringLiteral("xl/worksheets/sheet1.xml")};
    // A sound workbook built from the 3000-row list passes with no fault.
    EXPECT_TRUE(reports::ZipCheck::check(good, sheet).fault.isEmpty());

    // A zip that is sound as a zip, whose sheet was cut short before it was
    // packed: what an unnoticed failed write of a temporary file gives.
    const QString cutSheet = ts.dir() + QStringLiteral("/cut-sheet.xls");
    QProcess make;
    // Repacks every part of the good workbook into a new zip, cutting sheet1.xml to its first
    // 204800 bytes. The result is a valid zip that holds incomplete XML.
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import zipfile,sys\n"
                               "src=zipfile.ZipFile(sys.argv[1])\n"
                               "out=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
                               "for i in src.infolist():\n"
                               "    d=src.read(i)\n"
                               "    if i.filename.endswith('sheet1.xml'): d=d[:204800]\n"
                               "    out.writestr(i,d)\n"
                               "out.close()\n"),
                good, cutSheet});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    // Each case gives a file content and the parts it must hold. The cases are: the file cut near
    // its end or in half, one byte a third of the way in flipped with XOR 0x55, a required part
    // the workbook lacks, the repacked cut sheet, and an empty file.
    const struct {
        const char* name;
        QByteArray content;
        QStringList required;
    } cases[] = {
        {"cut short", bytes.left(bytes.size() - 100), sheet},
        {"cut in half", bytes.left(bytes.size() / 2), sheet},
        {"a byte changed in the packed sheet",
         QByteArray(bytes).replace(bytes.size() / 3, 1,
                                   QByteArray(1, char(bytes[bytes.size() / 3] ^ 0x55))),
         sheet},
        {"a part missing", bytes, {QStringLiteral("xl/worksheets/sheet2.xml")}},
        {"a sheet cut before packing", contentOf(cutSheet), sheet},
        {"empty", QByteArray(), sheet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ts.dir() + QStringLiteral("/bad.xls");
        writeFile(path, c.content);
        const auto verdict = reports::ZipCheck::check(path, c.required);
        // Every kind of damage is refused with a fault and is not reported as a stop.
        EXPECT_FALSE(verdict.stopped);
        EXPECT_FALSE(verdict.fault.isEmpty());
    }
}

}  // namespace
