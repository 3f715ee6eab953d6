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
#include "StockCheck.h"
#include "StoreError.h"
#include "WorkbookExport.h"

namespace cli {
namespace {

using store::Statement;

void print(const QString& line) {
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
}

int usage(const QString& command, const QString& arguments) {
    printError(QStringLiteral("用法：lantong-cli [--db PATH] %1 %2").arg(command, arguments),
               QStringLiteral("usage: lantong-cli [--db PATH] %1 %2").arg(command, arguments));
    return 2;
}

void openDatabase(store::Connection& c, const QString& database) {
    c.setConnectionString(store::Connection::connectionStringFor(database));
    try {
        c.open();
    } catch (const store::Error& e) {
        throw store::Error(QStringLiteral("无法打开数据文件“%1”（%2）")
                               .arg(QDir::toNativeSeparators(database), e.message()));
    }
}

int exportList(const QStringList& arguments, const QString& database) {
    const QString lists = QStringLiteral("purchases|sales|details");
    if (arguments.size() != 2 || !lists.split(u'|').contains(arguments[0]))
        return usage(QStringLiteral("export"), lists + QStringLiteral(" OUT"));
    const QString& which = arguments[0];
    const QString& out = arguments[1];
    try {
        store::Connection c;
        openDatabase(c, database);
        // The purchase and sales lists go through their staging tables, as
        // from their windows; the details are the whole of 表3.
        store::Dataset goods(c, Statement::table(store::Tables::Goods));
        store::Dataset staged(c);
        store::Dataset sales(c, Statement::table(store::Tables::Sales));
        store::Dataset* rows = &sales;
        if (which == QLatin1String("details")) {
            sales.open();
        } else {
            goods.open();
            staging::prepare(goods, staged,
                             which == QLatin1String("purchases") ? staging::List::Purchases
                                                                 : staging::List::Sales);
            rows = &staged;
        }
        const auto outcome = reports::WorkbookExport::write(*rows, out);
        print(QStringLiteral("已导出 %1 条记录到 %2 / exported %1 records to %2")
                  .arg(rows->rowCount())
                  .arg(QDir::toNativeSeparators(out)));
        if (outcome.truncatedCells > 0)
            print(reports::WorkbookExport::truncatedNote(outcome.truncatedCells) +
                  QStringLiteral(" / %1 cells longer than 32767 characters were cut")
                      .arg(outcome.truncatedCells));
        return 0;
    } catch (const store::Error& e) {
        printError(e.message(), QStringLiteral("the export failed, nothing was written"));
        return 1;
    }
}

int backup(const QStringList& arguments, const QString& database) {
    if (arguments.size() != 1) return usage(QStringLiteral("backup"), QStringLiteral("OUT"));
    try {
        store::DataFile::backup(database, arguments[0]);
        print(QStringLiteral("已备份到 %1 / backed up to %1")
                  .arg(QDir::toNativeSeparators(arguments[0])));
        return 0;
    } catch (const store::Error& e) {
        printError(e.message(), QStringLiteral("the backup failed, nothing was written"));
        return 1;
    }
}

int check(const QStringList& arguments, const QString& database) {
    if (!arguments.isEmpty()) return usage(QStringLiteral("check"), QString());
    try {
        store::DataFile::verify(database, store::DataFile::Depth::Full);
        store::Connection c;
        openDatabase(c, database);
        store::Dataset goods(c, Statement::table(store::Tables::Goods));
        goods.open();
        print(QStringLiteral("数据文件完好：%1 / the data file is sound")
                  .arg(QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath())));
        const QList<stock::Mismatch> odd = stock::mismatches(goods);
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
        printError(e.message(), QStringLiteral("the data file failed the check"));
        return 1;
    }
}

}  // namespace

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
    };
}

}  // namespace cli
