// Times deleting many selected rows of the main window's list: 20,000 of
// 100,000 goods records deleted through the grid and the list repainted,
// against one plain "DELETE ... WHERE ID IN (...)" of the same rows in one
// transaction of the bare engine. Each run starts from a fresh copy of the
// same file.
//
//   lantong_delete_bench [FOLDER] [--runs N] [--delete N]
//
// FOLDER (default /tmp/lantong-delete-bench) gets a database of 100,000
// goods records and one sale, built once with lantong_bench.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>
#include <vector>

#include "BenchCommon.h"
#include "ColumnSpec.h"
#include "RecordGrid.h"
#include "Reopen.h"

using namespace bench;

int main(int argc, char** argv) {
    // The offscreen platform is set only when the caller has chosen none, so the grid can be shown
    // and grabbed without a display; it has to be set before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QString folder = QStringLiteral("/tmp/lantong-delete-bench");
    int runs = 3, toDelete = 20000;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Each option consumes the next argument, and both counts are clamped to at least 1, so
        // "--runs 0" or a non-number (toInt gives 0) still means one run. Any other argument not
        // starting with "--" becomes the folder, and a later one replaces an earlier one.
        if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--delete") && i + 1 < args.size())
            toDelete = std::max(1, args[++i].toInt());
        else if (!a.startsWith(QLatin1String("--")))
            folder = a;
        else {
            // An unknown option, or --runs or --delete given last with no value, ends here with
            // exit code 2.
            out << "usage: lantong_delete_bench [FOLDER] [--runs N] [--delete N]\n";
            return 2;
        }
    }
    // A fixed application font and pixel size keep the painted text, and so the cost of each grab,
    // the same from run to run.
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    try {
        const QString templateFolder = folder + QStringLiteral("/template");
        QDir().mkpath(templateFolder);
        // The template is built once with 100,000 goods and 1 sale. Every run deletes from a copy
        // of it, so each run starts from identical rows.
        if (!ensureDatabase(QDir(templateFolder).absolutePath(), out, DatabaseSize{100000, 1})) {
            out << "building the database failed\n";
            return 1;
        }
        const QString source = QDir(templateFolder).absoluteFilePath(QStringLiteral("data.mdb"));
        const QString work = QDir(folder).absoluteFilePath(QStringLiteral("work"));
        QDir().mkpath(work);
        const QString path = work + QStringLiteral("/data.mdb");
        // The old work copy is removed first because QFile::copy will not overwrite an existing
        // file. A failed copy throws, and the bench ends with code 1.
        const auto freshCopy = [&] {
            QFile::remove(path);
            if (!QFile::copy(source, path))
                throw store::Error(QStringLiteral("cannot copy %1").arg(source));
        };
        // Made current before any Connection exists; the window's connection below is constructed
        // without a path.
        QDir::setCurrent(work);

        std::vector<double> ours, plain;
        int listed = 0, left = 0;
        for (int run = 0; run < runs; ++run) {
            // The program: the grid over the whole table, every fifth row
            // selected, deleted through the grid, the list painted again.
            freshCopy();
            {
                Connection window;
                Dataset list(window);
                store::reopen(window, {{&list, Statement::table(Tables::Goods)}});
                // listed is overwritten on each run, so the count printed at the end is the last
                // run's.
                listed = list.rowCount();
                QWidget area;
                area.setFixedSize(976, 505);
                listui::RecordGrid grid(list, listui::purchaseColumns(), &area);
                grid.setGeometry(0, 0, 976, 505);
                // The list is shown, laid out and grabbed once before timing, so its first paint
                // is not counted as part of the delete.
                area.show();
                QCoreApplication::processEvents();
                area.grab();
                QItemSelection selection;
                const int lastColumn = grid.model()->columnCount() - 1;
                // With 100,000 rows and 20,000 to delete, step is 5 and rows 0, 5, …, 99995 are
                // selected: exactly 20,000. With 30,000 to delete, step is 3, and the n counter
                // stops the loop after 30,000 of the 33,334 stride rows.
                const int step = std::max(1, listed / toDelete);
                for (int r = 0, n = 0; r < listed && n < toDelete; r += step, ++n)
                    selection.select(grid.model()->index(r, 0), grid.model()->index(r, lastColumn));
                // Whole rows, from the first column to the last, replace any earlier selection.
                // This happens outside the timed block.
                grid.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
                // The timed block covers the delete, the queued events and one more grab, so the
                // repaint of the shortened list is included. A null pixmap is treated as a
                // failure.
                ours.push_back(seconds([&] {
                    grid.deleteSelected();
                    QCoreApplication::processEvents();
                    if (area.grab().isNull()) throw store::Error(QStringLiteral("not painted"));
                }));
                // Rows still listed after the delete; listed - left is reported as the number
                // deleted.
                left = list.rowCount();
            }

            // The bare engine: the same rows by their IDs in one statement.
            freshCopy();
            {
                PlainLoop engine(path);
                // The IDs are read and the statement text is built before timing, so only the
                // transaction is measured.
                std::vector<qint64> ids;
                sqlite3_stmt* st = nullptr;
                check(sqlite3_prepare_v2(engine.db, "select rowid from 表1", -1, &st, nullptr),
                      engine.db, "prepare");
                while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(st, 0));
                sqlite3_finalize(st);
                QStringList chosen;
                const int step = std::max(1, int(ids.size()) / toDelete);
                for (int r = 0, n = 0; r < int(ids.size()) && n < toDelete; r += step, ++n)
                    chosen << QString::number(ids[r]);
                // All chosen IDs go into a single statement, for example 20,000 numbers joined by
                // commas.
                const QByteArray sql =
                    ("DELETE FROM 表1 WHERE ID IN (" + chosen.join(u',') + ")").toUtf8();
                plain.push_back(seconds([&] {
                    // BEGIN IMMEDIATE takes the write lock at once, and COMMIT is inside the
                    // timer, so the plain figure includes the commit.
                    check(sqlite3_exec(engine.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                          engine.db, "begin");
                    check(sqlite3_exec(engine.db, sql.constData(), nullptr, nullptr, nullptr),
                          engine.db, "delete");
                    check(sqlite3_exec(engine.db, "COMMIT", nullptr, nullptr, nullptr), engine.db,
                          "commit");
                }));
            }
        }
        // Best is compared with best. Exit codes: 0 when the ratio is at most 1.5, 3 when it is
        // above, 1 on error, 2 on bad usage.
        const double ratio = best(ours) / best(plain);
        out << "Deleting " << (listed - left) << " of " << listed << " goods records; best and "
            << "median of " << runs << " runs\n"
            << QStringLiteral("  ours (grid delete, list painted)  %1\n").arg(timings(ours))
            << QStringLiteral("  plain DELETE ... IN (...)          %1\n").arg(timings(plain))
            << QStringLiteral("  ratio ours/plain  best %1  median %2  (goal <= 1.5)\n")
                   .arg(ratio, 0, 'f', 2)
                   .arg(median(ours) / median(plain), 0, 'f', 2);
        // Only the work copy is removed; the template stays, so later runs skip the build.
        QFile::remove(path);
        return ratio <= 1.5 ? 0 : 3;
    } catch (const store::Error& e) {
        out << "error: " << e.message() << "\n";
        return 1;
    }
}
