// Times selling in the sales window on a shop-sized data.mdb against the
// bare engine doing the same writes or reads.
//
//   lantong_sales_bench [FOLDER] [--runs N] [--goods N] [--sales N]
//
// FOLDER (default /tmp/lantong-bench) holds the database that lantong_bench
// builds and keeps; it is built by running lantong_bench when missing. The
// sales are made on a fresh copy in FOLDER/sales-bench, removed afterwards;
// the rows sold from get their stock topped up on the copy first, so that no
// run depends on what earlier runs (of this or other benches) left.
// LANTONG_BENCH_PROFILE=1 only sells from the last row, for perf record.
//
// (a) 确定: the window's Button1Click (the sale rules, the message, hiding
//     the panel) and the paint that follows (the sold row and the footer
//     sums), against an INSERT into 表3 and an UPDATE of 表1 in one
//     transaction on a plain connection, its statements prepared once; the
//     sales are made from rows spread over the whole table, the last included.
//     Both are timed after the disk has been left alone for the same while: a
//     commit right behind another one syncs in about half the time (here
//     1.2 ms against 2.1 ms after 25 ms and 2.4 ms after 100 ms), and a shop
//     owner's sales are seconds apart.
// (b) the customer list: the first opening of the selling panel against a
//     plain sqlite3_step loop of "Select Distinct 客户姓名 From 表3", and
//     opening it again against filling the same box from a kept list.
#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <functional>
#include <vector>

#include "BenchCommon.h"
#include "ColumnSpec.h"
#include "Connection.h"
#include "Controls.h"
#include "CustomerLookup.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "FloatingPanel.h"
#include "Messages.h"
#include "RecordGrid.h"
#include "SalesWindow.h"
#include "Schema.h"
#include "Statement.h"
#include "StoreError.h"

namespace {

using namespace bench;

// The bare engine on the same file, opened and keyed as a window's
// connection is, and kept open.
struct Plain {
    sqlite3* db = nullptr;

    explicit Plain(const QString& path) : db(bench::openKeyed(path)) {
        check(sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr), db,
              "key check");
    }
    ~Plain() { sqlite3_close(db); }

    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare16_v2(db, sql.utf16(), -1, &st, nullptr), db, "prepare");
        return st;
    }
    void exec(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    QString folder = QStringLiteral("/tmp/lantong-bench");
    int runs = 40, goodsRows = 100000, salesRows = 1000000;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (a == QLatin1String("--goods") && i + 1 < args.size())
            goodsRows = args[++i].toInt();
        else if (a == QLatin1String("--sales") && i + 1 < args.size())
            salesRows = args[++i].toInt();
        else if (!a.startsWith(QLatin1String("--")))
            folder = a;
        else {
            out << "usage: lantong_sales_bench [FOLDER] [--runs N] [--goods N] [--sales N]\n";
            return 2;
        }
    }

    QDir().mkpath(folder);
    folder = QDir(folder).absolutePath();
    if (!bench::ensureDatabase(folder, out, bench::DatabaseSize{goodsRows, salesRows})) {
        out << "error: could not build the database in " << folder << "\n";
        return 1;
    }
    const LedgerCopy copy(folder, QStringLiteral("sales-bench"));
    if (!copy.ok()) {
        out << "error: could not copy the database to " << copy.path() << "\n";
        return 1;
    }
    const QString& path = copy.path();

    int boxes = 0;
    QString lastBox;
    listui::Messages::setResponder([&](const listui::Messages::Request& r) {
        ++boxes;
        lastBox = r.text;
        return true;
    });

    try {
        out << "Database: " << path << " (" << QFileInfo(path).size() / 1048576.0 << " MiB), "
            << goodsRows << " goods, " << salesRows << " sales; best and median of " << runs
            << " runs\n";
        out.flush();

        sales::SalesWindow form;
        form.show();
        form.becomeActive();  // the rows are read when the window is first shown
        QApplication::processEvents();
        listui::RecordGrid* grid = control<listui::RecordGrid>(form, "DBGridEh1");
        Dataset& goods = grid->dataset();

        // The sales are made from rows spread over the whole table, the
        // first and the last among them: a sale must cost the same wherever
        // its record sits. The copy is fresh each run, but the ledger it is
        // copied from may have been sold from by other benches: the stock of
        // these rows is topped up on the copy by another connection, and the
        // window reads it again as it becomes active.
        const int stockColumn = goods.columnIndex(QStringLiteral("库存数量"));
        std::vector<int> sellRows;
        for (int k = 0; k < 5; ++k) sellRows.push_back(int((qint64(goods.rowCount()) - 1) * k / 4));
        Plain plain(path);
        {
            sqlite3_stmt* topUp =
                plain.prepare(QStringLiteral("UPDATE 表1 SET 库存数量=库存数量+? WHERE rowid=?"));
            for (const int r : sellRows) {
                sqlite3_bind_int(topUp, 1, 2 * runs + 10);
                sqlite3_bind_int64(topUp, 2, goods.bookmarkAt(r));
                check(sqlite3_step(topUp), plain.db, "top up");
                sqlite3_reset(topUp);
            }
            sqlite3_finalize(topUp);
        }
        form.becomeActive();
        QApplication::processEvents();
        for (const int r : sellRows)
            if (goods.numberAt(r, stockColumn).value_or(0) < 2 * runs)
                throw store::Error(
                    QStringLiteral("row %1 has too little stock after the top-up").arg(r + 1));
        int row = sellRows.front();
        goods.moveTo(row);

        // ---- (a) 确定
        int reloads = 0;
        QObject::connect(&goods, &Dataset::aboutToReset, [&] { ++reloads; });

        // One sale through the window: the panel opened and filled, then
        // 确定 and the paint of what it changed. With the panel closed before
        // 确定, that is the sold row and the footer; with it open, also the
        // part of the list the panel uncovers.
        // The while the disk is left alone before each timed write.
        const auto idle = [] { QThread::msleep(50); };
        QString customer = QStringLiteral("张三");
        std::vector<double> clickOnly, nameFill;
        const auto sell = [&](bool panelOpen) {
            goods.moveTo(row);
            form.sellCurrent();
            control<QLineEdit>(form, "Edit8")->setText(QStringLiteral("12.5"));
            control<QLineEdit>(form, "Edit9")->setText(QStringLiteral("1"));
            // A known customer's name fills the phone and address from the
            // first of the sales to them.
            nameFill.push_back(
                seconds([&] { control<QComboBox>(form, "ComboBox1")->setEditText(customer); }));
            control<QLineEdit>(form, "Edit11")->setText(QStringLiteral("13800001111"));
            if (!panelOpen) control<listui::FloatingPanel>(form, "Panel2")->hide();
            // What filling and hiding the panel left to paint is painted
            // before the click: a paint may post another.
            QApplication::processEvents();
            QApplication::processEvents();
            idle();
            QApplication::processEvents();
            reloads = 0;
            boxes = 0;
            double click = 0;
            const double t = seconds([&] {
                click = seconds([&] { control<QPushButton>(form, "Button1")->click(); });
                QApplication::processEvents();  // paints what the sale changed
            });
            if (!panelOpen) clickOnly.push_back(click);
            if (boxes != 1 || lastBox != QStringLiteral("销售商品成功！"))
                throw store::Error(QStringLiteral("the sale said: ") + lastBox);
            if (reloads != 0) throw store::Error(QStringLiteral("a sale reloaded the goods list"));
            if (form.saleTarget().rowCount() != 1)
                throw store::Error(QStringLiteral("a sale loaded 表3"));
            return t;
        };

        // The same two writes as plain code makes them: prepared once, then
        // bound, stepped and reset in one transaction, on the same goods rows.
        sqlite3_stmt* insert = plain.prepare(QStringLiteral(
            "INSERT INTO 表3 (销售日期,商品编码,商品名称,商品型号,商品规格,单位,销售单价,"
            "销售数量,销售金额,客户姓名,联系电话,详细地址,备注) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        sqlite3_stmt* update = plain.prepare(
            QStringLiteral("UPDATE 表1 SET 销售单价=?,销售数量=?,销售金额=?,销售利润=?,"
                           "库存数量=?,库存金额=? WHERE rowid=?"));
        struct Finalize {
            sqlite3_stmt* a;
            sqlite3_stmt* b;
            ~Finalize() {
                sqlite3_finalize(a);
                sqlite3_finalize(b);
            }
        } finalize{insert, update};
        qint64 plainGoods = goods.bookmarkAt(row);
        const auto plainSale = [&] {
            plain.exec("BEGIN");
            const QString texts[] = {QStringLiteral("2024/5/17 10:30:05"),
                                     QStringLiteral("6912345678901"),
                                     QStringLiteral("晨光中性笔"),
                                     QStringLiteral("GP-1008"),
                                     QStringLiteral("12支/盒"),
                                     QStringLiteral("盒")};
            for (int c = 0; c < 6; ++c) bindText(insert, c + 1, texts[c]);
            sqlite3_bind_double(insert, 7, 12.5);
            sqlite3_bind_double(insert, 8, 1);
            sqlite3_bind_double(insert, 9, 12.5);
            bindText(insert, 10, QStringLiteral("张三"));
            bindText(insert, 11, QStringLiteral("13800001111"));
            bindText(insert, 12, QString());
            bindText(insert, 13, QString());
            check(sqlite3_step(insert), plain.db, "insert");
            sqlite3_reset(insert);
            const double values[] = {12.5, 2, 25, 5, 8, 80};
            for (int c = 0; c < 6; ++c) sqlite3_bind_double(update, c + 1, values[c]);
            sqlite3_bind_int64(update, 7, plainGoods);
            check(sqlite3_step(update), plain.db, "update");
            sqlite3_reset(update);
            plain.exec("COMMIT");
        };

        // Opening the panel lists the customers on the window's connection,
        // which leaves its page cache full of 表3; the sale then reads the
        // pages it writes afresh. The plain writes are timed both on a
        // connection that only writes and on one that has just listed the
        // customers too.
        const auto listCustomers = [&] {
            sqlite3_stmt* st = plain.prepare(Statement::distinctCustomers().sql());
            while (sqlite3_step(st) == SQLITE_ROW) {
            }
            sqlite3_finalize(st);
        };
        // The sales through the window with the panel closed, and their
        // paint alone.
        std::vector<double> ours;
        const auto paintOnly = [&] {
            std::vector<double> paint;
            for (std::size_t i = 0; i < ours.size() && i < clickOnly.size(); ++i)
                paint.push_back(ours[i] - clickOnly[i]);
            return paint;
        };
        // LANTONG_BENCH_PROFILE=1: sales from the last row alone, again and
        // again, for perf record; the stock was topped up for 2 × runs.
        if (qEnvironmentVariableIntValue("LANTONG_BENCH_PROFILE") > 0) {
            row = sellRows.back();
            customer.clear();  // no look-up of a known customer's details
            std::vector<double> last;
            for (int i = 0; i < 2 * runs; ++i) {
                last.push_back(sell(false));
                out << QString::number(last.back() * 1000, 'f', 1) << ' ';
            }
            out << QStringLiteral("sales from the last row: %1\n").arg(millisecondTimings(last));
            ours = last;
            out << QStringLiteral("the click alone: %1\nthe paint: %2\n")
                       .arg(millisecondTimings(clickOnly), millisecondTimings(paintOnly()));
            listui::Messages::setResponder(nullptr);
            return 0;
        }
        std::vector<double> withPanel, bare, bareAfterList;
        std::vector<std::vector<double>> oursAt(sellRows.size()), bareAt(sellRows.size());
        for (int i = 0; i < runs; ++i) {
            const std::size_t k = std::size_t(i) % sellRows.size();
            row = sellRows[k];
            plainGoods = goods.bookmarkAt(row);
            ours.push_back(sell(false));
            oursAt[k].push_back(ours.back());
            // The window's sale follows its own last write, its page cache
            // still current; the plain writes are timed alike, after a
            // write of their own, not after the window's (which would make
            // them read and decrypt their pages again).
            plainSale();
            idle();
            bare.push_back(seconds(plainSale));
            bareAt[k].push_back(bare.back());
            listCustomers();
            idle();
            bareAfterList.push_back(seconds(plainSale));
            withPanel.push_back(sell(true));
        }
        // The footer kept up sale by sale; adding up afresh must agree.
        const listui::DatasetModel fresh(goods, listui::salesColumns());
        for (int c = 0; c < fresh.columnCount(); ++c)
            if (grid->footerText(c) != fresh.footerText(c))
                throw store::Error(QStringLiteral("footer %1 shows %2, the rows add up to %3")
                                       .arg(c)
                                       .arg(grid->footerText(c), fresh.footerText(c)));
        const double ratioA = best(ours) / best(bare);
        const double ratioAList = best(ours) / best(bareAfterList);
        out << "\n(a) 确定: the sale, then the paint of the sold row and the footer sums\n"
            << QStringLiteral("  ours   %1\n").arg(millisecondTimings(ours))
            << QStringLiteral(
                   "  plain  %1  (INSERT 表3 + UPDATE 表1 in one "
                   "transaction)\n")
                   .arg(millisecondTimings(bare))
            << QStringLiteral("  plain after listing the customers  %1\n")
                   .arg(millisecondTimings(bareAfterList))
            << QStringLiteral("  ratio ours/plain  best %1  median %2  (goal <= 1.5)\n")
                   .arg(ratioA, 0, 'f', 2)
                   .arg(median(ours) / median(bare), 0, 'f', 2)
            << QStringLiteral(
                   "  ratio ours/plain after listing  best %1  median %2  (goal <= 1.5)\n")
                   .arg(ratioAList, 0, 'f', 2)
                   .arg(median(ours) / median(bareAfterList), 0, 'f', 2)
            << QStringLiteral(
                   "  for comparison, with the list under the closing panel "
                   "repainted too: %1\n")
                   .arg(millisecondTimings(withPanel))
            << QStringLiteral(
                   "  the click alone (rules, writes, message), no paint  %1;"
                   " ratio to plain  best %2  median %3\n")
                   .arg(millisecondTimings(clickOnly))
                   .arg(best(clickOnly) / best(bare), 0, 'f', 2)
                   .arg(median(clickOnly) / median(bare), 0, 'f', 2)
            << QStringLiteral("  the paint that follows (the changed cells, the moved sums)  %1\n")
                   .arg(millisecondTimings(paintOnly()))
            << QStringLiteral("  typing a known customer's name (fills phone and address)  %1\n")
                   .arg(millisecondTimings(nameFill));
        for (std::size_t k = 0; k < sellRows.size(); ++k)
            if (!oursAt[k].empty())
                out << QStringLiteral("  from row %1 of %2: ours/plain  best %3  median %4\n")
                           .arg(sellRows[k] + 1)
                           .arg(goods.rowCount())
                           .arg(best(oursAt[k]) / best(bareAt[k]), 0, 'f', 2)
                           .arg(median(oursAt[k]) / median(bareAt[k]), 0, 'f', 2);
        out.flush();

        // ---- (b) the customer list
        Connection rulesConnection;
        sales::CustomerLookup lookup(rulesConnection);
        std::vector<double> window, rules, loop;
        int listed = 0, plainRows = 0;
        std::size_t sink = 0;
        // The first opening of a new window reads the names; the later ones
        // find them kept.
        sales::SalesWindow second;
        second.show();
        second.becomeActive();
        QApplication::processEvents();
        const double firstOpening = seconds([&] { second.sellCurrent(); });
        for (int i = 0; i < runs; ++i) {
            control<listui::FloatingPanel>(form, "Panel2")->hide();
            window.push_back(seconds([&] { form.sellCurrent(); }));
            listed = control<QComboBox>(form, "ComboBox1")->count();
            rules.push_back(seconds([&] { sink += lookup.customers().size(); }));
            loop.push_back(seconds([&] {
                sqlite3_stmt* st = plain.prepare(Statement::distinctCustomers().sql());
                plainRows = 0;
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    ++plainRows;
                    auto* t = sqlite3_column_text(st, 0);
                    const int bytes = sqlite3_column_bytes(st, 0);
                    sink += std::size_t(bytes) + (t && bytes ? t[0] : 0);
                }
                check(rc, plain.db, "step");
                sqlite3_finalize(st);
            }));
        }
        // Another connection (the details window, another till) sells to a
        // new customer before each opening: the list reads the sales added.
        std::vector<double> afterOther;
        int addedRead = 0;
        {
            Connection other;
            Dataset otherSales(other, Statement::emptyOf(Tables::Sales));
            otherSales.open();
            for (int i = 0; i < runs; ++i) {
                otherSales.append();
                otherSales.setText(store::Columns::Customer, QStringLiteral("新客户%1").arg(i));
                otherSales.post();
                control<listui::FloatingPanel>(form, "Panel2")->hide();
                afterOther.push_back(seconds([&] { form.sellCurrent(); }));
                if (form.customerLookup().lastRead() != sales::CustomerLookup::Read::AddedSales)
                    throw store::Error(QStringLiteral("the list was read whole after a sale"));
                addedRead += form.customerLookup().addedSalesRead();
            }
        }
        if (listed != plainRows)
            throw store::Error(QStringLiteral("the box lists %1 names, the table has %2")
                                   .arg(listed)
                                   .arg(plainRows));
        // Opening again against a kept list filling the same box plainly.
        std::vector<double> keptFill;
        const QStringList kept = lookup.customers();
        QComboBox box;
        for (int i = 0; i < runs; ++i)
            keptFill.push_back(seconds([&] {
                box.clear();
                box.addItems(kept);
                box.setCurrentIndex(-1);
            }));
        const double ratioB = best(window) / best(keptFill);
        const double ratioFirst = firstOpening / best(loop);
        out << "\n(b) the customer list: " << listed << " names from " << salesRows << " sales\n"
            << QStringLiteral("  ours, the first opening of the selling panel  %1 s\n")
                   .arg(firstOpening, 0, 'f', 3)
            << QStringLiteral("  ours, opening the selling panel again  %1  (goal <= 50 ms)\n")
                   .arg(millisecondTimings(window))
            << QStringLiteral(
                   "  ours, opening the selling panel after another connection's sale  %1  "
                   "(goal <= 50 ms; %2 sales read in %3 openings)\n")
                   .arg(millisecondTimings(afterOther))
                   .arg(addedRead)
                   .arg(runs)
            << QStringLiteral("  ours, the list alone (CustomerLookup)  %1\n").arg(timings(rules))
            << QStringLiteral("  plain DISTINCT  %1\n").arg(timings(loop))
            << QStringLiteral("  ratio first opening / plain DISTINCT  %1\n")
                   .arg(ratioFirst, 0, 'f', 2)
            << QStringLiteral("  plain fill of the box from a kept list  %1\n")
                   .arg(millisecondTimings(keptFill))
            << QStringLiteral("  ratio opening again / kept-list fill  best %1  median %2\n")
                   .arg(ratioB, 0, 'f', 2)
                   .arg(median(window) / median(keptFill), 0, 'f', 2);
        out << "\nGoals: (a) " << (ratioA <= 1.5 ? "met" : "missed")
            << " against the plain writes, " << (ratioAList <= 1.5 ? "met" : "missed")
            << " against them after listing; (b) "
            << (best(window) <= 0.05 && best(afterOther) <= 0.05 ? "met" : "missed") << ".\n";
        if (sink == 42) out << "";  // keep the plain loop's reads
        listui::Messages::setResponder(nullptr);
        return 0;
    } catch (const store::Error& e) {
        out << "error: " << e.message() << "\n";
        listui::Messages::setResponder(nullptr);
        return 1;
    }
}
