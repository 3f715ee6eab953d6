// The sales summary of the analysis window, as CSV for a spreadsheet or a script.
#include <QDir>
#include <cstdio>

#include "AnalysisPeriod.h"
#include "CliCommand.h"
#include "Connection.h"
#include "SalesLedger.h"
#include "SalesSummary.h"
#include "StoreError.h"

namespace cli {
namespace {

const QString kArguments =
    QStringLiteral("[--from YYYY-MM-DD] [--to YYYY-MM-DD] [--by day|month|goods|customer]");

int usage() {
    printError(QStringLiteral("用法：lantong-cli [--db PATH] summary %1").arg(kArguments),
               QStringLiteral("usage: lantong-cli [--db PATH] summary %1").arg(kArguments));
    return 2;
}

int summary(const QStringList& arguments, const QString& database) {
    QDate from, to;
    books::SummaryGrouping grouping = books::SummaryGrouping::Figures;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size()) return usage();
        const QString& option = arguments[i];
        const QString& value = arguments[i + 1];
        if (option == u"--from" || option == u"--to") {
            const QDate day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid()) {
                printError(QStringLiteral("日期“%1”无效，应为 YYYY-MM-DD").arg(value),
                           QStringLiteral("'%1' is not a date YYYY-MM-DD").arg(value));
                return 2;
            }
            (option == u"--from" ? from : to) = day;
        } else if (option == u"--by") {
            const auto g = books::summaryGrouping(value);
            if (!g) return usage();
            grouping = *g;
        } else {
            return usage();
        }
    }
    if (from.isValid() && to.isValid() && to < from) {
        printError(QStringLiteral("结束日期早于开始日期"), QStringLiteral("--to is before --from"));
        return 2;
    }
    try {
        store::Connection c;
        c.setConnectionString(store::Connection::connectionStringFor(database));
        c.open();
        const books::SalesLedger ledger = books::SalesLedger::read(c);
        // Without both ends the span runs to the ledger's first or last sale,
        // as 全部 does in the window; with both it is the window's 自定义.
        const books::DayRange all = ledger.saleDays();
        books::DayRange days{from.isValid() ? from : all.from, to.isValid() ? to : all.to};
        std::optional<books::DayRange> previous;
        if (from.isValid() && to.isValid())
            previous = books::previousDays(books::PeriodKind::Custom, days);
        if (!days.isValid()) days = {};
        const QByteArray csv = books::summaryCsv(ledger, days, previous, grouping).toUtf8();
        std::fwrite(csv.constData(), 1, std::size_t(csv.size()), stdout);
        if (std::fflush(stdout) != 0) {
            printError(QStringLiteral("无法写出汇总"),
                       QStringLiteral("could not write the summary"));
            return 1;
        }
        return 0;
    } catch (const store::Error& e) {
        printError(e.message(), QStringLiteral("could not read the sales"));
        return 1;
    }
}

}  // namespace

std::vector<Command> analysisCommands() {
    return {{QStringLiteral("summary"), kArguments,
             QStringLiteral("销售汇总（CSV，UTF-8，带标题行）输出到标准输出 / the sales summary as "
                            "CSV on standard output"),
             summary,
             {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--by")}}};
}

}  // namespace cli
