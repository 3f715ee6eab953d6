// Exports, backups and the check of a data file.
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "CliCommand.h"
#include "Connection.h"
#include "DataFile.h"
#include "Dataset.h"
#include "ExportStaging.h"
#include "Schema.h"
#include "ServerLedger.h"
#include "StockCheck.h"
#include "StoreError.h"
#include "WorkbookExport.h"

namespace cli {
namespace {

using store::Statement;

// Results and notices go to stdout in the local 8-bit encoding, one line each; errors go to stderr
// through printError.
void print(const QString& line) {
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
}

// Exits with status 2 for a wrong invocation, which keeps it apart from status 1 for a failed
// operation.
int usage(const QString& command, const QString& arguments) {
    printError(QStringLiteral("用法：lantong-cli [--db PATH | --server URI] %1 %2")
                   .arg(command, arguments),
               QStringLiteral("usage"));
    return 2;
}

// Its failures name the file and say what to do already.
void openDatabase(store::Connection& c, const QString& database) {
    // Used for a file path and a server URI alike. A store::Error from open is not caught here but
    // in the calling command.
    c.setConnectionString(store::Connection::connectionStringFor(database));
    c.open();
}

// Needs exactly two arguments: a list name and the output path. For example, "export sales
// out.xlsx" writes the staged sales list, while "export invoices out.xlsx" prints usage and
// returns 2.
int exportList(const QStringList& arguments, const QString& database) {
    const QString lists = QStringLiteral("purchases|sales|details");
    if (arguments.size() != 2 || !lists.split(u'|').contains(arguments[0]))
        return usage(QStringLiteral("export"), lists + QStringLiteral(" OUT"));
    const QString& which = arguments[0];
    const QString& out = arguments[1];
    try {
        // The check runs before any connection opens, so the data file itself can never be the
        // workbook that gets overwritten.
        store::DataFile::refuseDataFileAsOutput(out, database);
        store::Connection c;
        openDatabase(c, database);
        // The purchase and sales lists go through their staging tables, as
        // from their windows; the details are the whole of 表3.
        store::Dataset goods(c, Statement::table(store::Tables::Goods));
        // The dataset starts without a statement; staging::prepare fills it for the purchase or
        // sales list.
        store::Dataset staged(c);
        store::Dataset sales(c, Statement::table(store::Tables::Sales));
        // The pointer defaults to the whole Sales table, which is what details exports; the other
        // two lists repoint it to staged.
        store::Dataset* rows = &sales;
        if (which == QLatin1String("details")) {
            sales.open();
        } else {
            goods.open();
            const staging::List list = which == QLatin1String("purchases")
                                           ? staging::List::Purchases
                                           : staging::List::Sales;
            // A Snapshot source means the staging table was not refilled. The export still goes
            // ahead, and the notice goes to stdout because it is not a failure.
            if (staging::prepare(goods, staged, list) == staging::Source::Snapshot)
                print(QStringLiteral("数据文件只读：未刷新暂存表 %1，直接从商品记录导出 / the data "
                                     "file is read-only: exported from the goods records without "
                                     "refilling the staging table %1")
                          .arg(staging::tableOf(list)));
            rows = &staged;
        }
        const auto outcome = reports::WorkbookExport::write(*rows, out);
        // The count comes from the same dataset that was written, so it matches the workbook's
        // rows.
        print(QStringLiteral("已导出 %1 条记录到 %2（exported %1 records）")
                  .arg(rows->rowCount())
                  .arg(QDir::toNativeSeparators(out)));
        // Cells over 32767 characters are cut rather than failing the export; the status stays 0
        // and only their number is reported.
        if (outcome.truncatedCells > 0)
            print(reports::WorkbookExport::truncatedNote(outcome.truncatedCells) +
                  QStringLiteral("（%1 cells longer than 32767 characters were cut）")
                      .arg(outcome.truncatedCells));
        return 0;
    } catch (const store::Error& e) {
        printFailure(e.message(), QStringLiteral("导出失败，没有写出文件"));
        return 1;
    }
}

int backup(const QStringList& arguments, const QString& database) {
    if (arguments.size() != 1) return usage(QStringLiteral("backup"), QStringLiteral("OUT"));
    try {
        // Reads from the database path and writes the copy to OUT. A store::Error becomes status 1
        // with a note that no file was written.
        store::DataFile::backup(database, arguments[0]);
        print(
            QStringLiteral("已备份到 %1（backed up）").arg(QDir::toNativeSeparators(arguments[0])));
        return 0;
    } catch (const store::Error& e) {
        printFailure(e.message(), QStringLiteral("备份失败，没有写出文件"));
        return 1;
    }
}

// Takes no arguments. A data file gets a full verify before it is opened; a server gets its schema
// compared after connecting. Both then open Goods and list stock mismatches.
int check(const QStringList& arguments, const QString& database) {
    if (!arguments.isEmpty()) return usage(QStringLiteral("check"), QString());
    // Decided outside the try so that the catch can pick the server or data-file wording.
    const bool server = store::Connection::namesServer(database);
    try {
        if (!server) store::DataFile::verify(database, store::DataFile::Depth::Full);
        store::Connection c;
        openDatabase(c, database);
        // On a server: every table with every column, each of its type.
        if (server) {
            // An empty result means nothing is missing. Otherwise the missing part is thrown as a
            // store::Error, which the common catch reports with status 1.
            const QString missing = store::DataFile::missingSchemaPart(c);
            if (!missing.isEmpty())
                throw store::Error(QStringLiteral("%1中的账本不完整：%2。")
                                       .arg(store::Connection::describe(database), missing));
        }
        if (server)
            for (const store::TableDef& t : store::schema()) {
                store::Dataset table(c, Statement::emptyOf(t.name));
                table.open();
            }
        // Opened for both kinds of database; its rows feed the mismatch listing below.
        store::Dataset goods(c, Statement::table(store::Tables::Goods));
        goods.open();
        if (server)
            print(QStringLiteral("服务器上的账本完好：%1（the server's ledger is sound）")
                      .arg(store::Connection::describe(database)));
        else
            print(QStringLiteral("数据文件完好：%1（the data file is sound）")
                      .arg(QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath())));
        const QList<stock::Mismatch> odd = stock::mismatches(goods);
        // Mismatches are notices, not failures: the status is 0 whether or not any are listed.
        if (odd.isEmpty()) return 0;
        print(QStringLiteral("提示：以下 %1 条商品记录的 库存数量 + 销售数量 与 进货数量 不符"
                             "（进货数据在销售后修改过时会这样）/ note: goods records whose stock "
                             "plus sold differ from purchased (expected after a purchase was "
                             "corrected after a sale):")
                  .arg(odd.size()));
        for (const stock::Mismatch& m : odd)
            print(QStringLiteral("  ID %1  商品编码 %2  商品名称 %3  进货数量 %4  销售数量 %5  "
                                 "库存数量 %6")
                      .arg(m.id)
                      .arg(m.code, m.name, m.purchased, m.sold, m.inStock));
        return 0;
    } catch (const store::Error& e) {
        printFailure(e.message(), server ? QStringLiteral("服务器上的账本没有通过检查")
                                         : QStringLiteral("数据文件没有通过检查"));
        return 1;
    }
}

int restore(const QStringList& arguments, const QString& database) {
    if (arguments.size() != 1) return usage(QStringLiteral("restore"), QStringLiteral("FILE"));
    // A data file path returns 2 before anything is read, because a data file is restored from
    // within the program.
    if (!store::Connection::namesServer(database)) {
        printError(QStringLiteral("restore 只用于服务器（--server URI）；数据文件请在程序中恢复"),
                   QStringLiteral("restore is for a server (--server URI)"));
        return 2;
    }
    try {
        // The backup FILE is the source and the server ledger is the target.
        store::DataFile::restore(arguments[0], database);
        print(QStringLiteral("已用 %1 恢复 %2 / restored from %1")
                  .arg(QDir::toNativeSeparators(arguments[0]),
                       store::Connection::describe(database)));
        return 0;
    } catch (const store::Error& e) {
        printFailure(e.message(), QStringLiteral("恢复失败，服务器上的账本没有改变"));
        return 1;
    }
}

// Builds one line per table: its name and row count, then each summed column. Sums use 17
// significant digits, enough to tell any two doubles apart; for example, 0.1 plus 0.2 prints as
// 0.30000000000000004, not 0.3.
QString tallyLine(const store::ServerLedger::Tally& t) {
    QString line = QStringLiteral("%1 %2 条").arg(t.table).arg(t.rows);
    for (const auto& [column, sum] : t.sums)
        line += QStringLiteral("  %1 %2").arg(column, QString::number(sum, 'g', 17));
    return line;
}

int import(const QStringList& arguments, const QString& database) {
    if (arguments.size() != 1) return usage(QStringLiteral("import"), QStringLiteral("data.mdb"));
    // Only a server can be the target; any other database string returns status 2.
    if (!store::Connection::namesServer(database)) {
        printError(QStringLiteral("import 需要 --server URI"),
                   QStringLiteral("import needs --server URI"));
        return 2;
    }
    try {
        const store::ServerLedger::ImportResult r =
            store::ServerLedger::import(arguments[0], database);
        print(QStringLiteral("数据文件 / file %1:").arg(QDir::toNativeSeparators(arguments[0])));
        for (const auto& t : r.file) print(QStringLiteral("  ") + tallyLine(t));
        print(QStringLiteral("服务器 / server %1:").arg(store::Connection::describe(database)));
        for (const auto& t : r.server) print(QStringLiteral("  ") + tallyLine(t));
        // Reached only when import returned without throwing; the file's tallies and the server's
        // tallies are both printed above it for comparison.
        print(QStringLiteral("导入完成，两边的记录数和合计相同 / imported, counts and sums equal"));
        return 0;
    } catch (const store::Error& e) {
        printFailure(e.message(), QStringLiteral("导入失败，服务器上的账本没有改变"));
        return 1;
    }
}

}  // namespace

// restore and import set opensDataFile to false, so main does not demand a local data file for
// them. The other three keep the default. This order is the order the help text lists them in.
std::vector<Command> dataCommands() {
    return {
        {QStringLiteral("export"), QStringLiteral("purchases|sales|details OUT"),
         QStringLiteral("把进货、销售或销售明细列表导出为工作簿 OUT / writes the purchase, sales "
                        "or sales details list as the workbook OUT"),
         exportList},
        {QStringLiteral("backup"), QStringLiteral("OUT"),
         QStringLiteral("把数据文件备份到 OUT / copies the data file to the backup OUT"), backup},
        {QStringLiteral("check"), QString(),
         QStringLiteral("检查数据文件：密码、五个数据表及其列、完整性 / checks the data file: its "
                        "key, the five tables and their columns, its integrity"),
         check},
        {QStringLiteral("restore"), QStringLiteral("FILE"),
         QStringLiteral("用备份文件 FILE 替换服务器上的全部记录（--server）/ replaces the server's "
                        "rows with those of the backup FILE"),
         restore, {}, false},
        {QStringLiteral("import"), QStringLiteral("data.mdb"),
         QStringLiteral("把数据文件搬到空的服务器账本中（--server）/ moves a data file into an "
                        "empty server ledger"),
         import, {}, false},
    };
}

}  // namespace cli
