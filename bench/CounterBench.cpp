// The counter on the shop-sized ledger (100,000 goods, 1,000,000 sales), on
// the data file and on a throw-away PostgreSQL server over loopback:
//  - a scan: the code looked up into a basket line (basket::findCode),
//    against the plain keyed select of the goods record by its code;
//  - 收款 of a 10-line basket (basket::store), against the plain keyed
//    statements in one transaction: per line the goods row read (locked on
//    the server), updated by its key, and a sale row inserted.
//   lantong_counter_bench [FOLDER]   (FOLDER holds lantong_bench's data.mdb)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "BasketRules.h"
#include "BenchCommon.h"
#include "Engine.h"
#include "ServerLedger.h"
#include "TestServerScript.h"

using namespace bench;

namespace {

// One hundred scans and ten baskets fall in each of the three rounds below, since both counts are
// divided by three.
constexpr int kScans = 300;
constexpr int kBaskets = 30;
constexpr int kLines = 10;

// Every goods code of the ledger, with its key.
std::vector<std::pair<QString, qint64>> goodsCodes(Connection& c) {
    // Each code is paired with the record's bookmark, which the plain statements later bind as the
    // row key.
    Dataset ds(c, Statement::columnsOf(Tables::Goods, {store::Columns::Code}));
    ds.open();
    std::vector<std::pair<QString, qint64>> out;
    for (int r = 0; r < ds.rowCount(); ++r) out.emplace_back(ds.textAt(r, 0), ds.bookmarkAt(r));
    return out;
}

// Times the program's counter paths against hand-written statements on one connection, so the file
// and the server are measured by the same code.
void run(const QString& name, const QString& connectionString, QTextStream& out) {
    Connection c;
    c.setConnectionString(connectionString);
    basket::prepareLookup(c);
    const auto codes = goodsCodes(c);
    const bool server = c.onServer();
    QRandomGenerator random(7);
    const auto pick = [&] { return codes[random.bounded(quint32(codes.size()))]; };

    // The plain statements.
    const QString key = server ? QStringLiteral("\"ID\"") : QStringLiteral("rowid");
    const QString t1 = server ? QStringLiteral("\"表1\"") : QStringLiteral("表1");
    const QString t3 = server ? QStringLiteral("\"表3\"") : QStringLiteral("表3");
    const auto q = [&](const char* name) {
        return server ? QStringLiteral("\"%1\"").arg(QString::fromUtf8(name))
                      : QString::fromUtf8(name);
    };
    auto byCode = c.engine().prepare(QStringLiteral("SELECT %1, * FROM %2 WHERE %3 = ? ORDER BY %1")
                                         .arg(key, t1, q("商品编码")));
    // Only the server gets FOR UPDATE, so each line's goods row is locked as the header describes.
    // On the file it is a plain keyed read.
    auto lockRow =
        c.engine().prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?%3")
                               .arg(t1, key, server ? QStringLiteral(" FOR UPDATE") : QString()));
    // The update sets the price and adds to quantity, amount and profit. It subtracts from stock
    // quantity and stock amount, all on the row with the bound key.
    auto update = c.engine().prepare(
        QStringLiteral("UPDATE %1 SET %2 = ?, %3 = %3 + ?, %4 = %4 + ?, %5 = %5 + ?, %6 = %6 - ?, "
                       "%7 = %7 - ? WHERE %8 = ?")
            .arg(t1, q("销售单价"), q("销售数量"), q("销售金额"), q("销售利润"), q("库存数量"),
                 q("库存金额"), key));
    auto insert = c.engine().prepare(
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, ?, ?, ?)")
            .arg(t3, q("销售日期"), q("商品编码"), q("商品名称"), q("销售单价"), q("销售数量"),
                 q("销售金额"), q("客户姓名")));

    std::vector<double> scan, plainScan, basketTimes, plainBasket;
    for (int round = 0; round < 3; ++round) {
        // Alternated, so that the machine's other load falls on both alike.
        std::vector<double> a, b;
        // Each scan times the program's lookup and the plain select on the same code back to back,
        // so machine load falls on both alike.
        for (int i = 0; i < kScans / 3; ++i) {
            const QString code = pick().first;
            a.push_back(seconds([&] {
                const auto f = basket::findCode(c, code, basket::Direction::Sale);
                // A code that finds no goods throws, which ends this run and makes main stop the
                // server and return 1.
                if (!f.goods) throw store::Error(QStringLiteral("no goods ") + code);
                (void)basket::lineOf(*f.goods);
            }));
            b.push_back(seconds([&] {
                byCode->bindText(1, code);
                if (!byCode->step()) throw store::Error(QStringLiteral("no goods ") + code);
                (void)byCode->text(2);
                byCode->reset();
            }));
        }
        scan.insert(scan.end(), a.begin(), a.end());
        plainScan.insert(plainScan.end(), b.begin(), b.end());

        // Baskets are built outside the timed part, so only 收款 itself is measured.
        for (int n = 0; n < kBaskets / 3; ++n) {
            QList<basket::Line> lines;
            std::vector<std::pair<QString, qint64>> plain;
            for (int i = 0; i < kLines; ++i) {
                const auto [code, id] = pick();
                const auto f = basket::findCode(c, code, basket::Direction::Sale);
                basket::Line l = basket::lineOf(*f.goods);
                // Every line sells 0.001, matching the quantity the plain update binds.
                l.quantity = QStringLiteral("0.001");
                lines << l;
                // The plain basket gets keys from separate random picks, while the code is the
                // scanned one.
                plain.emplace_back(code, pick().second);
            }
            basketTimes.push_back(seconds([&] {
                const auto o =
                    basket::store(c, lines, basket::Direction::Sale,
                                  {QStringLiteral("张三"), {}, {}}, QDate::currentDate());
                if (!o.stored) throw store::Error(o.message);
            }));
            // Sorting by key makes the plain statements lock and update rows in ascending key
            // order.
            std::sort(plain.begin(), plain.end(),
                      [](const auto& x, const auto& y) { return x.second < y.second; });
            plainBasket.push_back(seconds([&] {
                // All lines of the plain basket share one transaction. Only the commit at its end
                // makes them durable.
                Connection::Transaction t(c);
                for (const auto& [code, id] : plain) {
                    lockRow->bindKey(1, id);
                    lockRow->step();
                    lockRow->reset();
                    // These are fixed numbers for a sale of 0.001 at price 8: amount 8 × 0.001 =
                    // 0.008, with profit 0.003, stock quantity 0.001 and stock amount 0.005.
                    update->bindNumber(1, 8);
                    update->bindNumber(2, 0.001);
                    update->bindNumber(3, 0.008);
                    update->bindNumber(4, 0.003);
                    update->bindNumber(5, 0.001);
                    update->bindNumber(6, 0.005);
                    update->bindKey(7, id);
                    update->step();
                    update->reset();
                    insert->bindText(1, QStringLiteral("2024/5/17 10:30:05"));
                    insert->bindText(2, code);
                    insert->bindText(3, QStringLiteral("商品"));
                    insert->bindNumber(4, 8);
                    insert->bindNumber(5, 0.001);
                    insert->bindNumber(6, 0.008);
                    insert->bindText(7, QStringLiteral("张三"));
                    insert->step();
                    insert->reset();
                }
                t.commit();
            }));
        }
    }
    // Both ratios divide medians, not best times. The basket ratio is printed beside its 1.50
    // target.
    out << name << "\n"
        << "  scan to basket line      " << millisecondTimings(scan) << "\n"
        << "  plain select by code     " << millisecondTimings(plainScan) << "  ratio (median) "
        << QString::number(median(scan) / median(plainScan), 'f', 2) << "\n"
        << "  收款 of a 10-line basket " << millisecondTimings(basketTimes) << "\n"
        << "  plain keyed statements   " << millisecondTimings(plainBasket) << "  ratio (median) "
        << QString::number(median(basketTimes) / median(plainBasket), 'f', 2)
        << " (target <= 1.50)\n";
    out.flush();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString folder =
        app.arguments().value(1, QDir::currentPath() + QStringLiteral("/bench-data"));
    QDir().mkpath(folder);
    // DatabaseSize{} asks for 100,000 goods and 1,000,000 sales, so a database built with another
    // size is rebuilt through lantong_bench.
    if (!ensureDatabase(folder, out, DatabaseSize{})) return 1;
    // A copy: the bench's sales must not grow the shared database.
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("data.mdb"));
    // The copy lives in a temporary folder removed when main returns, so sales stored on the file
    // never reach the shared data.mdb.
    QFile::copy(folder + QStringLiteral("/data.mdb"), file);
    QTemporaryDir state;
    try {
        run(QStringLiteral("data file"), Connection::connectionStringFor(file), out);
        // The script starts the server with its state in another temporary folder and writes the
        // connection URI to the file "uri" there.
        testServerScript(QStringLiteral("start"), state.path());
        QFile uriFile(state.path() + QStringLiteral("/uri"));
        uriFile.open(QIODevice::ReadOnly);
        const QString uri = QString::fromUtf8(uriFile.readAll()).trimmed();
        {
            Connection c;
            c.setConnectionString(uri);
            // The ledger's tables are created on the server before the import, over a connection
            // closed at the end of this block.
            store::ServerLedger::create(c);
        }
        out << "importing the shop-sized ledger ...\n";
        out.flush();
        // The import reads the shared data.mdb, not the copy, so the server starts from the unsold
        // ledger.
        store::ServerLedger::import(folder + QStringLiteral("/data.mdb"), uri);
        run(QStringLiteral("server"), uri, out);
    } catch (const store::Error& e) {
        out << "failed: " << e.message() << "\n";
        try {
            testServerScript(QStringLiteral("stop"), state.path());
        } catch (const store::Error&) {
        }
        return 1;
    }
    testServerScript(QStringLiteral("stop"), state.path());
    return 0;
}
