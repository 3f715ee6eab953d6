// A till for the tests of several tills on one server ledger: it sells one
// goods record, one unit at a time, through the same rule the selling panel
// calls, and tells what came of it.
//   lantong_test_till URI CODE ATTEMPTS [--stop-at sale-row|goods-row]
// It loads the goods list, prints "ready" and waits for a line on its
// standard input, "go" and a time (milliseconds since the epoch), and
// starts selling at that time, so that several tills start at once. Then it
// prints one line per outcome message with its count: "<count> <message>".
// With --stop-at it prints "stopped" at that step of its first sale and
// waits there, inside the sale's transaction, until it is killed.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "Connection.h"
#include "Dataset.h"
#include "SaleRules.h"
#include "StoreError.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && !(args.size() == 6 && args[4] == QLatin1String("--stop-at"))) {
        std::fprintf(stderr,
                     "usage: lantong_test_till URI CODE ATTEMPTS [--stop-at sale-row|goods-row]\n");
        return 2;
    }
    const QString code = args[2];
    const int attempts = args[3].toInt();
    if (args.size() == 6) {
        const sales::SaleStep at = args[5] == QLatin1String("goods-row")
                                       ? sales::SaleStep::GoodsRowWritten
                                       : sales::SaleStep::SaleRowWritten;
        sales::setSaleStepHook([at](sales::SaleStep step) {
            if (step != at) return;
            std::fputs("stopped\n", stdout);
            std::fflush(stdout);
            for (;;) ::pause();
        });
    }
    try {
        store::Connection c;
        c.setConnectionString(args[1]);
        store::Dataset goods(c, store::Statement::table(QStringLiteral("表1")));
        store::Dataset sold(c, store::Statement::emptyOf(QStringLiteral("表3")));
        goods.open();
        sold.open();
        qint64 id = -1;
        for (int r = 0; r < goods.rowCount() && id < 0; ++r)
            if (goods.textAt(r, goods.columnIndex(QStringLiteral("商品编码"))) == code)
                id = goods.bookmarkAt(r);
        if (id < 0) throw store::Error(QStringLiteral("no goods ") + code);
        goods.gotoBookmark(id);
        const sales::GoodsPanel panel = sales::goodsPanel(goods);
        sales::SaleTexts sale;
        sale.date = QDate::currentDate();
        sale.code = panel.code;
        sale.name = panel.name;
        sale.price = QStringLiteral("8");
        sale.quantity = QStringLiteral("1");
        sale.customer = QStringLiteral("till%1").arg(::getpid());

        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        const qint64 start = QString::fromStdString(go).section(u' ', 1).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < start) {
        }

        QMap<QString, int> outcomes;
        for (int i = 0; i < attempts; ++i) ++outcomes[sales::sell(goods, id, sold, sale).message];
        QTextStream out(stdout);
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            out << it.value() << ' ' << it.key() << '\n';
    } catch (const store::Error& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
