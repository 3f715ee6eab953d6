// The sales summary of the analysis window, as CSV for a spreadsheet or a script.
#include <QDir>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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

int usage(const QString& what) {
    printError(QStringLiteral("%1。用法：lantong-cli [--db PATH | --server URI] summary %2")
                   .arg(what, kArguments));
    return 2;
}

// Writes all of `bytes` to standard output and closes it: a full disk or a
// closed pipe is a failure, not a summary cut short.
bool writeAll(const QByteArray& bytes) {
    // A file-size limit must fail the write, not end the program.
    ::signal(SIGXFSZ, SIG_IGN);
    const char* at = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += n;
        left -= std::size_t(n);
    }
    // A file system may report a failed write only at fsync or close.
    if (::fsync(STDOUT_FILENO) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        return false;
    return ::close(STDOUT_FILENO) == 0 || errno == EINTR;
}

int summary(const QStringList& arguments, const QString& database) {
    QDate from, to;
    std::optional<books::SummaryGrouping> grouping;
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        const bool known = option == u"--from" || option == u"--to" || option == u"--by";
        if (!known) return usage(QStringLiteral("未知的选项“%1”").arg(option));
        if (i + 1 >= arguments.size())
            return usage(QStringLiteral("选项“%1”后缺少值").arg(option));
        const QString& value = arguments[i + 1];
        if (option == u"--from" || option == u"--to") {
            QDate& day = option == u"--from" ? from : to;
            if (day.isValid()) return usage(QStringLiteral("选项“%1”给了两次").arg(option));
            day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid())
                return usage(
                    QStringLiteral("“%1”的值“%2”不是日期 YYYY-MM-DD").arg(option, value));
        } else {
            if (grouping) return usage(QStringLiteral("选项“--by”给了两次"));
            grouping = books::summaryGrouping(value);
            if (!grouping)
                return usage(QStringLiteral("“--by”的值“%1”无效，应为 day、month、goods 或 "
                                            "customer")
                                 .arg(value));
        }
    }
    if (from.isValid() && to.isValid() && to < from) {
        printError(QStringLiteral("结束日期（--to）早于开始日期（--from）"));
        return 2;
    }
    QByteArray csv;
    qint64 undated = 0;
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
        // A spreadsheet reads the file as UTF-8 by its byte order mark.
        csv = QByteArray("\xEF\xBB\xBF") +
              books::summaryCsv(ledger, days, previous,
                                grouping.value_or(books::SummaryGrouping::Figures))
                  .toUtf8();
        undated = ledger.undatedSales();
    } catch (const store::Error& e) {
        printFailure(e.message(), QStringLiteral("无法读取销售记录"));
        return 1;
    }
    if (!writeAll(csv)) {
        const QString cause = QString::fromLocal8Bit(std::strerror(errno));
        printError(QStringLiteral("无法写出汇总"), cause);
        return 1;
    }
    // The window counts them under 日期无法识别; the CSV by day, month,
    // goods or customer has no place for them.
    if (undated > 0)
        printError(QStringLiteral("有 %1 条销售记录的销售日期无法识别（或不在 2000 年至明年之内），"
                                  "未计入任何期间")
                       .arg(undated));
    return 0;
}

}  // namespace

std::vector<Command> analysisCommands() {
    return {{QStringLiteral("summary"), kArguments,
             QStringLiteral("销售汇总（CSV，UTF-8 带 BOM，带标题行）输出到标准输出；以 = + - @ "
                            "制表符或回车开头的名称前加单引号，以免电子表格当作公式 / the sales "
                            "summary as CSV (UTF-8 with a byte order mark) on standard output; a "
                            "name starting with = + - @, a tab or a carriage return gets a single "
                            "quote before it, so that a spreadsheet does not run it as a formula"),
             summary,
             {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--by")}}};
}

}  // namespace cli
