// Times the printed reports on a shop-sized data.mdb against the bare engine
// and a bare PDF loop.
//
//   lantong_report_bench [FOLDER] [--runs N] [--goods N] [--sales N]
//                        [--pages-only | --from-list]
//
// FOLDER (default /tmp/lantong-bench) holds the database that lantong_bench
// builds (100,000 goods and 1,000,000 sales unless --goods and --sales say
// otherwise); FOLDER/report-100k holds one of 100,000 sales, built only for
// (c). The bench only reads them.
//
// (a) "明细打印": the print command of the sales detail report until the
//     preview has painted its first page, against a plain sqlite3_step loop
//     over "select * from 表3" on an open connection.
// (a2) the same print command given the details window's list of the whole
//     table, unchanged: to the first page, and the memory with the preview open.
// (b) painting single pages of that report at the preview's opening zoom,
//     and the process's resident memory before the preview and after
//     visiting pages all over the report.
// (c) lantong-cli report details on 100,000 sales, against a loop that reads
//     the same rows with the bare engine and draws the same texts and
//     rectangles with QPdfWriter.
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <random>

#include "BenchCommon.h"
#include "Messages.h"
#include "PreviewWindow.h"
#include "ReportDocument.h"
#include "SalesDetailReport.h"

using reports::ReportHolder;
using reports::SalesDetailReport;

namespace {

using namespace bench;

double percentile95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// The print command until the first page is on the screen.
double printToFirstPaint(SalesDetailReport& holder, const store::Dataset* listed = nullptr) {
    QElapsedTimer clock;
    double firstPaint = -1;
    const auto c = QObject::connect(
        &holder, &ReportHolder::previewShown, [&](reports::PreviewWindow* preview) {
            QObject::connect(preview->pageView(), &reports::PageView::pagePainted, preview,
                             [&, preview] {
                                 if (firstPaint < 0) {
                                     firstPaint = clock.nsecsElapsed() / 1e9;
                                     QTimer::singleShot(0, preview, &QWidget::close);
                                 }
                             });
        });
    clock.start();
    holder.printReport(nullptr, listed);
    QObject::disconnect(c);
    return firstPaint;
}

// The bare PDF loop: the rows of 表3 read by the engine and drawn as the
// detail report draws them, 29 rows a page, without the report's layer.
void plainPdf(const QString& database, const QString& out) {
    sqlite3* db = openKeyed(database);
    QPdfWriter writer(out);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    writer.setResolution(720);
    QPainter painter(&writer);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(100);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 5));
    painter.setBrush(Qt::white);
    const double mm = 720 / 25.4;
    const double xs[] = {0.0,   19.1,  44.5,  65.6,  84.7,  95.2,
                         110.1, 124.9, 143.9, 160.9, 184.2, 247.7};
    const double ws[] = {19.3, 25.7, 21.4, 19.3, 10.8, 15.1, 15.1, 19.3, 17.2, 23.5, 63.8, 23.5};
    const int columns[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};  // after rowid and 销售日期
    const double ascent = QFontMetricsF(font).ascent();
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, "select rowid, * from 表3", -1, &st, nullptr), db, "prepare");
    int row = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (row == 29) {
            writer.newPage();
            row = 0;
        }
        const double top = (15 + row * 6.1) * mm;
        for (int c = 0; c < 12; ++c)
            painter.drawRect(QRectF((13 + xs[c]) * mm, top, ws[c] * mm, 6.6 * mm));
        for (int c = 0; c < 12; ++c) {
            const int i = columns[c];
            QString text;
            if (sqlite3_column_type(st, i) == SQLITE_FLOAT)
                text = QString::number(sqlite3_column_double(st, i), 'g', 15);
            else if (sqlite3_column_type(st, i) != SQLITE_NULL)
                text =
                    QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(st, i)));
            if (!text.isEmpty())
                painter.drawText(QPointF((14 + xs[c]) * mm, top + 1.1 * mm + ascent), text);
        }
        ++row;
    }
    sqlite3_finalize(st);
    painter.end();
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QString folder = QStringLiteral("/tmp/lantong-bench");
    int runs = 5;
    DatabaseSize size;
    bool pagesOnly = false;     // (b) alone
    bool fromListOnly = false;  // (a2) alone
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--goods") && i + 1 < args.size())
            size.goods = args[++i].toInt();
        else if (args[i] == QLatin1String("--sales") && i + 1 < args.size())
            size.sales = args[++i].toInt();
        else if (args[i] == QLatin1String("--pages-only"))
            pagesOnly = true;
        else if (args[i] == QLatin1String("--from-list"))
            fromListOnly = true;
        else if (!args[i].startsWith(QLatin1String("--")))
            folder = args[i];
        else {
            out << "usage: lantong_report_bench [FOLDER] [--runs N] [--goods N] [--sales N] "
                   "[--pages-only | --from-list]\n";
            return 2;
        }
    }
    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();
    const QString small = folder + QStringLiteral("/report-100k");
    const bool cliToo = !pagesOnly && !fromListOnly;
    if (cliToo) QDir().mkpath(small);
    if (!ensureDatabase(folder, out, size) ||
        (cliToo && !ensureDatabase(small, out, DatabaseSize{10000, 100000}))) {
        out << "error: could not build the databases\n";
        return 1;
    }
    listui::Messages::setResponder([&](const listui::Messages::Request& r) {
        out << "message: " << r.text << "\n";
        return true;
    });

    try {
        const QString path = folder + QStringLiteral("/data.mdb");
        QDir::setCurrent(folder);
        out << "Database: " << path << "; best and median of " << runs << " runs\n";
        out.flush();

        // (a)
        SalesDetailReport holder;  // as at start-up: connected, no rows
        PlainLoop plain(path);
        std::vector<double> loop, command;
        for (int i = 0; i < (pagesOnly || fromListOnly ? 0 : runs); ++i) {
            loop.push_back(seconds([&] { plain.run(Statement::table(Tables::Sales)); }));
            command.push_back(printToFirstPaint(holder));
        }
        if (!pagesOnly && !fromListOnly)
            out << "(a) 明细打印 to the first painted page: " << timings(command) << "\n"
                << "    plain sqlite3_step loop over 表3:   " << timings(loop) << "\n"
                << "    ratio: best " << best(command) / best(loop) << "  median "
                << median(command) / median(loop) << "  (goal <= 1.5)\n";
        out.flush();

        // (a2) The same from the details window's list, the whole of 表3
        // unchanged since it was read: no second reading, no second copy.
        if (!pagesOnly) {
            Connection windowConnection;
            Dataset listed(windowConnection, Statement::table(Tables::Sales));
            listed.open();
            const double withList = residentMiB();
            std::vector<double> fromList;
            double peak = withList;
            const auto c = QObject::connect(&holder, &ReportHolder::previewShown,
                                            [&] { peak = std::max(peak, residentMiB()); });
            for (int i = 0; i < runs; ++i) fromList.push_back(printToFirstPaint(holder, &listed));
            QObject::disconnect(c);
            out << "(a2) 明细打印 from the list's unchanged rows: " << timings(fromList)
                << "  (goal <= 0.3 s)\n"
                << "    RSS with the list loaded " << QString::number(withList, 'f', 0)
                << " MiB, with the preview open " << QString::number(peak, 'f', 0) << " MiB\n";
            out.flush();
        }

        if (fromListOnly) return 0;

        // (b)
        const double before = residentMiB();
        holder.reloadRows();
        holder.prepare();
        const auto document = holder.document();
        const double loaded = residentMiB();
        const int pages = document->pageCount();
        QImage image(1123, 794, QImage::Format_ARGB32_Premultiplied);
        std::mt19937 random(7);
        std::vector<double> paints;
        double slowest = 0;
        const auto paint = [&](int page) {
            image.fill(Qt::white);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            const double scale = image.width() / reports::ReportDocument::paperSize().width();
            p.scale(scale, scale);
            const double t = seconds([&] { document->paintPage(p, page); });
            paints.push_back(t);
            slowest = std::max(slowest, t);
        };
        paint(0);  // fonts and glyph caches warm up once per process
        paints.clear();
        slowest = 0;
        for (int page : {0, 1, pages / 2, pages - 2, pages - 1}) paint(page);
        for (int i = 0; i < 200; ++i) paint(int(random() % pages));
        reports::PreviewWindow preview(*document);
        preview.showMaximized();
        QApplication::processEvents();
        const double previewOpen = residentMiB();
        for (int i = 0; i < 300; ++i) {
            preview.pageView()->setPage(int(random() % pages));
            preview.pageView()->viewport()->repaint();
        }
        preview.lastPage();
        QApplication::processEvents();
        const double visited = residentMiB();
        out << "(b) " << pages << " pages; one page painted: " << millisecondTimings(paints)
            << "  95th percentile " << percentile95(paints) * 1000 << " ms  slowest "
            << slowest * 1000 << " ms  (goal <= 20 ms)\n"
            << "    resident memory: " << before << " MiB before the rows, " << loaded
            << " MiB with the rows (snapshot " << document->rowCount() << " rows, "
            << holder.rows().snapshotBytes() / 1048576.0 << " MiB), " << previewOpen
            << " MiB with the preview open, " << visited << " MiB after 300 pages visited\n";
        preview.close();
        out.flush();

        if (pagesOnly) return 0;

        // (c)
        const QString smallDb = small + QStringLiteral("/data.mdb");
        const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/lantong-cli");
        std::vector<double> viaCli, bare;
        int cliPages = 0;
        for (int i = 0; i < runs; ++i) {
            const QString a = small + QStringLiteral("/cli.pdf"),
                          b = small + QStringLiteral("/plain.pdf");
            viaCli.push_back(seconds([&] {
                QProcess p;
                p.start(cli, {QStringLiteral("--db"), smallDb, QStringLiteral("report"),
                              QStringLiteral("details"), a});
                if (!p.waitForFinished(-1) || p.exitCode() != 0)
                    throw store::Error(QStringLiteral("lantong-cli failed: ") +
                                       QString::fromLocal8Bit(p.readAllStandardError()));
            }));
            bare.push_back(seconds([&] { plainPdf(smallDb, b); }));
            if (i == 0) {
                QProcess info;
                info.start(QStringLiteral("pdfinfo"), {a});
                info.waitForFinished();
                for (const QString& line :
                     QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
                    if (line.startsWith(QStringLiteral("Pages:")))
                        cliPages = line.mid(6).trimmed().toInt();
                out << "    PDF sizes: lantong-cli " << QFileInfo(a).size() / 1048576.0
                    << " MiB, plain " << QFileInfo(b).size() / 1048576.0 << " MiB\n";
            }
            QFile::remove(a);
            QFile::remove(b);
        }
        out << "(c) lantong-cli report details, 100,000 sales (" << cliPages
            << " pages): " << timings(viaCli) << "\n"
            << "    plain read-and-draw QPdfWriter loop:  " << timings(bare) << "\n"
            << "    ratio: best " << best(viaCli) / best(bare) << "  median "
            << median(viaCli) / median(bare) << "  (goal <= 1.3)\n";
    } catch (const store::Error& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
    return 0;
}
