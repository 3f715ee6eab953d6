// Times the clicks after which a shop owner waits, in the program's real
// windows on a shop-sized ledger (offscreen): from the click to the wait
// cursor (goal <= 100 ms) and from the click to the response.
//   (a) 明细打印 in the sales details window, the table unchanged since the
//       list read it, to the preview painted;
//   (b) the same after another connection's sale (the table is read again);
//   (c) the main window's 数据导出 until the save dialog shows, the window
//       active (it has read what changed on becoming active);
//   (d) the selling panel's first opening (a new sales window each round),
//       to the panel shown with its customer list filled;
//   (e) a 销售明细 search by customer name, to the painted result;
//   (f) typing a known customer's name in the selling panel, to the phone
//       and address filled from the first sale to that name.
// With --memory, instead: the peak memory (VmHWM) with every window opened
// once and the preview of 明细打印 open, less the blank program's, against
// the raw UTF-8 text of 表1 + 表3 (goal <= 1.6).
//
//   lantong_waits_bench [FOLDER] [--runs N] [--memory]
//
// FOLDER (default /tmp/lantong-bench) holds the database lantong_bench builds;
// the bench works on a fresh copy of it in FOLDER/waits-bench.
#include <malloc.h>
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <chrono>

#include "AnalysisWindow.h"
#include "Application.h"
#include "BenchCommon.h"
#include "Busy.h"
#include "CompanyDialog.h"
#include "Messages.h"
#include "PreviewWindow.h"
#include "PurchaseWindow.h"
#include "RecordGrid.h"
#include "SalesDetailReport.h"
#include "SalesDetailsWindow.h"
#include "SalesWindow.h"

using namespace bench;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

template <class T>
T* control(QWidget* window, const char* name) {
    T* c = window->findChild<T*>(QString::fromLatin1(name));
    if (!c) throw store::Error(QStringLiteral("no control %1").arg(QLatin1String(name)));
    return c;
}

// A /proc/self/status figure in MiB ("VmHWM", "VmRSS").
double statusMiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// One timed click: to the wait cursor and to the response.
struct Wait {
    std::vector<double> cursor, response;
    int withoutCursor = 0;

    // `click` clicks; `respond` returns the time the response was seen.
    void time(const std::function<void()>& click,
              const std::function<Clock::time_point()>& respond) {
        const Clock::time_point clicked = Clock::now();
        click();
        const Clock::time_point responded = respond();
        if (responded < clicked) throw store::Error(QStringLiteral("the click had no response"));
        const Clock::time_point cursorAt = listui::BusyCursor::lastShownAt();
        if (cursorAt < clicked || cursorAt > responded) {
            ++withoutCursor;
            cursor.push_back(since(clicked, responded));
        } else {
            cursor.push_back(since(clicked, cursorAt));
        }
        response.push_back(since(clicked, responded));
    }

    QString report(const QString& name) const {
        return QStringLiteral("%1\n  click to wait cursor  %2%3\n  click to response     %4\n")
            .arg(name, millisecondTimings(cursor),
                 withoutCursor ? QStringLiteral("  (%1 clicks showed none)").arg(withoutCursor)
                               : QString(),
                 millisecondTimings(response));
    }
    bool met() const { return withoutCursor == 0 && median(cursor) <= 0.1; }
};

// Answers the next dialog shown with `objectName` at once, noting when it showed.
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(const QString& objectName) : m_name(objectName) {
        qApp->installEventFilter(this);
    }
    ~DialogAnswer() override { qApp->removeEventFilter(this); }
    Clock::time_point shownAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == m_name) {
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                shownAt = Clock::now();
                QTimer::singleShot(0, dialog, &QDialog::reject);
            }
        }
        return false;
    }

private:
    QString m_name;
};

void timeWaits(app::Application& program, const QString& path, int runs, QTextStream& out) {
    sales::SalesDetailsWindow& details = *program.salesDetailsWindow();
    details.show();
    details.becomeActive();
    QApplication::processEvents();
    out << "Sales details list: " << details.saleRecords().rowCount() << " sales\n";
    out.flush();

    // The preview, painted, is the print's response; it is closed at once.
    Clock::time_point previewed;
    QObject::connect(program.salesDetailReport(), &reports::ReportHolder::previewShown,
                     [&](reports::PreviewWindow* preview) {
                         preview->grab();  // paints the first page
                         previewed = Clock::now();
                         QTimer::singleShot(0, preview, &QWidget::close);
                     });
    auto* print = control<QToolButton>(&details, "SpeedButton5");  // 明细打印
    auto* exportButton = control<QToolButton>(program.purchaseWindow(), "SpeedButton7");
    Wait unchangedPrint, changedPrint, exportWait, firstOpening, nameLookup, search;
    int listCurrent = 0;  // rounds whose export found the goods list current
    for (int i = 0; i < runs; ++i) {
        // (a) and (b)
        details.becomeActive();
        QApplication::processEvents();
        unchangedPrint.time([&] { print->click(); }, [&] { return previewed; });
        storeSale(path);
        changedPrint.time([&] { print->click(); }, [&] { return previewed; });
        details.becomeActive();  // reads the sale, as closing the preview does
        QApplication::processEvents();

        // (c) The main window is active when its button is clicked: it has
        // read the other connection's sale on becoming active, as it does
        // when the shop owner comes back to it.
        program.purchaseWindow()->becomeActive();
        QApplication::processEvents();
        listCurrent += program.purchaseWindow()->unchangedList(Tables::Goods) ? 1 : 0;
        {
            DialogAnswer answer(QStringLiteral("SaveDialog1"));
            exportWait.time([&] { exportButton->click(); }, [&] { return answer.shownAt; });
        }

        // (d)
        {
            sales::SalesWindow selling;
            selling.show();
            selling.becomeActive();
            QApplication::processEvents();
            auto* sell = control<QToolButton>(&selling, "SpeedButton1");  // 销售商品
            firstOpening.time([&] { sell->click(); },
                              [&] {
                                  QApplication::processEvents();
                                  return Clock::now();
                              });
            // (f) 张三's first sale is the bench's own, near the end of 表3.
            auto* name = control<QComboBox>(&selling, "ComboBox1");
            nameLookup.time([&] { name->setEditText(QStringLiteral("张三")); },
                            [&] {
                                QApplication::processEvents();
                                return Clock::now();
                            });
        }

        // (e)
        details.openSearch();
        control<QLineEdit>(&details, "Edit14")->setText(QStringLiteral("张三"));
        auto* query = control<QPushButton>(&details, "Button3");
        search.time([&] { query->click(); },
                    [&] {
                        QApplication::processEvents();
                        return Clock::now();
                    });
        details.openSearch();
        control<QPushButton>(&details, "Button3")->click();  // the whole list again
        details.becomeActive();
        QApplication::processEvents();
    }
    out << "\n"
        << unchangedPrint.report(
               QStringLiteral("(a) 明细打印, the table unchanged, to the preview"))
        << changedPrint.report(QStringLiteral(
               "(b) 明细打印 after another connection's sale (read again), to the preview"))
        << exportWait.report(QStringLiteral("(c) main window 数据导出, to the save dialog"))
        << "  the goods list current at the click in " << listCurrent << " of " << runs
        << " rounds\n"
        << firstOpening.report(
               QStringLiteral("(d) the selling panel's first opening, to the filled panel"))
        << search.report(QStringLiteral("(e) 销售明细 search by customer, to the painted list"));
    out << nameLookup.report(QStringLiteral(
        "(f) typing a known customer's name in the selling panel, to the filled fields"));
    const bool met = unchangedPrint.met() && changedPrint.met() && exportWait.met() &&
                     firstOpening.met() && search.met() && nameLookup.met();
    out << "\nGoal (the wait cursor within 100 ms, median): " << (met ? "met" : "missed") << ".\n";
}

// Where the memory is: "peak P, resident R, engine E, heap in use H (free
// kept F, mapped M)" in MiB.
QString memoryNow() {
    const struct mallinfo2 heap = mallinfo2();
    const auto mib = [](double bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
    return QStringLiteral(
               "peak %1, resident %2, engine %3, heap in use %4 (free kept %5, "
               "mapped %6) MiB")
        .arg(QString::number(statusMiB("VmHWM"), 'f', 1),
             QString::number(statusMiB("VmRSS"), 'f', 1), mib(double(sqlite3_memory_used())),
             mib(double(heap.uordblks + heap.hblkhd)), mib(double(heap.fordblks)),
             mib(double(heap.hblkhd)));
}

// Opens every window once and the preview of 明细打印; the peak memory then.
double measureMemory(app::Application& program, double blankPeak, QTextStream& out) {
    QWidget* main = program.purchaseWindow();
    QApplication::processEvents();
    out << "  main window:       " << memoryNow() << "\n";
    sales::SalesWindow& selling = *program.salesWindow();
    selling.show();
    selling.becomeActive();
    selling.sellCurrent();  // the selling panel reads the customers
    QApplication::processEvents();
    out << "  + 销售信息:        " << memoryNow() << "\n";
    sales::SalesDetailsWindow& details = *program.salesDetailsWindow();
    details.show();
    details.becomeActive();
    QApplication::processEvents();
    out << "  + 销售明细:        " << memoryNow() << "\n";
    program.companyDialog()->show();
    QApplication::processEvents();
    program.openAnalysis();
    QApplication::processEvents();
    out << "  + 公司信息, 经营分析: " << memoryNow() << "\n";
    out.flush();
    const double beforePreview = statusMiB("VmHWM");
    double withPreview = 0, rssWithPreview = 0;
    QObject::connect(program.salesDetailReport(), &reports::ReportHolder::previewShown,
                     [&](reports::PreviewWindow* preview) {
                         preview->grab();
                         withPreview = statusMiB("VmHWM");
                         out << "  + the preview:     " << memoryNow() << "\n";
                         rssWithPreview = statusMiB("VmRSS");
                         QTimer::singleShot(0, preview, &QWidget::close);
                     });
    control<QToolButton>(&details, "SpeedButton5")->click();  // 明细打印
    if (withPreview == 0) throw store::Error(QStringLiteral("no preview"));

    out << "Peak memory (VmHWM): blank program " << QString::number(blankPeak, 'f', 1)
        << " MiB, every window open " << QString::number(beforePreview, 'f', 1)
        << " MiB, with the preview of 明细打印 " << QString::number(withPreview, 'f', 1)
        << " MiB (resident then " << QString::number(rssWithPreview, 'f', 1) << " MiB)\n";
    out << "What the windows' lists hold (their row stores):\n";
    for (QWidget* w : QList<QWidget*>{main, &selling, &details})
        for (listui::RecordGrid* grid : w->findChildren<listui::RecordGrid*>())
            out << "  " << w->objectName() << " " << grid->dataset().statement().tableName() << ": "
                << grid->dataset().rowCount() << " rows, "
                << QString::number(grid->dataset().snapshotBytes() / 1048576.0, 'f', 1) << " MiB\n";
    out.flush();
    return withPreview;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QTextStream out(stdout);
    QString folder = QStringLiteral("/tmp/lantong-bench");
    int runs = 5;
    bool memory = false;
    const QStringList args = qapp.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--memory"))
            memory = true;
        else if (!a.startsWith(QLatin1String("--")))
            folder = a;
        else {
            out << "usage: lantong_waits_bench [FOLDER] [--runs N] [--memory]\n";
            return 2;
        }
    }
    app::initialise(qapp);
    listui::Messages::setResponder([&](const listui::Messages::Request& r) {
        out << "message: " << r.text << "\n";
        return true;
    });
    folder = QDir(folder).absolutePath();
    if (!ensureDatabase(folder, out)) {
        out << "error: no database in " << folder << "\n";
        return 1;
    }
    const LedgerCopy copy(folder, QStringLiteral("waits-bench"));
    if (!copy.ok()) {
        out << "error: could not copy the database to " << copy.path() << "\n";
        return 1;
    }
    const QString& path = copy.path();

    // The blank program: the application and one painted window.
    double blankPeak = 0;
    {
        QWidget blank;
        blank.resize(200, 100);
        blank.show();
        QApplication::processEvents();
        blank.grab();
        blankPeak = statusMiB("VmHWM");
    }

    int status = 0;
    try {
        app::Application program;
        double peak = 0;
        QTimer::singleShot(0, [&] {
            try {
                if (memory)
                    peak = measureMemory(program, blankPeak, out);
                else
                    timeWaits(program, path, runs, out);
            } catch (const store::Error& e) {
                out << "error: " << e.message() << "\n";
                status = 1;
            }
            QCoreApplication::exit(0);
        });
        program.exec();
        if (status == 0 && memory) {
            // Read after the peak, so that its own pages do not count.
            PlainLoop plain(path);
            const double goodsText = rawText(plain.db, Tables::Goods);
            const double salesText = rawText(plain.db, Tables::Sales);
            const double raw = goodsText + salesText;
            const double ratio = (peak - blankPeak) * 1048576.0 / raw;
            out << QStringLiteral("Raw UTF-8 text of 表1 + 表3: %1 + %2 = %3 MiB\n")
                       .arg(goodsText / 1048576.0, 0, 'f', 1)
                       .arg(salesText / 1048576.0, 0, 'f', 1)
                       .arg(raw / 1048576.0, 0, 'f', 1)
                << QStringLiteral(
                       "(peak with the preview - blank) / raw text  %1  (goal <= 1.6): %2\n")
                       .arg(ratio, 0, 'f', 2)
                       .arg(ratio <= 1.6 ? QStringLiteral("met") : QStringLiteral("missed"));
        }
    } catch (const store::Error& e) {
        out << "error: " << e.message() << "\n";
        status = 1;
    }
    listui::Messages::setResponder(nullptr);
    return status;
}
