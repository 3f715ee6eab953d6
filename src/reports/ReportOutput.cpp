#include "ReportOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ReportDocument.h"

namespace reports {
namespace {

QPageLayout reportLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

OutputError cannotWrite(const QString& path, const QString& reason) {
    const QString name = QFileInfo(path).absoluteFilePath();
    return OutputError(QStringLiteral("无法写入文件“%1”：%2").arg(name, reason),
                       QStringLiteral("cannot write '%1': %2").arg(name, reason));
}

// Paints pages first..last through one painter, a new page between them.
template <class NewPage>
bool paintPages(const PagedDocument& document, QPainter& painter, int first, int last,
                const PageProgress& progress, NewPage newPage) {
    const int total = last - first + 1;
    for (int page = first; page <= last; ++page) {
        if (page > first) newPage();
        document.paintPage(painter, page);
        if (progress && !progress(page - first + 1, total)) return false;
    }
    return true;
}

// The print dialog's own options for the queue (Qt keeps them as name and
// value pairs under this engine key).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// libcups as Qt's printing already loads it; the build needs no CUPS headers
// for the one call made here.
struct CupsOption {
    char* name;
    char* value;
};
using CupsPrintFile = int (*)(const char*, const char*, const char*, int, CupsOption*);
using CupsLastErrorString = const char* (*)();

OutputError cannotPrint(const QString& printer, const QString& reason) {
    return OutputError(
        QStringLiteral("无法打印：打印机“%1”没有接受打印任务（%2）").arg(printer, reason),
        QStringLiteral("printer '%1' did not take the job: %2").arg(printer, reason));
}

// Hands a finished PDF to the printer's CUPS queue with the options Qt's
// own engine would send for it. Returns the job's id.
int sendToQueue(QPrinter& printer, const QString& pdf) {
    static QLibrary cups(QStringLiteral("cups"), 2);
    const auto printFile = reinterpret_cast<CupsPrintFile>(cups.resolve("cupsPrintFile"));
    const auto lastError =
        reinterpret_cast<CupsLastErrorString>(cups.resolve("cupsLastErrorString"));
    const QString queue = printer.printerName().section(u'/', 0, 0);  // less the instance
    if (!printFile) throw cannotPrint(queue, cups.errorString());

    std::vector<std::pair<QByteArray, QByteArray>> options;
    const auto add = [&](const QByteArray& name, const QByteArray& value) {
        options.emplace_back(name, value);
    };
    add("media", printer.pageLayout().pageSize().key().toLocal8Bit());
    if (printer.copyCount() > 1) {
        add("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies()) add("Collate", "True");
    }
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    switch (printer.duplex()) {
        case QPrinter::DuplexNone:
            add("sides", "one-sided");
            break;
        case QPrinter::DuplexAuto:
            add("sides", landscape ? "two-sided-short-edge" : "two-sided-long-edge");
            break;
        case QPrinter::DuplexLongSide:
            add("sides", "two-sided-long-edge");
            break;
        case QPrinter::DuplexShortSide:
            add("sides", "two-sided-short-edge");
            break;
    }
    if (landscape) add("landscape", "");
    const QStringList chosen = printer.printEngine()->property(kCupsOptions).toStringList();
    for (int i = 0; i + 1 < chosen.size(); i += 2)
        add(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    std::vector<CupsOption> list;
    for (auto& [name, value] : options) list.push_back({name.data(), value.data()});

    const int job =
        printFile(queue.toLocal8Bit().constData(), QFile::encodeName(pdf).constData(),
                  printer.docName().toLocal8Bit().constData(), int(list.size()), list.data());
    if (job <= 0)
        throw cannotPrint(queue, lastError ? QString::fromLocal8Bit(lastError()) : QString());
    return job;
}

}  // namespace

bool writePdf(const PagedDocument& document, const QString& path, const PageProgress& progress) {
    QSaveFile file(path);
    // Written straight over the target would leave it half-made when a
    // cancel or a full disk ends the run.
    if (!file.open(QIODevice::WriteOnly)) throw cannotWrite(path, file.errorString());
    bool complete;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(reportLayout());
        writer.setResolution(int(ReportDocument::kUnitsPerInch));
        writer.setTitle(document.title());
        writer.setCreator(QStringLiteral("岚桐进销存管理软件"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            throw cannotWrite(path, QStringLiteral("PDF"));
        }
        complete = paintPages(document, painter, 0, document.pageCount() - 1, progress,
                              [&] { writer.newPage(); });
        painter.end();
    }
    if (!complete) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) throw cannotWrite(path, file.errorString());
    return true;
}

void setUpPrinter(QPrinter& printer) {
    printer.setPageLayout(reportLayout());
    printer.setFullPage(true);
    printer.setDocName(QString());
}

bool printPages(const PagedDocument& document, QPrinter& printer, int first, int last,
                const PageProgress& progress) {
    first = std::max(first, 0);
    last = std::min(last, document.pageCount() - 1);
    printer.setFullPage(true);
    // Qt's engine sends whatever pages it has when its painter ends, also
    // after a cancel, and a file printer would keep half a file. The pages
    // go to a file of our own, which reaches the queue or the chosen file
    // only when every page is made.
    const bool queued = printer.outputFormat() == QPrinter::NativeFormat;
    const QString target = queued ? QString() : printer.outputFileName();
    QTemporaryFile pages(queued ? QDir::tempPath() + QStringLiteral("/lantong-print-XXXXXX.pdf")
                                : target + QStringLiteral(".XXXXXX"));
    if (!pages.open())
        throw cannotWrite(queued ? pages.fileTemplate() : target, pages.errorString());
    pages.close();
    QPrintEngine* engine = printer.printEngine();
    engine->setProperty(QPrintEngine::PPK_OutputFileName, pages.fileName());
    bool complete = false;
    {
        QPainter painter;
        if (!painter.begin(&printer)) {
            engine->setProperty(QPrintEngine::PPK_OutputFileName, target);
            throw OutputError(
                QStringLiteral("无法开始打印：打印机“%1”不可用").arg(printer.printerName()),
                QStringLiteral("cannot start printing on '%1'").arg(printer.printerName()));
        }
        const double scale = printer.resolution() / ReportDocument::kUnitsPerInch;
        painter.scale(scale, scale);
        complete = paintPages(document, painter, first, last, progress, [&] { printer.newPage(); });
        painter.end();
    }
    engine->setProperty(QPrintEngine::PPK_OutputFileName, target);
    if (!complete) return false;  // the pages go with the temporary file
    if (queued) {
        sendToQueue(printer, pages.fileName());
        return true;
    }
    pages.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
    pages.setAutoRemove(false);
    if (std::rename(QFile::encodeName(pages.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        pages.setAutoRemove(true);
        throw cannotWrite(target, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return true;
}

}  // namespace reports
