// Times the exports and the backup on a shop-sized data.mdb against the
// plain tools doing the same work in the same run.
//
//   lantong_export_bench [FOLDER] [--runs N] [--goods N] [--sales N] [--only a|b|c]
//
// FOLDER (default /tmp/lantong-export-bench) holds the database that
// lantong_bench builds and keeps; it is built by running lantong_bench when
// missing. The exports refill the staging tables of a copy of it in
// FOLDER/export-bench; outputs go to FOLDER/out; both are removed afterwards.
//
// (a) the purchase window's export of 表1: the reopen cycle's reload of the
//     goods list, the refill of 表4, its reload and the workbook, against the
//     same work done plainly on one kept connection (a delete and an
//     insert-select refill, then a libxlsxwriter loop over 表4), and against
//     the loop writing the same 13 columns straight from 表1.
// (b) the sales details window's export of its loaded list of 表3, against
//     the same plain loop over 表3; with the process's memory (RSS) before
//     and at most during the export, to show it does not grow with the rows.
// (c) a backup of the data file against cp of it.
#include <sqlcipher/sqlite3.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <vector>

#include "BenchCommon.h"
#include "DataFile.h"
#include "ExportStaging.h"
#include "Reopen.h"
#include "WorkbookExport.h"

namespace {

using namespace bench;

// The plain loop: select the columns the export writes, write each cell as
// its type asks, constant-memory mode, header row first; on a connection
// kept open, as a window keeps its own.
// The time the last plain loop spent in workbook_close (compressing).
double lastPlainClose = 0;

void plainExport(sqlite3* db, const QString& table, const QStringList& names, const QString& out) {
    const store::TableDef* def = store::tableDef(table);
    const QString sql = QStringLiteral("select %1 from %2").arg(names.join(u','), table);
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare16_v2(db, sql.utf16(), -1, &st, nullptr), db, "prepare");
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(out.toUtf8().constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < names.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), names[c].toUtf8().constData(), nullptr);
    lxw_row_t row = 1;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < names.size(); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL) continue;
            if (def->column(names[c])->type == store::ColumnType::Text) {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                if (t && *t) worksheet_write_string(sheet, row, lxw_col_t(c), t, nullptr);
            } else {
                worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(st, c),
                                       nullptr);
            }
        }
        ++row;
    }
    check(rc, db, "step");
    sqlite3_finalize(st);
    QElapsedTimer closing;
    closing.start();
    if (workbook_close(book) != LXW_NO_ERROR)
        throw store::Error(QStringLiteral("plain workbook failed"));
    lastPlainClose = closing.nsecsElapsed() / 1e9;
}

QStringList columnsOf(const QString& table) {
    QStringList names;
    for (const store::ColumnDef& c : store::tableDef(table)->columns) names << c.name;
    return names;
}

// The staging table refilled plainly, as cheaply as the engine allows: the
// table emptied first in a transaction of its own without overwriting the
// freed pages, then one insert of the goods columns as they are (no text in
// between) into those pages, its pages kept in memory until the commit.
void plainRefill(sqlite3* db, const QStringList& columns) {
    const QString sql = QStringLiteral(
                            "PRAGMA secure_delete = 0; BEGIN IMMEDIATE; DELETE FROM %1; COMMIT; "
                            "PRAGMA secure_delete = 1; PRAGMA cache_spill = 0; "
                            "BEGIN IMMEDIATE; INSERT INTO %1 (%2) SELECT %2 FROM %3; COMMIT; "
                            "PRAGMA cache_spill = 1")
                            .arg(Tables::PurchaseExport, columns.join(u','), Tables::Goods);
    check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), db, "refill");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString folder = QStringLiteral("/tmp/lantong-export-bench");
    int runs = 3;
    DatabaseSize size;
    QString only = QStringLiteral("abc");
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--goods") && i + 1 < args.size())
            size.goods = args[++i].toInt();
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == QLatin1String("--sales") && i + 1 < args.size())
            size.sales = args[++i].toInt();
        else
            folder = args[i];
    }
    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();
    if (!ensureDatabase(folder, out, size)) {
        out << "could not build the database\n";
        return 1;
    }
    const LedgerCopy copy(folder, QStringLiteral("export-bench"));
    if (!copy.ok()) {
        out << "could not copy the database to " << copy.path() << "\n";
        return 1;
    }
    const QString& database = copy.path();
    const QString outDir = folder + QStringLiteral("/out");
    QDir().mkpath(outDir);

    try {
        // (a) The purchase window's export.
        std::vector<double> program, plain, plainRefilled;
        std::vector<std::array<double, 5>> programSplits;
        std::vector<double> plainRefills, plainCloses;
        // The window's connection is open before the click, its key derived,
        // as the plain one is.
        Connection programConnection;
        programConnection.open();
        const QStringList staged = staging::columnsOf(staging::List::Purchases);
        sqlite3* db = openKeyed(database, kOurOpenFlags);
        for (int r = 0; r < runs && only.contains(u'a'); ++r) {
            plain.push_back(seconds([&] {
                plainExport(db, Tables::Goods, staged,
                            outDir + QStringLiteral("/plain-goods.xlsx"));
            }));
            plainRefilled.push_back(seconds([&] {
                plainRefills.push_back(seconds([&] { plainRefill(db, staged); }));
                plainExport(db, Tables::PurchaseExport, columnsOf(Tables::PurchaseExport),
                            outDir + QStringLiteral("/plain-staged.xlsx"));
            }));
            plainCloses.push_back(lastPlainClose);
            // Where the program's time goes: the goods list read again, the
            // refill with the staging rows read, the rows written, the
            // compression, the read-back.
            std::array<double, 5> split{};
            QElapsedTimer clock;
            program.push_back(seconds([&] {
                clock.start();
                Dataset goods(programConnection), staged(programConnection);
                store::reopen(programConnection, {{&goods, Statement::table(Tables::Goods)}});
                split[0] = clock.nsecsElapsed() / 1e9;
                staging::prepare(goods, staged, staging::List::Purchases);
                split[1] = clock.nsecsElapsed() / 1e9;
                reports::WorkbookExport::write(
                    staged, outDir + QStringLiteral("/goods.xls"),
                    [&](reports::WorkbookExport::Phase phase, qint64, qint64) {
                        const int at = 1 + int(phase) + 1;
                        if (split[at] == 0) split[at] = clock.nsecsElapsed() / 1e9;
                        return true;
                    });
            }));
            programSplits.push_back({split[0], split[1] - split[0], split[3] - split[1],
                                     split[4] - split[3], program.back() - split[4]});
        }
        sqlite3_close(db);
        if (only.contains(u'a'))
            out << "(a) purchase export of " << size.goods << " goods, refill included\n"
                << "    program              " << timings(program) << "\n    plain refill + write "
                << timings(plainRefilled) << "\n    ratio                "
                << QString::number(best(program) / best(plainRefilled), 'f', 2) << "x\n"
                << "    plain write of the 13 columns of 表1, no refill " << timings(plain)
                << "\n    ratio                "
                << QString::number(best(program) / best(plain), 'f', 2) << "x\n";
        if (only.contains(u'a'))
            out << "    of which the plain refill " << timings(plainRefills) << ", compressing "
                << timings(plainCloses) << "\n    workbooks: program "
                << QFileInfo(outDir + QStringLiteral("/goods.xls")).size() << " bytes, plain "
                << QFileInfo(outDir + QStringLiteral("/plain-staged.xlsx")).size() << " bytes\n";
        for (const auto& p : programSplits)
            out << "    program: goods read " << QString::number(p[0], 'f', 3)
                << " s, refill + read " << QString::number(p[1], 'f', 3) << " s, rows "
                << QString::number(p[2], 'f', 3) << " s, compressing "
                << QString::number(p[3], 'f', 3) << " s, reading back "
                << QString::number(p[4], 'f', 3) << " s\n";
        out.flush();

        // (b) The sales details export of the loaded list.
        program.clear();
        plain.clear();
        double before = 0, peak = 0;
        // When each phase began; per run: writing, compressing, reading back.
        double phaseStart[3] = {-1, -1, -1};
        std::vector<std::array<double, 3>> phases;
        if (only.contains(u'b')) {
            Connection c;
            Dataset sales(c, Statement::table(Tables::Sales));
            sales.open();
            sqlite3* plainDb = openKeyed(database, kOurOpenFlags);
            for (int r = 0; r < runs; ++r) {
                plain.push_back(seconds([&] {
                    plainExport(plainDb, Tables::Sales, columnsOf(Tables::Sales),
                                outDir + QStringLiteral("/plain-sales.xlsx"));
                }));
                before = residentMiB();
                peak = before;
                QElapsedTimer clock;
                clock.start();
                program.push_back(seconds([&] {
                    reports::WorkbookExport::write(
                        sales, outDir + QStringLiteral("/sales.xls"),
                        [&](reports::WorkbookExport::Phase phase, qint64, qint64) {
                            peak = std::max(peak, residentMiB());
                            phaseStart[int(phase)] = phaseStart[int(phase)] < 0
                                                         ? clock.elapsed() / 1000.0
                                                         : phaseStart[int(phase)];
                            return true;
                        });
                }));
                phases.push_back(
                    {phaseStart[1], phaseStart[2] - phaseStart[1], program.back() - phaseStart[2]});
                std::fill(std::begin(phaseStart), std::end(phaseStart), -1.0);
            }
            sqlite3_close(plainDb);
            out << "(b) sales details export of " << sales.rowCount() << " sale records\n"
                << "    program " << timings(program) << "\n    plain   " << timings(plain)
                << "\n    ratio   " << QString::number(best(program) / best(plain), 'f', 2) << "x\n"
                << "    RSS with the list loaded " << QString::number(before, 'f', 1)
                << " MB, at most " << QString::number(peak, 'f', 1) << " MB during the export (+"
                << QString::number(peak - before, 'f', 1) << " MB)\n";
            for (const auto& p : phases)
                out << "    phases: rows " << QString::number(p[0], 'f', 2) << " s, compressing "
                    << QString::number(p[1], 'f', 2) << " s, reading back "
                    << QString::number(p[2], 'f', 2) << " s\n";
            out.flush();
        }

        // (c) A backup against cp.
        program.clear();
        plain.clear();
        std::vector<double> synced;
        for (int r = 0; r < runs && only.contains(u'c'); ++r) {
            plain.push_back(seconds([&] {
                QProcess::execute(QStringLiteral("cp"),
                                  {database, outDir + QStringLiteral("/cp.bak")});
            }));
            // cp, then the copy flushed to disk as the backup flushes its own.
            synced.push_back(seconds([&] {
                QProcess::execute(QStringLiteral("cp"),
                                  {database, outDir + QStringLiteral("/cps.bak")});
                QProcess::execute(QStringLiteral("sync"), {outDir + QStringLiteral("/cps.bak")});
            }));
            program.push_back(seconds([&] {
                store::DataFile::backup(database, outDir + QStringLiteral("/backup.bak"));
            }));
        }
        if (only.contains(u'c'))
            out << "(c) backup of the "
                << QString::number(QFile(database).size() / 1048576.0, 'f', 0)
                << " MB data file (written through to disk)\n"
                << "    program " << timings(program) << "\n    cp      " << timings(plain)
                << "\n    ratio   " << QString::number(best(program) / best(plain), 'f', 2) << "x\n"
                << "    cp+sync " << timings(synced) << "\n    ratio   "
                << QString::number(best(program) / best(synced), 'f', 2) << "x\n";
    } catch (const store::Error& e) {
        out << "failed: " << e.message() << "\n";
        return 1;
    }
    QDir(outDir).removeRecursively();
    return 0;
}
