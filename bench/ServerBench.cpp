// The server ledger against plain libpq on the same server, over loopback,
// with the shop-sized ledger (100,000 goods, 1,000,000 sales) that
// lantong_bench builds, and the data file's figures beside them.
//   lantong_server_bench [FOLDER] [--only import,open,sale,active,catchup]
//                        [--server URI]
//   (FOLDER holds lantong_bench's data.mdb; without --only every part runs)
// A throw-away PostgreSQL server is started with the tests' script, unless
// --server names a running one (its database bench_ledger is then kept and
// used again by the next run).
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>

#include "BenchCommon.h"
#include "BenchSale.h"
#include "Engine.h"
#include "Reopen.h"
#include "SaleRules.h"
#include "ServerLedger.h"
#include "TestServerScript.h"

using namespace bench;

namespace {

// Opens a libpq connection from a URI and throws store::Error with the server's message unless the
// connection reached CONNECTION_OK; the caller owns the PGconn and ends it with PQfinish.
PGconn* connect(const QString& uri) {
    PGconn* pg = PQconnectdb(uri.toUtf8().constData());
    if (PQstatus(pg) != CONNECTION_OK) throw store::Error(QString::fromUtf8(PQerrorMessage(pg)));
    return pg;
}

// Runs one statement with no parameters and accepts either a command or a row-returning result;
// any other status becomes a store::Error carrying the result's error text.
void run(PGconn* pg, const char* sql) {
    PGresult* r = PQexec(pg, sql);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throw store::Error(QString::fromUtf8(PQresultErrorMessage(r)));
    PQclear(r);
}

// The rows of 表3 in the binary COPY format, ready to send.
QByteArray copyRows(const QString& file) {
    // Reads 表3 from the data file through the program's own Dataset, so the bytes sent by COPY
    // hold the same rows the ledger import starts from.
    Connection c;
    c.setConnectionString(Connection::connectionStringFor(file));
    Dataset sales(c, Statement::table(Tables::Sales));
    sales.open();
    const store::TableDef& def = store::knownTable(Tables::Sales);
    // The binary COPY format opens with this 11-byte signature; its embedded zero byte is why the
    // length is passed explicitly rather than read as a C string.
    QByteArray out("PGCOPY\n\377\r\n\0", 11);
    const auto i32 = [&](qint32 v) {
        char b[4];
        qToBigEndian(quint32(v), b);
        out.append(b, 4);
    };
    // The header's 32-bit flags field and 32-bit extension length, both zero, come after the
    // signature.
    i32(0);
    i32(0);
    // Each row starts with a 16-bit field count, then per column a 32-bit byte length and the
    // bytes, in the order of the table definition's columns rather than the dataset's, so
    // columnIndex maps each name to the dataset's position.
    for (int r = 0; r < sales.rowCount(); ++r) {
        char n[2];
        qToBigEndian(quint16(def.columns.size()), n);
        out.append(n, 2);
        for (const store::ColumnDef& col : def.columns) {
            const int k = sales.columnIndex(col.name);
            // The AutoNumber column is sent from the row's bookmark as a 4-byte integer, so the
            // server rows keep the file's keys.
            if (col.type == store::ColumnType::AutoNumber) {
                i32(4);
                i32(qint32(sales.bookmarkAt(r)));
            } else if (sales.isNullAt(r, k)) {
                // A length of -1 is how binary COPY marks a null field; no bytes follow it.
                i32(-1);
            } else if (col.type == store::ColumnType::Float) {
                // Floats go out as their 8 IEEE bytes in network order; the bit_cast keeps the
                // exact bits.
                i32(8);
                char b[8];
                qToBigEndian(std::bit_cast<quint64>(*sales.numberAt(r, k)), b);
                out.append(b, 8);
            } else {
                // Every other column is sent as UTF-8 text with its byte length, not its character
                // count.
                const QByteArray t = sales.textAt(r, k).toUtf8();
                i32(qint32(t.size()));
                out.append(t);
            }
        }
    }
    // A field count of -1 (0xffff) ends the COPY data.
    out.append("\xff\xff", 2);
    return out;
}

// A fresh database `name` holding an empty ledger; its URI.
QString freshLedger(const QString& adminUri, const QString& name) {
    // Drops and recreates the database through the admin connection, so each call starts from an
    // empty database even if an earlier run left one.
    PGconn* pg = connect(adminUri);
    run(pg, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name).toUtf8().constData());
    run(pg, QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData());
    PQfinish(pg);
    // The new database's URI is the admin URI with everything after its last slash replaced by
    // `name`.
    const QString uri = adminUri.left(adminUri.lastIndexOf(u'/') + 1) + name;
    Connection c;
    c.setConnectionString(uri);
    // Builds the ledger's tables in the new database through the program's own connection, which
    // the COPY and the import below both rely on.
    store::ServerLedger::create(c);
    return uri;
}

// True when the server holds database `name` with an imported ledger.
bool hasLedger(const QString& adminUri, const QString& name) {
    // Checks in two steps: first that pg_database lists the name, then that 表1 holds at least one
    // row.
    PGconn* pg = connect(adminUri);
    const QByteArray n = name.toUtf8();
    const char* values[] = {n.constData()};
    PGresult* r = PQexecParams(pg, "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr,
                               values, nullptr, nullptr, 0);
    const bool exists = PQntuples(r) == 1;
    PQclear(r);
    PQfinish(pg);
    if (!exists) return false;
    // A failed count, for example when 表1 does not exist yet, leaves the status other than
    // PGRES_TUPLES_OK, and the database then counts as not filled.
    pg = connect(adminUri.left(adminUri.lastIndexOf(u'/') + 1) + name);
    r = PQexec(pg, "SELECT count(*) FROM \"表1\"");
    const bool filled = PQresultStatus(r) == PGRES_TUPLES_OK && std::atoll(PQgetvalue(r, 0, 0)) > 0;
    PQclear(r);
    PQfinish(pg);
    return filled;
}

// What a plain binary read of every row keeps: the numbers and the texts.
struct PlainRows {
    // Nulls are skipped, so numbers and texts are not aligned by row; they only hold the values,
    // so the read does the same decoding work the program's open does.
    std::vector<qint64> keys;
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

// Reads the query's result in binary format and decodes every value, as the baseline for opening
// 表3 through a Dataset.
PlainRows plainRead(PGconn* pg, const QByteArray& sql) {
    PlainRows rows;
    PGresult* r = PQexecParams(pg, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        throw store::Error(QString::fromUtf8(PQresultErrorMessage(r)));
    const int n = PQntuples(r), cols = PQnfields(r);
    rows.keys.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        // The first column is taken as a 4-byte big-endian integer key.
        rows.keys.push_back(qint32(qFromBigEndian<quint32>(PQgetvalue(r, i, 0))));
        for (int c = 1; c < cols; ++c) {
            if (PQgetisnull(r, i, c)) continue;
            const char* v = PQgetvalue(r, i, c);
            // Columns of type 701 are decoded as big-endian 8-byte doubles; every other column is
            // copied as raw bytes of its reported length.
            if (PQftype(r, c) == 701)
                rows.numbers.push_back(std::bit_cast<double>(qFromBigEndian<quint64>(v)));
            else
                rows.texts.emplace_back(v, std::size_t(PQgetlength(r, i, c)));
        }
    }
    PQclear(r);
    return rows;
}

}  // namespace

// Runs the chosen parts in order (import, open, sale, active, catchup); each part after import
// uses the ledger that import or the branch after it leaves in `ledger`.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString folder = QDir::currentPath() + QStringLiteral("/bench-data");
    QStringList parts{QStringLiteral("import"), QStringLiteral("open"), QStringLiteral("sale"),
                      QStringLiteral("active"), QStringLiteral("catchup")};
    const QStringList args = app.arguments().mid(1);
    QString given;  // a running server's URI, kept after the run
    // Any argument that is not a recognized flag becomes the folder, so the last such argument
    // wins.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            parts = args[++i].split(u',');
        else if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            given = args[++i];
        else
            folder = args[i];
    }
    // True when the named part is listed; by default every part is listed.
    const auto wanted = [&](const char* part) { return parts.contains(QLatin1String(part)); };
    QDir().mkpath(folder);
    // Builds or checks the data file in the folder first; every part reads from it.
    if (!ensureDatabase(folder, out, DatabaseSize{})) return 1;
    const QString file = folder + QStringLiteral("/data.mdb");
    QTemporaryDir state;
    // Three runs per measured part; timings() and best() summarise these samples.
    const int runs = 3;
    try {
        // A throw-away server writes its admin URI to "uri" in the state folder; with --server the
        // given URI is used instead.
        if (given.isEmpty()) testServerScript(QStringLiteral("start"), state.path());
        QFile uriFile(state.path() + QStringLiteral("/uri"));
        uriFile.open(QIODevice::ReadOnly);
        const QString admin =
            given.isEmpty() ? QString::fromUtf8(uriFile.readAll()).trimmed() : given;

        // --- import against COPY ... FROM STDIN (FORMAT binary) ------------
        const QByteArray copy = wanted("import") ? copyRows(file) : QByteArray();
        // Each import run times COPY into bench_copy first, then a full import into a fresh
        // bench_ledger; the last run's bench_ledger is the one later parts use.
        std::vector<double> importTimes, copyTimes;
        QString ledger;
        // Without the import's figures, the ledger the other parts use is
        // imported once.
        for (int i = 0; i < (wanted("import") ? runs : 0); ++i) {
            const QString target = freshLedger(admin, QStringLiteral("bench_copy"));
            PGconn* pg = connect(target);
            // COPY runs in one transaction; every result after PQputCopyEnd is drained so the
            // connection is idle before COMMIT.
            copyTimes.push_back(seconds([&] {
                run(pg, "BEGIN");
                PGresult* r = PQexec(
                    pg,
                    "COPY \"表3\" (\"ID\",\"销售日期\",\"商品编码\",\"商品名称\",\"商品型号\","
                    "\"商品规格\",\"单位\",\"销售单价\",\"销售数量\",\"销售金额\",\"客户姓名\","
                    "\"联系电话\",\"详细地址\",\"备注\") FROM STDIN (FORMAT binary)");
                PQclear(r);
                PQputCopyData(pg, copy.constData(), int(copy.size()));
                PQputCopyEnd(pg, nullptr);
                while (PGresult* rest = PQgetResult(pg)) PQclear(rest);
                run(pg, "COMMIT");
            }));
            PQfinish(pg);
            ledger = freshLedger(admin, QStringLiteral("bench_ledger"));
            importTimes.push_back(seconds([&] { store::ServerLedger::import(file, ledger); }));
        }
        // The ratio divides the best import time by the best COPY time, e.g. 6.0 s against 2.0 s
        // prints 3.00.
        if (wanted("import")) {
            out << "import of the file (100k goods, 1M sales)  " << timings(importTimes) << "\n"
                << "COPY binary of the 1M sales only           " << timings(copyTimes) << "\n"
                << "  ratio " << QString::number(best(importTimes) / best(copyTimes), 'f', 2)
                << "\n";
            out.flush();
        } else if (given.isEmpty() || !hasLedger(admin, QStringLiteral("bench_ledger"))) {
            // A throw-away server, or a given server without a filled bench_ledger, gets the
            // ledger imported once without being timed.
            ledger = freshLedger(admin, QStringLiteral("bench_ledger"));
            store::ServerLedger::import(file, ledger);
        } else {
            // A given server's ledger of an earlier run: its sales add up.
            ledger = admin.left(admin.lastIndexOf(u'/') + 1) + QStringLiteral("bench_ledger");
        }

        // --- opening 销售明细 against a plain binary read ----------------
        Connection server;
        server.setConnectionString(ledger);
        Connection local;
        local.setConnectionString(Connection::connectionStringFor(file));
        // This raw connection is shared by the plain read and the plain sale below and ends after
        // the last part.
        PGconn* pg = connect(ledger);
        if (wanted("open")) {
            std::vector<double> serverOpen, plainOpen, fileOpen;
            const QByteArray sql =
                Statement::table(Tables::Sales).sql(store::Dialect::Server).toUtf8();
            // Within each run the server open, the plain read and the file open are timed in turn,
            // so a load on the machine falls on all three alike.
            for (int i = 0; i < runs; ++i) {
                Dataset sales(server, Statement::table(Tables::Sales));
                serverOpen.push_back(seconds([&] { sales.open(); }));
                plainOpen.push_back(seconds([&] { plainRead(pg, sql); }));
                Dataset localSales(local, Statement::table(Tables::Sales));
                fileOpen.push_back(seconds([&] { localSales.open(); }));
            }
            out << "open 销售明细 on the server   " << timings(serverOpen) << "\n"
                << "plain libpq binary read      " << timings(plainOpen) << "\n"
                << "  ratio " << QString::number(best(serverOpen) / best(plainOpen), 'f', 2) << "\n"
                << "open 销售明细 on the file     " << timings(fileOpen) << "\n";
            out.flush();
        }

        // --- a sale against the same two statements in one transaction ----
        // The plain sale does what the program's does, by hand: the goods
        // row's update, checked against the stock it read, then the sale row
        // with the columns the selling panel fills, its key handed back; both
        // prepared once, in one transaction. One of each in turn, so that the
        // load of the machine falls on both alike.
        if (wanted("sale")) {
            // Opens the goods table and an empty sales dataset once, so each timed sale covers
            // sales::sell only.
            struct Seller {
                Dataset goods, sold;
                explicit Seller(Connection& c)
                    : goods(c, Statement::table(Tables::Goods)),
                      sold(c, Statement::emptyOf(Tables::Sales)) {
                    goods.open();
                    sold.open();
                }
                double sell(int i) {
                    // Row i*37 modulo the row count picks each goods row: with 100,000 goods and i
                    // up to 499 the rows are 0, 37, … 18,463, all different.
                    const qint64 id = goods.bookmarkAt(i * 37 % goods.rowCount());
                    goods.gotoBookmark(id);
                    const sales::SaleTexts s = benchSale(goods, QStringLiteral("张三"));
                    // The sale texts are built before the timer starts; a refused sale throws
                    // rather than counting as a fast sample.
                    return seconds([&] {
                        if (!sales::sell(goods, id, sold, s).stored)
                            throw store::Error(QStringLiteral("a sale was refused"));
                    });
                }
            };
            // Both statements are prepared once on the server, so each plain sale sends only
            // parameters.
            PGresult* prep = PQprepare(
                pg, "ins",
                "INSERT INTO \"表3\" "
                "(\"销售日期\",\"商品编码\",\"商品名称\",\"商品型号\",\"商品规格\","
                "\"单位\",\"销售单价\",\"销售数量\",\"销售金额\",\"客户姓名\",\"联系电话\","
                "\"详细地址\","
                "\"备注\") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13) RETURNING \"ID\"",
                13, nullptr);
            PQclear(prep);
            prep = PQprepare(
                pg, "upd",
                "UPDATE \"表1\" SET \"销售单价\" = $1, \"销售数量\" = $2, \"销售金额\" = $3, "
                "\"销售利润\" = $4, \"库存数量\" = $5, \"库存金额\" = $6 "
                "WHERE \"ID\" = $7 AND \"库存数量\" >= $8",
                8, nullptr);
            PQclear(prep);
            // Executes a prepared statement and demands exactly one affected row; an update that
            // finds no row with enough stock, or an insert that fails, throws.
            const auto step = [&](const char* name, int n, const char* const* values) {
                PGresult* r = PQexecPrepared(pg, name, n, values, nullptr, nullptr, 1);
                const ExecStatusType status = PQresultStatus(r);
                const bool one = std::strcmp(PQcmdTuples(r), "1") == 0;
                PQclear(r);
                if ((status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) || !one)
                    throw store::Error(QStringLiteral("the plain sale failed"));
            };
            std::vector<double> serverSale, plainSale, fileSale;
            {
                Seller onServer(server), onFile(local);
                for (int i = 0; i < 500; ++i) {
                    serverSale.push_back(onServer.sell(i));
                    const QByteArray id = QByteArray::number(
                        onServer.goods.bookmarkAt(i * 37 % onServer.goods.rowCount()));
                    const char* ins[] = {"2024/5/17 10:30:05",
                                         "C",
                                         "N",
                                         "",
                                         "",
                                         "",
                                         "1",
                                         "0",
                                         "0",
                                         "张三",
                                         "",
                                         "",
                                         ""};
                    // Same goods row as the server sale; the stock check against 0 always matches
                    // an existing row, and stock is set to 5.
                    const char* upd[] = {"1", "0", "0", "0", "5", "5", id.constData(), "0"};
                    // Update then insert in one transaction, the same order the server sale's two
                    // statements take.
                    plainSale.push_back(seconds([&] {
                        run(pg, "BEGIN");
                        step("upd", 8, upd);
                        step("ins", 13, ins);
                        run(pg, "COMMIT");
                    }));
                    fileSale.push_back(onFile.sell(i));
                }
            }
            // Both the best and the median ratio are printed, since one fast outlier moves the
            // best but not the median.
            out << "a sale on the server          " << millisecondTimings(serverSale) << "\n"
                << "the two statements in libpq   " << millisecondTimings(plainSale) << "\n"
                << "  ratio best " << QString::number(best(serverSale) / best(plainSale), 'f', 2)
                << "  median " << QString::number(median(serverSale) / median(plainSale), 'f', 2)
                << "\n"
                << "a sale on the file            " << millisecondTimings(fileSale) << "\n";
            out.flush();
        }

        // --- becoming active with nothing changed --------------------------
        // The reopen cycle takes the ledger the working folder names, as a
        // window's does: the data file's folder, and the server for its run.
        if (wanted("active")) {
            // The reopen cycle reads the working folder, so it is set to the data file's folder
            // first.
            QDir::setCurrent(folder);
            // Reopens the goods list once to take a mark, then times 200 checks that the
            // connection string still names the same store and the mark is unchanged; any
            // difference throws.
            const auto activeTimes = [&](Connection& c, const QString& serverForRun) {
                Connection::setServerForRun(serverForRun);
                Dataset sales(c, Statement::table(Tables::Goods));
                const Connection::Mark read =
                    store::reopen(c, {{&sales, Statement::table(Tables::Goods)}});
                std::vector<double> t;
                for (int i = 0; i < 200; ++i)
                    t.push_back(seconds([&] {
                        if (!c.opensSameFile(c.connectionString()) || !(c.mark() == read))
                            throw store::Error(QStringLiteral("a change where there was none"));
                    }));
                return t;
            };
            out << "becoming active, nothing changed, server  "
                << millisecondTimings(activeTimes(server, ledger)) << "\n"
                << "becoming active, nothing changed, file    "
                << millisecondTimings(activeTimes(local, QString())) << "\n";
        }

        // --- 销售明细 becoming active after another till's 10 sales ---------
        // Till A's list catches up (the mark, then the changed rows only)
        // against reading the whole table again, alternately.
        if (wanted("catchup")) {
            Connection tillA, tillB;
            tillA.setConnectionString(ledger);
            tillB.setConnectionString(ledger);
            Dataset details(tillA, Statement::table(Tables::Sales));
            details.open();
            Dataset goods(tillB, Statement::table(Tables::Goods));
            Dataset sold(tillB, Statement::emptyOf(Tables::Sales));
            goods.open();
            sold.open();
            // Goods rows for till B's sales step by 53, so ten calls per batch over five rounds
            // sell rows 0, 53, … 5,247.
            int next = 0;
            const auto tenSales = [&] {
                for (int k = 0; k < 10; ++k) {
                    const qint64 id = goods.bookmarkAt(next++ * 53 % goods.rowCount());
                    goods.gotoBookmark(id);
                    const sales::SaleTexts s = benchSale(goods, QStringLiteral("李四"));
                    sales::sell(goods, id, sold, s);
                }
            };
            std::vector<double> catchUp, whole;
            // The mark till A last saw; a catch-up must find a newer one.
            Connection::Mark seen = tillA.mark();
            for (int i = 0; i < 5; ++i) {
                tenSales();
                // Times reading the new mark plus catching up; an unchanged mark or a failed
                // catch-up throws, since till B's ten sales must be visible.
                catchUp.push_back(seconds([&] {
                    const Connection::Mark now = tillA.mark();
                    if (now == seen || !details.catchUp())
                        throw store::Error(QStringLiteral("the other till's sales went unseen"));
                    seen = now;
                }));
                tenSales();
                // A further ten sales, then a full close and reopen of 表3, timed as the
                // comparison.
                whole.push_back(seconds([&] {
                    details.closeForReload();
                    details.open();
                }));
                // Taking the mark after the full reload means the next catch-up only has the next
                // ten sales to find.
                seen = tillA.mark();
            }
            out << "销售明细 active after 10 sales of another till, catch-up  "
                << millisecondTimings(catchUp) << "\n"
                << "the same by reading 表3 again                          "
                << millisecondTimings(whole) << "\n"
                << "  ratio best " << QString::number(best(catchUp) / best(whole), 'g', 2)
                << "  median " << QString::number(median(catchUp) / median(whole), 'g', 2)
                << " (target at most 0.05; catch-up at most 50 ms)\n";
        }
        PQfinish(pg);
    } catch (const store::Error& e) {
        // On failure the throw-away server is still stopped before returning 1; a given server is
        // left running.
        out << "failed: " << e.message() << "\n";
        if (given.isEmpty()) testServerScript(QStringLiteral("stop"), state.path());
        return 1;
    }
    if (given.isEmpty()) testServerScript(QStringLiteral("stop"), state.path());
    return 0;
}
