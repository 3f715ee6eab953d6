// Two tills selling at once on one server ledger against one till making
// the same sales, on the shop-sized ledger (100,000 goods, 1,000,000 sales)
// over loopback. Each till is a process of its own (this program run with
// --till), selling through the same rule the selling panel calls, each on
// goods of its own, so that only the server's sharing is measured.
//   lantong_tills_bench [FOLDER]   (FOLDER holds lantong_bench's data.mdb)
// A throw-away PostgreSQL server is started with the tests' script.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <iostream>
#include <memory>
#include <string>

#include "BenchCommon.h"
#include "BenchSale.h"
#include "SaleRules.h"
#include "ServerLedger.h"
#include "TestServerScript.h"

using namespace bench;

namespace {

const int kSales = 1000;

// One till: loads the goods list, says "ready", waits for "go START", then
// at START (ms since the epoch) sells one sale on each of `count` goods
// records from row `first` on, every `step`-th, and prints the time it
// finished (ms since the epoch).
int till(const QString& uri, int first, int count, int step) {
    Connection c;
    c.setConnectionString(uri);
    Dataset goods(c, Statement::table(Tables::Goods));
    Dataset sold(c, Statement::emptyOf(Tables::Sales));
    goods.open();
    sold.open();
    std::cout << "ready" << std::endl;
    std::string go;
    std::getline(std::cin, go);
    const qint64 start = QString::fromStdString(go).section(u' ', 1).toLongLong();
    while (QDateTime::currentMSecsSinceEpoch() < start) {
    }
    for (int i = 0; i < count; ++i) {
        const qint64 id = goods.bookmarkAt((first + i * step) % goods.rowCount());
        goods.gotoBookmark(id);
        const sales::SaleTexts s = benchSale(goods, QStringLiteral("张三"));
        if (!sales::sell(goods, id, sold, s).stored) return 1;
    }
    std::cout << QDateTime::currentMSecsSinceEpoch() << std::endl;
    return 0;
}

// Runs the tills given as (first, count, step) at once; the seconds from
// their common start until the last one finished.
double tills(const QString& uri, const std::vector<std::array<int, 3>>& which) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const auto& [first, count, step] : which) {
        auto& p = processes.emplace_back(std::make_unique<QProcess>());
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--till"), uri, QString::number(first), QString::number(count),
                  QString::number(step)});
    }
    for (auto& p : processes) {
        while (!p->canReadLine() && p->waitForReadyRead(-1)) {
        }
        if (p->readLine().trimmed() != "ready") throw store::Error(QStringLiteral("no till"));
    }
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 300;
    for (auto& p : processes) {
        p->write("go " + QByteArray::number(start) + '\n');
        p->waitForBytesWritten();
    }
    qint64 end = start;
    for (auto& p : processes) {
        if (!p->waitForFinished(-1) || p->exitCode() != 0)
            throw store::Error(QStringLiteral("a till failed: ") +
                               QString::fromUtf8(p->readAllStandardError()));
        end = std::max(end, p->readAllStandardOutput().trimmed().toLongLong());
    }
    return double(end - start) / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("--till")) try {
            return till(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt());
        } catch (const store::Error& e) {
            std::cerr << e.message().toStdString() << std::endl;
            return 1;
        }
    QTextStream out(stdout);
    const QString folder = args.value(1, QDir::currentPath() + QStringLiteral("/bench-data"));
    QDir().mkpath(folder);
    if (!ensureDatabase(folder, out, DatabaseSize{})) return 1;
    QTemporaryDir state;
    try {
        testServerScript(QStringLiteral("start"), state.path());
        QFile uriFile(state.path() + QStringLiteral("/uri"));
        uriFile.open(QIODevice::ReadOnly);
        const QString uri = QString::fromUtf8(uriFile.readAll()).trimmed();
        {
            Connection c;
            c.setConnectionString(uri);
            store::ServerLedger::create(c);
        }
        out << "importing the shop-sized ledger ...\n";
        out.flush();
        store::ServerLedger::import(folder + QStringLiteral("/data.mdb"), uri);

        // Alternated, so that the machine's other load falls on both alike.
        // Till A sells on the even rows, till B on the odd ones; one till
        // makes the same 2,000 sales alone.
        std::vector<double> one, two;
        for (int run = 0; run < 3; ++run) {
            const int base = run * 4 * kSales;
            one.push_back(tills(uri, {{base, 2 * kSales, 1}}));
            two.push_back(
                tills(uri, {{base + 2 * kSales, kSales, 2}, {base + 2 * kSales + 1, kSales, 2}}));
        }
        const auto rate = [](double s) { return QString::number(2 * kSales / s, 'f', 0); };
        out << "2,000 sales from one till          " << timings(one) << "  (" << rate(best(one))
            << " sales/s)\n"
            << "1,000 sales from each of two tills " << timings(two) << "  (" << rate(best(two))
            << " sales/s)\n"
            << "  throughput ratio two/one, best " << QString::number(best(one) / best(two), 'f', 2)
            << ", median " << QString::number(median(one) / median(two), 'f', 2)
            << " (target >= 0.80)\n";
    } catch (const store::Error& e) {
        out << "failed: " << e.message() << "\n";
        testServerScript(QStringLiteral("stop"), state.path());
        return 1;
    }
    testServerScript(QStringLiteral("stop"), state.path());
    return 0;
}
