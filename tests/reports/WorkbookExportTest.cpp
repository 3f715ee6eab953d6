#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include "Connection.h"
#include "Dataset.h"
#include "ExportStaging.h"
#include "QtPrinters.h"
#include "Schema.h"
#include "StoreError.h"
#include "TempStore.h"
#include "WorkbookExport.h"
#include "WorkbookReader.h"

namespace {

using reports::WorkbookExport;
using staging::List;
using store::Statement;

QList<QVariant> texts(const QStringList& list) {
    QList<QVariant> out;
    for (const QString& s : list) out << QVariant(s);
    return out;
}

QList<QVariant> headerOf(const QString& table) {
    QStringList names;
    for (const store::ColumnDef& c : store::tableDef(table)->columns) names << c.name;
    return texts(names);
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Files in a folder besides data.mdb, hidden ones included.
QStringList filesIn(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("data.mdb"));
    return names;
}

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
        staging::prepare(goods, staged,
                         which == QLatin1String("purchases") ? List::Purchases : List::Sales);
        return staged;
    }
};

TEST(WorkbookExport, EachListHasItsHeaderRowAndItsRecords) {
    TempStore ts;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        Exporter e;
        const QString path = ts.dir() + QStringLiteral("/out.xls");
        ASSERT_TRUE(WorkbookExport::write(e.list(QString::fromLatin1(c.which)), path));
        const auto sheets = readWorkbook(path);
        ASSERT_EQ(sheets.size(), 1);
        ASSERT_EQ(sheets[0].rows.size(), 2);
        EXPECT_EQ(sheets[0].rows[0], headerOf(c.table));
        EXPECT_EQ(sheets[0].rows[1], c.firstRecord);
        EXPECT_EQ(filesIn(ts.dir()), QStringList{QStringLiteral("out.xls")});
    }
}

TEST(WorkbookExport, AnEmptyListGivesTheHeaderRowOnly) {
    TempStore ts;
    Exporter e;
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
    for (const QString& code : codes) ts.insertGoods(code, QStringLiteral("品"), 1, 1);
    Exporter e;
    const QString path = ts.dir() + QStringLiteral("/codes.xls");
    ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("purchases")), path));
    const auto rows = readWorkbook(path).at(0).rows;
    ASSERT_EQ(rows.size(), codes.size() + 1);
    for (int i = 0; i < codes.size(); ++i) EXPECT_EQ(rows[i + 1].first(), QVariant(codes[i]));
}

TEST(WorkbookExport, MoreRecordsThanASheetHoldsContinueOnTheNextSheet) {
    TempStore ts;
    for (int i = 1; i <= 5; ++i)
        ts.insert(QStringLiteral("表3"),
                  {{QStringLiteral("客户姓名"), QStringLiteral("c%1").arg(i)}});
    Exporter e;
    const QString path = ts.dir() + QStringLiteral("/split.xls");
    ASSERT_TRUE(WorkbookExport::write(e.list(QStringLiteral("details")), path, {}, 2));
    const auto sheets = readWorkbook(path);
    ASSERT_EQ(sheets.size(), 3);
    QList<double> ids;
    for (const auto& sheet : sheets) {
        EXPECT_EQ(sheet.rows.first(), headerOf(QStringLiteral("表3")));
        for (int r = 1; r < sheet.rows.size(); ++r) ids << sheet.rows[r].first().toDouble();
    }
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
    for (const auto& c : cases)
        EXPECT_EQ(WorkbookExport::fileNameFor(QString::fromUtf8(c.chosen)),
                  QString::fromUtf8(c.written));
}

TEST(WorkbookExport, AFailureOrAStopLeavesNoFileAndAnExistingOneUntouched) {
    TempStore ts;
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
    EXPECT_FALSE(
        WorkbookExport::write(list, path, [&](WorkbookExport::Phase, qint64 done, qint64 total) {
            EXPECT_EQ(total, 3000);
            seen = done;
            return done < 2000;
        }));
    EXPECT_GE(seen, 2000);
    EXPECT_EQ(contentOf(path), QByteArray("earlier export"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.xls")});

    // A folder that does not exist, and one that cannot be written.
    EXPECT_THROW(WorkbookExport::write(list, out.path() + QStringLiteral("/none/a.xls")),
                 store::Error);
    {
        UnwritableFolder locked(out.path());
        if (!locked.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
        try {
            WorkbookExport::write(list, path);
            ADD_FAILURE() << "wrote into an unwritable folder";
        } catch (const store::Error& error) {
            EXPECT_TRUE(error.message().contains(QDir::toNativeSeparators(out.path())))
                << error.message().toStdString();
        }
    }
    EXPECT_EQ(contentOf(path), QByteArray("earlier export"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.xls")});

    // A folder in the way of the name: nothing left behind either.
    QDir(out.path()).mkdir(QStringLiteral("b.xls"));
    EXPECT_THROW(WorkbookExport::write(list, out.path() + QStringLiteral("/b.xls")), store::Error);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.xls")});
}

}  // namespace
