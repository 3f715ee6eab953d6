// Times what the user waits for around the windows, against the bare engine
// in the same run:
//   (a) start-up to the painted main window, against a minimal window that
//       opens the ledger as the program does, reads 表1 by type and paints
//       its first 25 rows (the key is derived once a process in both);
//   (b) the sales details window becoming active after a sale stored through
//       another connection, to the painted grid with its footer, against the
//       typed read of 表3;
//   (c) the same with nothing changed since its last load, the list left at
//       its middle row before (goal <= 15 ms);
//   (d) resident memory with the details window loaded, against the raw
//       UTF-8 text of 表3 plus the size of the blank program.
//
//   lantong_window_bench [FOLDER] [--runs N] [--start-up | --unchanged]
//
// --start-up times (a) alone, --unchanged (c) alone (with 20 times as many
// runs), each for a profile.
//
// FOLDER (default /tmp/lantong-bench) holds the database lantong_bench builds;
// the bench works on a copy of it. Offscreen unless QT_QPA_PLATFORM says otherwise.
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPixmap>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include "Application.h"
#include "BenchCommon.h"
#include "Messages.h"
#include "PurchaseWindow.h"
#include "RecordGrid.h"
#include "SalesDetailsWindow.h"

using namespace bench;

namespace {

void painted(QWidget& w) {
    QCoreApplication::processEvents();
    if (w.grab().isNull()) throw store::Error(QStringLiteral("nothing painted"));
}

// The window as the user left it: the list moved to its middle row.
void leftInTheMiddle(sales::SalesDetailsWindow& details) {
    auto* grid = details.findChild<QTableView*>(QStringLiteral("DBGridEh1"));
    if (!grid) throw store::Error(QStringLiteral("no grid"));
    const QModelIndex middle = grid->model()->index(grid->model()->rowCount() / 2, 0);
    grid->setCurrentIndex(middle);
    grid->scrollTo(middle);
    painted(details);
}

// The window becoming active with nothing changed, back at its first row,
// to the painted window (grab() paints all of it, however little changed).
void activatedUnchanged(sales::SalesDetailsWindow& details) {
    details.becomeActive();
    painted(details);
    if (details.saleRecords().rowCount() > 0 && details.saleRecords().currentIndex() != 0)
        throw store::Error(QStringLiteral("not back at the first row"));
}

// The least a start-up must do: open the ledger keyed as the program opens
// it, read every column of 表1 by its type, and show a window painting its
// first 25 rows.
void minimalWindow(const QString& path) {
    Connection ledger;
    ledger.setConnectionString(Connection::connectionStringFor(path));
    ledger.open();
    sqlite3* db = ledger.handle();
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare16_v2(db, Statement::table(Tables::Goods).sql().utf16(), -1, &st, nullptr),
          db, "prepare");
    const int columns = sqlite3_column_count(st);
    QTableWidget w(25, columns);
    std::size_t sink = 0;
    int row = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_FLOAT) {
                const double d = sqlite3_column_double(st, c);
                sink += std::size_t(d);
                if (row < 25) w.setItem(row, c, new QTableWidgetItem(QString::number(d, 'g', 15)));
            } else {
                auto* t = sqlite3_column_text(st, c);
                const int bytes = sqlite3_column_bytes(st, c);
                sink += std::size_t(bytes) + (t && bytes ? t[0] : 0);
                if (row < 25)
                    w.setItem(row, c,
                              new QTableWidgetItem(
                                  QString::fromUtf8(reinterpret_cast<const char*>(t), bytes)));
            }
        }
        ++row;
    }
    check(rc, db, "step");
    sqlite3_finalize(st);
    w.resize(1000, 700);
    w.show();
    painted(w);
    if (sink == 42) w.setWindowTitle(QString());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QTextStream out(stdout);
    QString folder = QStringLiteral("/tmp/lantong-bench");
    int runs = 5;
    bool startUpOnly = false;    // (a) alone, for a profile
    bool unchangedOnly = false;  // (c) alone
    const QStringList args = qapp.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--start-up"))
            startUpOnly = true;
        else if (a == QLatin1String("--unchanged"))
            unchangedOnly = true;
        else if (!a.startsWith(QLatin1String("--")))
            folder = a;
        else {
            out << "usage: lantong_window_bench [FOLDER] [--runs N] [--start-up | --unchanged]\n";
            return 2;
        }
    }
    app::initialise(qapp);
    listui::Messages::setResponder([](const listui::Messages::Request&) { return true; });

    folder = QDir(folder).absolutePath();
    if (!ensureDatabase(folder, out)) {
        out << "error: no database in " << folder << "\n";
        return 1;
    }
    const LedgerCopy copy(folder, QStringLiteral("window-bench"));
    if (!copy.ok()) {
        out << "error: could not copy the database to " << copy.path() << "\n";
        return 1;
    }
    const QString& path = copy.path();

    try {
        PlainLoop plain(path);
        const double raw = startUpOnly ? 0 : rawText(plain.db, Tables::Sales);
        const Statement sales = Statement::table(Tables::Sales);
        bool met = true;

        // ---- (d) first, while nothing else is resident
        QWidget blank;
        if (!startUpOnly) {
            blank.resize(200, 100);
            blank.show();
            painted(blank);
            const double blankRss = residentMiB() * 1048576.0;
            double loadedRss = 0;
            int salesRows = 0;
            {
                sales::SalesDetailsWindow details;
                details.show();
                details.becomeActive();
                painted(details);
                loadedRss = residentMiB() * 1048576.0;
                salesRows = details.saleRecords().rowCount();
                out << "Database: " << path << " (" << QFileInfo(path).size() / 1048576.0
                    << " MiB), " << salesRows << " sales; best and median of " << runs << " runs\n";
                const double ratio = (loadedRss - blankRss) / raw;
                met = met && loadedRss <= 1.6 * raw + blankRss;
                out << "\n(d) resident memory with the sales details window loaded\n"
                    << QStringLiteral(
                           "  blank program %1 MiB, loaded %2 MiB, raw UTF-8 text of 表3 %3 "
                           "MiB, snapshot %4 MiB\n")
                           .arg(blankRss / 1048576, 0, 'f', 1)
                           .arg(loadedRss / 1048576, 0, 'f', 1)
                           .arg(raw / 1048576, 0, 'f', 1)
                           .arg(details.saleRecords().snapshotBytes() / 1048576.0, 0, 'f', 1)
                    << QStringLiteral("  (loaded - blank) / raw text  %1  (goal <= 1.6)\n")
                           .arg(ratio, 0, 'f', 2);
                out.flush();

                if (unchangedOnly) {
                    // Also with no cell images at hand, as after scrolling
                    // through more rows than they have room for.
                    auto* grid =
                        details.findChild<listui::RecordGrid*>(QStringLiteral("DBGridEh1"));
                    std::vector<double> unchanged, cold;
                    for (int i = 0; i < runs * 20; ++i) {
                        leftInTheMiddle(details);
                        unchanged.push_back(seconds([&] { activatedUnchanged(details); }));
                        leftInTheMiddle(details);
                        if (grid) grid->forgetCellImages();
                        cold.push_back(seconds([&] { activatedUnchanged(details); }));
                    }
                    out << "\n(c) the details window becoming active with nothing changed\n"
                        << QStringLiteral("  ours   %1  (goal <= 15 ms)\n")
                               .arg(millisecondTimings(unchanged))
                        << QStringLiteral("  the same, every cell painted anew  %1\n")
                               .arg(millisecondTimings(cold));
                    return best(unchanged) <= 0.015 ? 0 : 3;
                }

                // ---- (b) and (c)
                std::vector<double> changed, unchanged, bare;
                std::size_t plainRows = 0;
                for (int i = 0; i < runs; ++i) {  // alternated, so all see the same load
                    storeSale(path);
                    changed.push_back(seconds([&] {
                        details.becomeActive();
                        painted(details);
                    }));
                    leftInTheMiddle(details);
                    unchanged.push_back(seconds([&] { activatedUnchanged(details); }));
                    bare.push_back(seconds([&] { plainRows = plain.run(sales); }));
                }
                if (std::size_t(details.saleRecords().rowCount()) != plainRows)
                    throw store::Error(QStringLiteral("row counts differ"));
                const double ratio2 = best(changed) / best(bare);
                met = met && ratio2 <= 1.5 && best(unchanged) <= 0.015;
                out << "\n(b) the details window becoming active after a sale elsewhere, to the "
                       "painted grid and footer\n"
                    << QStringLiteral("  ours   %1\n").arg(timings(changed))
                    << QStringLiteral("  plain  %1  (typed read of 表3)\n").arg(timings(bare))
                    << QStringLiteral("  ratio ours/plain  best %1  median %2  (goal <= 1.5)\n")
                           .arg(ratio2, 0, 'f', 2)
                           .arg(median(changed) / median(bare), 0, 'f', 2)
                    << "\n(c) the same with nothing changed since its last load, left at its "
                       "middle row\n"
                    << QStringLiteral("  ours   %1  (goal <= 15 ms)\n")
                           .arg(millisecondTimings(unchanged))
                    << QStringLiteral("  ratio to the typed read of 表3  best %1\n")
                           .arg(best(unchanged) / best(bare), 0, 'f', 3);
                out.flush();
            }
        }

        // ---- (a) start-up
        std::vector<double> ours, bare;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(seconds([&] {
                app::Application program;
                QTimer::singleShot(0, [&] {
                    painted(*program.purchaseWindow());
                    QCoreApplication::exit(0);
                });
                if (program.exec() != 0) throw store::Error(QStringLiteral("start-up failed"));
            }));
            bare.push_back(seconds([&] { minimalWindow(path); }));
        }
        const double ratio = best(ours) / best(bare);
        met = met && ratio <= 1.3;
        out << "\n(a) start-up to the painted main window\n"
            << QStringLiteral("  ours   %1\n").arg(timings(ours))
            << QStringLiteral(
                   "  plain  %1  (a minimal window: open, typed read of 表1, 25 rows painted)\n")
                   .arg(timings(bare))
            << QStringLiteral("  ratio ours/plain  best %1  median %2  (goal <= 1.3)\n")
                   .arg(ratio, 0, 'f', 2)
                   .arg(median(ours) / median(bare), 0, 'f', 2);
        out << "\n" << (met ? "All goals met.\n" : "Some goals missed.\n");
        if (plain.sink == 42) out << "";
        return 0;
    } catch (const store::Error& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
}
