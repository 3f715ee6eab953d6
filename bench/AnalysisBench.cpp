// 经营分析 on a shop-sized ledger (100,000 goods, 1,000,000 sales over three
// years): opening the window for 本年 and switching the period, against one
// typed read of the columns it needs, and the memory it keeps against the
// raw text of those columns. Run by hand:
//   QT_QPA_PLATFORM=offscreen build/bin/lantong_analysis_bench [FOLDER]
#include <malloc.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTextStream>

#include "AnalysisWindow.h"
#include "BenchCommon.h"
#include "NumberText.h"
#include "Reopen.h"
#include "RowStream.h"
#include "SalesLedger.h"

namespace {

using namespace bench;
namespace Col = store::Columns;

const QDate kFirstDay(2024, 1, 1);
const QDate kToday(2026, 12, 31);  // the benchmark's today: 本年 holds a third of the sales

// Goods and customers with Chinese names, sales spread evenly over the three
// years, every sale in the form the program stores.
void build(const QString& path, int goodsRows, int salesRows, QTextStream& out) {
    QFile::remove(path);
    Connection::createFile(path);
    Connection c;
    c.setConnectionString(Connection::connectionStringFor(path));
    c.open();
    for (const store::TableDef& t : store::schema()) c.exec(store::createTableSql(t));
    QRandomGenerator gen(20261213);
    const QStringList kinds{"铅笔",   "橡皮", "钢笔", "笔记本", "文件夹", "胶水", "尺子", "剪刀",
                            "订书机", "墨水", "台灯", "水杯",   "毛巾",   "雨伞", "电池", "插座"};
    const QStringList brands{"晨光", "得力", "真彩", "齐心", "英雄", "白雪", "广博", "国誉"};
    const QStringList family{"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
    const QStringList given{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
    struct Goods {
        QString code, name;
        double price;
    };
    std::vector<Goods> goods;
    const auto insertSql = [](const QString& table, const QStringList& columns) {
        return Statement::insertSql(table, columns);
    };
    c.exec(QStringLiteral("BEGIN"));
    {
        sqlite3_stmt* st = nullptr;
        const QString sql = insertSql(Tables::Goods, {Col::Code, Col::Name, Col::PurchasePrice,
                                                      Col::Stock, Col::SaleQuantity, Col::Profit});
        check(sqlite3_prepare16_v2(c.handle(), sql.utf16(), -1, &st, nullptr), c.handle(), "prep");
        for (int i = 0; i < goodsRows; ++i) {
            Goods g{QStringLiteral("SP%1").arg(i, 6, 10, QLatin1Char('0')),
                    brands[gen.bounded(int(brands.size()))] +
                        kinds[gen.bounded(int(kinds.size()))] +
                        QString::number(gen.bounded(1, 100)),
                    gen.bounded(50, 50000) / 100.0};
            bindText(st, 1, g.code);
            bindText(st, 2, g.name);
            sqlite3_bind_double(st, 3, g.price);
            sqlite3_bind_double(st, 4, gen.bounded(0, 200));
            sqlite3_bind_double(st, 5, gen.bounded(0, 100));
            sqlite3_bind_double(st, 6, gen.bounded(-1000, 50000) / 100.0);
            check(sqlite3_step(st), c.handle(), "goods");
            sqlite3_reset(st);
            goods.push_back(std::move(g));
        }
        sqlite3_finalize(st);
    }
    std::vector<QString> customers;
    for (int i = 0; i < 10000; ++i)
        customers.push_back(family[gen.bounded(int(family.size()))] +
                            given[gen.bounded(int(given.size()))] +
                            given[gen.bounded(int(given.size()))] + QString::number(i % 97));
    {
        sqlite3_stmt* st = nullptr;
        const QString sql =
            insertSql(Tables::Sales, {Col::SaleDate, Col::Code, Col::Name, Col::SalePrice,
                                      Col::SaleQuantity, Col::SaleAmount, Col::Customer});
        check(sqlite3_prepare16_v2(c.handle(), sql.utf16(), -1, &st, nullptr), c.handle(), "prep");
        const qint64 days = kFirstDay.daysTo(kToday) + 1;
        for (int i = 0; i < salesRows; ++i) {
            const Goods& g = goods[std::size_t(gen.bounded(int(goods.size())))];
            const QDate day = kFirstDay.addDays(qint64(i) * days / salesRows);
            const int quantity = gen.bounded(1, 20);
            const double price = std::round(g.price * 130) / 100;
            bindText(st, 1, store::dateTimeText(QDateTime(day, QTime(15, 18, 15))));
            bindText(st, 2, g.code);
            bindText(st, 3, g.name);
            sqlite3_bind_double(st, 4, price);
            sqlite3_bind_double(st, 5, quantity);
            sqlite3_bind_double(st, 6,
                                double(store::NumberText::toNumber(store::NumberText::product(
                                    QString::number(price), QString::number(quantity)))));
            bindText(st, 7, customers[std::size_t(gen.bounded(int(customers.size())))]);
            check(sqlite3_step(st), c.handle(), "sale");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    c.exec(QStringLiteral("COMMIT"));
    out << "built " << goodsRows << " goods and " << salesRows << " sales in " << path << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString folder =
        app.arguments().value(1, QDir::tempPath() + QStringLiteral("/lantong-analysis-bench"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/data.mdb");
    if (!QFile::exists(path)) build(path, 100000, 1000000, out);
    out.flush();
    QDir::setCurrent(folder);
    const int runs = qEnvironmentVariableIntValue("LANTONG_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("LANTONG_BENCH_RUNS")
                         : 5;

    // LANTONG_BENCH_PROFILE=1: the reading and grouping alone, again and
    // again, for perf record; with the processor time it took beside the
    // one-thread read's, a measure of work that a loaded machine leaves be.
    if (qEnvironmentVariableIntValue("LANTONG_BENCH_PROFILE") > 0) {
        const auto cpuSeconds = [] {
            timespec t{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
        };
        Connection c;
        c.setConnectionString(Connection::connectionStringFor(path));
        c.open();
        PlainLoop loop(path);
        const Statement columns = Statement::columnsOf(
            Tables::Sales, {Col::SaleDate, Col::Code, Col::Name, Col::Customer, Col::SaleAmount});
        std::vector<double> rules, rulesCpu, plain, plainCpu;
        for (int r = 0; r < runs; ++r) {
            double cpu = cpuSeconds();
            plain.push_back(seconds([&] { loop.run(columns); }));
            plainCpu.push_back(cpuSeconds() - cpu);
            cpu = cpuSeconds();
            rules.push_back(seconds([&] { books::SalesLedger::read(c); }));
            rulesCpu.push_back(cpuSeconds() - cpu);
        }
        out << "one-thread read: " << timings(plain) << "; processor " << timings(plainCpu) << "\n";
        out << "read and group (rules only): " << timings(rules) << "; processor "
            << timings(rulesCpu) << "\n";
        return 0;
    }

    // The baseline: the same columns read once, by their types.
    const Statement columns = Statement::columnsOf(
        Tables::Sales, {Col::SaleDate, Col::Code, Col::Name, Col::Customer, Col::SaleAmount});
    const Statement ruleColumns = Statement::columnsOf(
        Tables::Sales,
        {Col::SaleDate, Col::Code, Col::Name, Col::Customer, Col::SaleQuantity, Col::SaleAmount});
    std::vector<double> plain, split, store, streamed, rules, opening, switching;
    double rawBytes = 0;
    double addedMiB = 0, ledgerMiB = 0;
    QDate today = kToday;
    books::DayRange saleDays;
    qint64 yearSales = 0, allSales = 0;
    // Each run measures the baseline and the program one after the other,
    // so that the load of the machine falls on both alike.
    for (int r = 0; r < runs; ++r) {
        {
            PlainLoop loop(path);
            plain.push_back(seconds([&] { loop.run(columns); }));
        }
        // The program reads and groups on two cores: the same read split
        // in two halves on two threads, shown beside it.
        {
            PlainLoop loop(path), second(path);
            split.push_back(seconds([&] { loop.runSplit(columns, second); }));
        }
        {
            Connection c;
            c.setConnectionString(Connection::connectionStringFor(path));
            c.open();
            Dataset ds(c, columns);
            store.push_back(seconds([&] { ds.open(); }));
            if (r == 0)
                for (int row = 0; row < ds.rowCount(); ++row)
                    for (int col = 0; col < ds.columnCount(); ++col)
                        rawBytes += double(ds.textAt(row, col).toUtf8().size());
        }
        // The store's stream of the six columns the rules read, nothing kept:
        // what the reading costs before any grouping.
        {
            Connection c;
            c.setConnectionString(Connection::connectionStringFor(path));
            c.open();
            std::size_t sink = 0;
            streamed.push_back(seconds([&] {
                store::forEachRow(c, ruleColumns, [&](const store::StreamRow& row) {
                    sink += row.text(0).size() + row.text(3).size() +
                            std::size_t(row.number(5).value_or(0));
                });
            }));
            if (sink == 1) out << "";
        }
        malloc_trim(0);
        // The rules alone: the reading and grouping, without the window.
        {
            Connection c;
            c.setConnectionString(Connection::connectionStringFor(path));
            c.open();
            rules.push_back(seconds([&] {
                const books::SalesLedger ledger = books::SalesLedger::read(c);
                // A ledger made elsewhere may end before the benchmark's
                // today: its last sale day is today then, so that 本年 holds sales.
                const QDate last = ledger.saleDays().to;
                today = last.isValid() && last < kToday ? last : kToday;
            }));
        }
        // The window: made, read, shown for 本年; then every period in turn.
        malloc_trim(0);
        const double before = residentMiB();
        auto window = std::make_unique<analysis::AnalysisWindow>();
        window->setToday(today);
        opening.push_back(seconds([&] {
            window->refresh(true);
            window->setPeriod(books::PeriodKind::Year);
        }));
        malloc_trim(0);
        addedMiB = residentMiB() - before;
        ledgerMiB = double(window->ledger().bytes()) / (1 << 20);
        saleDays = window->ledger().saleDays();
        yearSales = window->ledger().figures({QDate(today.year(), 1, 1), today}).sums.sales;
        allSales = window->ledger().saleCount();
        for (books::PeriodKind kind :
             {books::PeriodKind::Today, books::PeriodKind::Week, books::PeriodKind::Month,
              books::PeriodKind::All, books::PeriodKind::Year})
            switching.push_back(seconds([&] { window->setPeriod(kind); }));
    }
    // The baseline is one thread's read, as the shop's computer may have one
    // core; the split read only shows what a second core gives a read.
    const double baseline = best(plain);
    const double rawMiB = rawBytes / (1 << 20);
    out << "runs: " << runs << ", baseline and program alternating; today "
        << today.toString(Qt::ISODate) << "; sales dated " << saleDays.from.toString(Qt::ISODate)
        << " to " << saleDays.to.toString(Qt::ISODate) << ", 本年 holds " << yearSales << " of "
        << allSales << "\n";
    out << "sales read (bare engine, typed, 5 columns, one thread; the baseline): "
        << timings(plain) << "\n";
    out << "sales read (bare engine, typed, 5 columns, two threads each half; not the baseline): "
        << timings(split) << "  ratio " << QString::number(best(split) / baseline, 'f', 2) << "\n";
    out << "sales read (store dataset, 5 columns, two threads): " << timings(store) << "\n";
    out << "store stream (6 columns, nothing kept):     " << timings(streamed) << "  ratio "
        << QString::number(best(streamed) / baseline, 'f', 2) << "\n";
    out << "read and group (rules only):                " << timings(rules) << "  ratio "
        << QString::number(best(rules) / baseline, 'f', 2) << "\n";
    out << "open 经营分析 for 本年 (two threads):         " << timings(opening) << "  ratio "
        << QString::number(best(opening) / baseline, 'f', 2) << " (median "
        << QString::number(median(opening) / median(plain), 'f', 2) << ") x the one-thread read\n";
    out << "switch the period (worst of 5 kinds):       "
        << QString::number(*std::max_element(switching.begin(), switching.end()) * 1000, 'f', 1)
        << " ms  (" << millisecondTimings(switching) << ")\n";
    out << "raw text of the 5 columns: " << QString::number(rawMiB, 'f', 1)
        << " MiB; resident memory added by the window: " << QString::number(addedMiB, 'f', 1)
        << " MiB (ratio " << QString::number(addedMiB / rawMiB, 'f', 2)
        << "); held by its ledger: " << QString::number(ledgerMiB, 'f', 1) << " MiB (ratio "
        << QString::number(ledgerMiB / rawMiB, 'f', 2) << ")\n";
    return 0;
}
