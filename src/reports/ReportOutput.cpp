#include "ReportOutput.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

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
bool paintPages(const ReportDocument& document, QPainter& painter, int first, int last,
                const PageProgress& progress, NewPage newPage) {
    const int total = last - first + 1;
    for (int page = first; page <= last; ++page) {
        if (page > first) newPage();
        document.paintPage(painter, page);
        if (progress && !progress(page - first + 1, total)) return false;
    }
    return true;
}

}  // namespace

bool writePdf(const ReportDocument& document, const QString& path, const PageProgress& progress) {
    QSaveFile file(path);
    // Written straight over the target would leave it half-made when a
    // cancel or a full disk ends the run.
    if (!file.open(QIODevice::WriteOnly)) throw cannotWrite(path, file.errorString());
    bool complete;
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(reportLayout());
        writer.setResolution(int(ReportDocument::kUnitsPerInch));
        writer.setTitle(document.description().title);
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

bool printPages(const ReportDocument& document, QPrinter& printer, int first, int last,
                const PageProgress& progress) {
    first = std::max(first, 0);
    last = std::min(last, document.pageCount() - 1);
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw OutputError(
            QStringLiteral("无法开始打印：打印机“%1”不可用").arg(printer.printerName()),
            QStringLiteral("cannot start printing on '%1'").arg(printer.printerName()));
    const double scale = printer.resolution() / ReportDocument::kUnitsPerInch;
    painter.scale(scale, scale);
    const bool complete =
        paintPages(document, painter, first, last, progress, [&] { printer.newPage(); });
    if (!complete) printer.abort();
    painter.end();
    return complete;
}

}  // namespace reports
