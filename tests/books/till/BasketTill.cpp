// A counter till for the tests of several tills selling baskets on one
// server ledger: it sells BASKETS baskets through the counter's rule, each
// of 2 to 4 lines of the goods CODES (comma-separated) in an order of its
// own, one or two units a line, and tells what came of each.
//   lantong_test_basket_till URI CODES BASKETS SEED
// It finds the goods, prints "ready" and waits for "go <ms since epoch>" on
// its standard input, so that several tills start at once. Each basket
// carries the customer name "<NAME>-<n>" (NAME: the till's pid); at the end
// it prints one line per basket: "<n> <lines> <message>".
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "BasketRules.h"
#include "Connection.h"
#include "StoreError.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: lantong_test_basket_till URI CODES BASKETS SEED\n");
        return 2;
    }
    const QStringList codes = args[2].split(u',');
    const int baskets = args[3].toInt();
    QRandomGenerator random(args[4].toUInt());
    QTextStream out(stdout);
    try {
        store::Connection c;
        c.setConnectionString(args[1]);
        QList<basket::Goods> goods;
        for (const QString& code : codes) {
            const basket::Found f = basket::findCode(c, code, basket::Direction::Sale);
            if (!f.goods) throw store::Error(basket::notFound(code));
            goods << *f.goods;
        }
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        const qint64 start = QString::fromStdString(go).section(u' ', 1).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < start) {
        }

        const QString name = QString::number(::getpid());
        for (int n = 0; n < baskets; ++n) {
            QList<basket::Goods> picked = goods;
            std::shuffle(picked.begin(), picked.end(), random);
            QList<basket::Line> lines;
            const int count = 2 + int(random.bounded(3));
            for (int i = 0; i < count && i < picked.size(); ++i) {
                basket::Line l = basket::lineOf(picked[i]);
                l.price = QStringLiteral("8");
                l.quantity = QString::number(1 + random.bounded(2));
                lines << l;
            }
            basket::Customer customer{QStringLiteral("%1-%2").arg(name).arg(n), {}, {}};
            QString message;
            try {
                message =
                    basket::store(c, lines, basket::Direction::Sale, customer, QDate::currentDate())
                        .message;
            } catch (const store::Error& e) {
                message = e.message().section(u'\n', 0, 0);
            }
            out << n << ' ' << lines.size() << ' ' << message << '\n';
        }
    } catch (const store::Error& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
