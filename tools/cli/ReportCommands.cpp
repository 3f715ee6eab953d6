/*
 * Writes one of three reports (purchases, sales summary or sales details) as a PDF from a data
 * file or a server ledger. writeReport checks the arguments and refuses two outputs: the database
 * itself, and an existing file that is not a PDF. It then starts an offscreen application, reads
 * the report's table and the company record, and builds the labels: company, print date and one
 * total per totalled field. The finished document goes to writePdf. reportCommands registers
 * writeReport as the single "report" command.
 */
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "CliCommand.h"
#include "CompanyRecord.h"
#include "Connection.h"
#include "DataFile.h"
#include "Dataset.h"
#include "ReportDescription.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "ReportTotals.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace cli {
namespace {

// Fonts and PDF pages need a GUI application; the offscreen platform needs
// no display.
void ensureGuiApplication() {
    // An existing application object is reused, so a second call creates nothing.
    if (QCoreApplication::instance()) return;
    // Qt's own notes (a missing runtime folder, fonts) are no errors here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fputs((message + u'\n').toLocal8Bit().constData(), stderr);
    });
    // A platform already set in the environment is kept; only an unset or empty variable becomes
    // offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication requires argc and argv to stay valid for its whole life, so they are static
    // like the application itself, which lives until the program exits.
    static int argc = 1;
    static char name[] = "lantong-cli";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

bool isPdf(const QString& path) {
    QFile file(path);
    // An unreadable file counts as not a PDF, so it is never overwritten.
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

// Any other name gives null, which writeReport treats as a usage error.
const reports::ReportDescription* descriptionNamed(const QString& name) {
    if (name == QLatin1String("purchases")) return &reports::purchaseReportDescription();
    if (name == QLatin1String("sales")) return &reports::salesSummaryReportDescription();
    if (name == QLatin1String("details")) return &reports::salesDetailReportDescription();
    return nullptr;
}

int writeReport(const QStringList& arguments, const QString& database) {
    if (arguments.size() != 2 || !descriptionNamed(arguments.at(0))) {
        printError(QStringLiteral("用法：lantong-cli [--db PATH | --server URI] report "
                                  "purchases|sales|details 输出.pdf"),
                   QStringLiteral("usage"));
        return 2;
    }
    // The usage check above has already rejected a null description.
    const reports::ReportDescription& description = *descriptionNamed(arguments.at(0));
    const QString out = arguments.at(1);
    const bool server = store::Connection::namesServer(database);
    // For a server, path is the describe text, used only in messages. For a data file it is the
    // absolute path, which also builds the connection string.
    const QString path =
        server ? store::Connection::describe(database) : QFileInfo(database).absoluteFilePath();
    // The PDF replaces what is there: never the data file, nor a file that
    // is something other than a PDF.
    try {
        store::DataFile::refuseDataFileAsOutput(out, database);
    } catch (const store::Error& e) {
        printError(e.message(), QStringLiteral("the output is the database itself"));
        return 1;
    }
    // A missing path or a directory passes this test. An existing regular file without the "%PDF-"
    // header stops the report with status 1.
    if (QFileInfo(out).isFile() && !isPdf(out)) {
        printError(QStringLiteral("“%1”已经存在，而且不是 PDF 文件：为免覆盖它，请另选一个文件名，"
                                  "或者先删除它。")
                       .arg(QDir::toNativeSeparators(out)),
                   QStringLiteral("an existing file that is not a PDF is never replaced"));
        return 1;
    }
    ensureGuiApplication();
    try {
        store::Connection connection;
        connection.setConnectionString(
            store::Connection::connectionStringFor(server ? database : path));
        store::Dataset rows(connection, store::Statement::table(description.table));
        rows.open();
        store::Dataset company(connection, store::Statement::table(store::Tables::Company));
        company.open();
        // companyRecord reads the current row, so the dataset is moved to its first row.
        company.first();

        reports::ReportLabels labels;
        labels.company = books::companyRecord(company);
        labels.printDate = books::printDateText(QDate::currentDate());
        // Each total is turned into one label, in the order reportTotals returns them.
        for (double total : books::reportTotals(rows, description.totalledFields()))
            labels.totals << books::totalLabelText(total);
        const reports::ReportDocument document(description, rows, labels);
        reports::writePdf(document, out);
        // Written all the same; the note says why a search in it may fail.
        if (!reports::reportFontInstalled())
            printError(reports::missingReportFontNote(), reports::missingReportFontNoteEnglish());
    } catch (const reports::OutputError& e) {
        // OutputError carries its own English text. Store errors go through printFailure, with a
        // Chinese line naming the server or the file.
        printError(e.message(), e.english());
        return 1;
    } catch (const store::Error& e) {
        printFailure(e.message(), server ? QStringLiteral("无法读取%1，报表没有写出").arg(path)
                                         : QStringLiteral("无法读取数据文件“%1”，报表没有写出")
                                               .arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    return 0;
}

}  // namespace

std::vector<Command> reportCommands() {
    return {
        {QStringLiteral("report"), QStringLiteral("purchases|sales|details OUT.pdf"),
         QStringLiteral("把进货明细表、销售统计表或销售明细表写成 PDF 文件 / write the purchase, "
                        "sales statistics or sales detail report to a PDF file"),
         writeReport}};
}

}  // namespace cli
