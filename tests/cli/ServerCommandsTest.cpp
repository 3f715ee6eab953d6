// lantong-cli on a server ledger: import of a shop's data file, backup,
// restore, check, report and export, through the real command.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <random>

#include "Connection.h"
#include "Ledgers.h"
#include "RowWriter.h"
#include "Schema.h"
#include "ServerLedger.h"
#include "Statement.h"
#include "TempStore.h"
#include "WorkbookReader.h"

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct CliRun {
    int status = -1;
    QString out, err;
};

// Waits up to five minutes, not one, since the import below moves 100000 sales through the real
// command.
CliRun cli(const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("LANTONG_BIN") + QStringLiteral("/lantong-cli"), arguments);
    CliRun r;
    if (!p.waitForFinished(300000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Fills a data file with `goods` goods and `sales` sales of awkward numbers.
void fill(const QString& connectionString, int goods, int sales) {
    store::Connection c;
    c.setConnectionString(connectionString);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> price(0, 1000);
    store::Connection::Transaction t(c);
    {
        store::RowWriter w(c, store::Tables::Goods,
                           {u8("商品编码"), u8("商品名称"), u8("进货单价"), u8("进货数量"),
                            u8("进货金额"), u8("库存数量")});
        for (int i = 0; i < goods; ++i) {
            w.setText(0, QStringLiteral("G%1").arg(i));
            w.setText(1, u8("商品") + QString::number(i));
            w.setNumber(2, price(random) / 3);
            w.setNumber(3, double(i % 17));
            w.setNumber(4, 0.1 + 0.2 * i);
            if (i % 5) w.setNumber(5, 1e-300 * i);
            w.insert();
        }
        w.finish();
    }
    {
        store::RowWriter w(c, store::Tables::Sales,
                           {u8("销售日期"), u8("商品编码"), u8("销售单价"), u8("销售数量"),
                            u8("销售金额"), u8("客户姓名")});
        for (int i = 0; i < sales; ++i) {
            w.setText(0, u8("2024/5/17 10:30:05"));
            w.setText(1, QStringLiteral("G%1").arg(i % goods));
            w.setNumber(2, price(random));
            // Quantities are i % 7 thirds, from 0 up to 2.
            w.setNumber(3, 1.0 / 3.0 * (i % 7));
            w.setNumber(4, price(random) * 1.7976931348623157e300 / 1e300);
            // Every third sale (i % 3 == 0) goes to 李四, the rest to 张三.
            w.setText(5, i % 3 ? u8("张三") : u8("李四"));
            w.insert();
        }
        w.finish();
    }
    t.commit();
}

class ServerCommands : public ::testing::Test {
protected:
    // Every test here needs the test server and is skipped without it.
    void SetUp() override { SKIP_WITHOUT_SERVER(Ledger::Server); }
};

// A shop's file moves into an empty server ledger with every ID and every
// bit of its numbers; a second import is refused and changes nothing.
TEST_F(ServerCommands, ImportMovesTheFileAndRefusesALedgerThatIsNotEmpty) {
    TempStore file;
    fill(file.connectionString(), 10000, 100000);
    // IDs 1000, 2000 … 100000 are deleted, which is 100 rows, leaving the 99900 that the import
    // reports.
    file.exec(u8("DELETE FROM 表3 WHERE ID % 1000 = 0"));  // gaps in the numbering
    TempStore server(Ledger::Server);
    const QString uri = server.connectionString();

    const CliRun first = cli({u8("--server"), uri, u8("import"), file.dbPath()});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(u8("表3 99900 条"))) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(u8("表1 10000 条"))) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(u8("两边的记录数和合计相同"))) << first.out.toStdString();

    store::Connection fileConnection, serverConnection;
    fileConnection.setConnectionString(file.connectionString());
    serverConnection.setConnectionString(uri);
    const auto fileTallies = store::ServerLedger::tallies(fileConnection);
    // The tallies of the file and the server must match exactly, which is where any lost bit in
    // the awkward numbers would show.
    EXPECT_EQ(store::ServerLedger::tallies(serverConnection), fileTallies);
    EXPECT_EQ(server.cell(u8("表3"), 999, u8("客户姓名")),
              file.cell(u8("表3"), 999, u8("客户姓名")));
    // ID 1000 was one of the deleted rows, so it must stay missing on the server rather than being
    // renumbered.
    EXPECT_EQ(server.cell(u8("表3"), 1000, u8("客户姓名")), QVariant(u8("<no row>")));
    // New sales are numbered after the largest ID (100000 was deleted).
    EXPECT_EQ(server.insert(u8("表3"), {{u8("商品编码"), u8("新")}}), 100000);

    const CliRun second = cli({u8("--server"), uri, u8("import"), file.dbPath()});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.err.contains(u8("不是空的账本"))) << second.err.toStdString();
    // 99900 imported rows plus the one inserted above is 99901, so the refused import added
    // nothing.
    EXPECT_EQ(server.count(u8("表3")), 99901);
}

// A backup of the server is a data file; restoring it on the server brings
// every row back, all or nothing; check, report and export read the server.
TEST_F(ServerCommands, BackupRestoreCheckReportAndExportWorkOnTheServer) {
    TempStore server(Ledger::Server);
    const QString uri = server.connectionString();
    server.insertGoods(u8("A1"), u8("圆规"), 2.5, 10);
    // A price of 1/3 has no exact decimal form, so it tests the backup and restore round trip bit
    // for bit.
    server.insertGoods(u8("B1"), u8("直尺"), 1.0 / 3.0, 3);
    server.insert(u8("表2"), {{u8("公司名称"), u8("岚桐商行")}});
    QTemporaryDir out;

    const QString backup = out.path() + u8("/server.mdb");
    CliRun r = cli({u8("--server"), uri, u8("backup"), backup});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = cli({u8("--db"), backup, u8("check")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    r = cli({u8("--server"), uri, u8("check")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u8("服务器上的账本完好"))) << r.out.toStdString();

    // The goods are replaced by a single row X, so a restore that works must bring back both A1
    // and B1.
    server.exec(u8("DELETE FROM \"表1\"; INSERT INTO \"表1\" (\"商品编码\") VALUES ('X')"));
    // A file that is no backup changes nothing.
    QFile junk(out.path() + u8("/junk.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a ledger");
    junk.close();
    r = cli({u8("--server"), uri, u8("restore"), junk.fileName()});
    EXPECT_EQ(r.status, 1);
    // The failed restore still leaves the single row X.
    EXPECT_EQ(server.count(u8("表1")), 1);

    r = cli({u8("--server"), uri, u8("restore"), backup});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(server.count(u8("表1")), 2);
    // ID 2 is B1, whose price must come back exactly as 1/3.
    EXPECT_EQ(server.cell(u8("表1"), 2, u8("进货单价")), QVariant(1.0 / 3.0));
    EXPECT_EQ(server.count(u8("表2")), 1);

    r = cli({u8("--server"), uri, u8("report"), u8("purchases"), out.path() + u8("/p.pdf")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // pdftotext, an external tool, pulls the text out of the report so the test can look for the
    // goods and company names.
    QProcess text;
    text.start(u8("pdftotext"), {out.path() + u8("/p.pdf"), u8("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pdf.contains(u8("圆规")) && pdf.contains(u8("直尺")) &&
                pdf.contains(u8("岚桐商行")))
        << pdf.toStdString();

    r = cli({u8("--server"), uri, u8("export"), u8("purchases"), out.path() + u8("/p.xls")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const auto sheets = readWorkbook(out.path() + u8("/p.xls"));
    ASSERT_EQ(sheets.size(), 1);
    // A header and one row each for A1 and B1, with B1 in the last row.
    ASSERT_EQ(sheets[0].rows.size(), 3);
    EXPECT_EQ(sheets[0].rows[2][0], QVariant(u8("B1")));

    // An unreachable server is named, with what to check.
    r = cli({u8("--server"), u8("postgresql://lantong@127.0.0.1:1/ledger"), u8("check")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(u8("无法连接服务器“127.0.0.1”上的数据库“ledger”")))
        << r.err.toStdString();
}

}  // namespace
