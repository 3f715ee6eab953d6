/*
 * Runs the counter's basket: finding goods by code or name, pricing lines, totals and change, and
 * storing a whole basket in one transaction. goodsAt turns a row of the goods table into a Goods
 * with its starting price, and findCode and findName feed it rows. Line amounts and totals go
 * through the sales rules, and so does each written sale row. store locks every distinct goods
 * record in key order, writes the sale rows in basket order, and turns store failures into a
 * refused Outcome, an unknown commit or a LineError naming the line.
 */
#include "BasketRules.h"

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "NumberText.h"
#include "Schema.h"
#include "Statement.h"

namespace basket {
namespace {

namespace NumberText = store::NumberText;
namespace Col = store::Columns;
using store::Dataset;
using store::Statement;

long double storedOrZero(const Dataset& ds, int row, const QString& column) {
    // A null or non-numeric stored figure reads as 0, so an empty 库存数量 counts as no stock.
    const auto v = NumberText::read(ds.textAt(row, ds.columnIndex(column)));
    return v ? *v : 0;
}

Goods goodsAt(const Dataset& ds, int row) {
    const auto text = [&](const QString& column) { return ds.textAt(row, ds.columnIndex(column)); };
    Goods g;
    g.key = ds.bookmarkAt(row);
    g.code = text(Col::Code);
    g.name = text(Col::Name);
    g.model = text(Col::Model);
    g.size = text(Col::Size);
    g.unit = text(Col::Unit);
    g.stock = storedOrZero(ds, row, Col::Stock);
    g.sold = storedOrZero(ds, row, Col::SaleQuantity);
    // A record is added with its sales figures 0: never sold, its price is
    // what it came in at.
    const auto salePrice = NumberText::read(text(Col::SalePrice));
    const QString purchasePrice = text(Col::PurchasePrice);
    // The sale price is used only when it is a number above 0; otherwise the purchase price, and
    // "0" when neither reads as a number.
    g.price = salePrice && *salePrice > 0 ? NumberText::general(*salePrice)
              : NumberText::read(purchasePrice)
                  ? NumberText::general(*NumberText::read(purchasePrice))
                  : QStringLiteral("0");
    return g;
}

}  // namespace

QString notFound(const QString& code) {
    return QStringLiteral("没有商品编码为“%1”的商品。").arg(code);
}

Found findCode(store::Connection& connection, const QString& code, Direction direction,
               const QHash<qint64, long double>& taken) {
    Dataset ds(connection, Statement::equalTo(store::Tables::Goods, Col::Code, code));
    ds.open();
    Found found;
    for (int row = 0; row < ds.rowCount(); ++row) {
        const Goods g = goodsAt(ds, row);
        const long double left =
            (direction == Direction::Sale ? g.stock : g.sold) - taken.value(g.key);
        // One more unit must fit.
        if (left >= 1) {
            found.goods = g;
            return found;
        }
        // The first row read is kept as a fallback for when no row has a unit to spare.
        if (!found.goods) found.goods = g;
    }
    // usedUp is true only when rows exist and none had a unit left; with no rows both fields stay
    // empty.
    found.usedUp = bool(found.goods);
    return found;
}

QList<Goods> findName(store::Connection& connection, const QString& fragment, int limit) {
    Dataset ds(connection,
               Statement::someContaining(store::Tables::Goods, Col::Name, fragment, limit));
    ds.open();
    QList<Goods> out;
    for (int row = 0; row < ds.rowCount(); ++row) out << goodsAt(ds, row);
    return out;
}

void prepareLookup(store::Connection& connection) {
    connection.open();
    // A server ledger is made with the index; its till login may not make one.
    if (connection.onServer() || connection.isReadOnly()) return;
    try {
        connection.exec(Statement::goodsCodeIndexSql());
    } catch (const store::Error&) {
        // Without it a code is found by reading the table: slower, not wrong.
    }
}

Line lineOf(const Goods& goods) {
    Line l;
    l.goodsKey = goods.key;
    l.code = goods.code;
    l.name = goods.name;
    l.model = goods.model;
    l.size = goods.size;
    l.unit = goods.unit;
    l.price = goods.price;
    l.quantity = QStringLiteral("1");
    return l;
}

std::optional<QString> lineAmount(const Line& line) {
    if (!NumberText::read(line.price) || !NumberText::read(line.quantity)) return std::nullopt;
    return sales::saleAmount(line.price, line.quantity);
}

QString total(const QList<Line>& lines) {
    QStringList amounts;
    for (const Line& l : lines)
        if (auto a = lineAmount(l)) amounts << *a;
    // Lines whose amount is not a number are left out of the total rather than failing it.
    return sales::settledTotal(amounts);
}

std::optional<QString> change(const QString& received, const QString& total) {
    const auto r = NumberText::read(received);
    const auto t = NumberText::read(total);
    if (!r || !t || *r < *t) return std::nullopt;
    // Change is settled the same way as a total, as the sum of the received amount and the negated
    // total.
    return sales::settledTotal({received, NumberText::general(-*t)});
}

QString onLine(int line, const Line& l, const QString& refusal) {
    return QStringLiteral("第%1行（%2 %3）：%4").arg(line + 1).arg(l.code, l.name, refusal);
}

Outcome store(store::Connection& connection, const QList<Line>& lines, Direction direction,
              const Customer& customer, const QDate& date, const QTime& confirmedAt) {
    if (lines.isEmpty()) return {false, kEmpty};
    // Outlive the transaction: a rollback puts their snapshots back.
    std::map<qint64, std::unique_ptr<Dataset>> goods;
    Dataset sold(connection, Statement::emptyOf(store::Tables::Sales));

    // Line indices are ordered by goods key; stable_sort keeps basket order among lines of the
    // same goods.
    std::vector<int> byKey(std::size_t(lines.size()));
    std::iota(byKey.begin(), byKey.end(), 0);
    std::stable_sort(byKey.begin(), byKey.end(),
                     [&](int a, int b) { return lines[a].goodsKey < lines[b].goodsKey; });

    int at = -1;  // the line being worked on
    try {
        store::Connection::Transaction transaction(connection);
        for (int i : byKey) {
            at = i;
            auto& row = goods[lines[i].goodsKey];
            // A later line with the same goods reuses the dataset already locked, so each record
            // is read and locked once.
            if (row) continue;
            row = std::make_unique<Dataset>(
                connection, Statement::lockedRow(store::Tables::Goods, lines[i].goodsKey));
            row->open();
            // The refusal returns before commit(), so nothing of the basket is committed.
            if (row->rowCount() == 0) return {false, onLine(i, lines[i], kGoodsGone), i};
        }
        at = 0;
        sold.open();
        for (at = 0; at < lines.size(); ++at) {
            const Line& l = lines[at];
            sales::SaleTexts sale;
            sale.date = date;
            sale.code = l.code;
            sale.name = l.name;
            sale.model = l.model;
            sale.size = l.size;
            sale.unit = l.unit;
            sale.price = l.price;
            sale.quantity = l.quantity;
            sale.customer = customer.name;
            sale.phone = customer.phone;
            sale.address = customer.address;
            const bool last = at == lines.size() - 1;
            if (const auto refusal =
                    sales::sellInTransaction(*goods[l.goodsKey], l.goodsKey, sold, sale,
                                             confirmedAt, direction, last ? &transaction : nullptr))
                return {false, onLine(at, l, *refusal), at};
        }
        // A failure inside commit() is then charged to the last line.
        at = int(lines.size()) - 1;
        transaction.commit();
    } catch (const LineError&) {
        // A LineError is passed on as it is; without this catch it would match the store::Error
        // handler below and be wrapped a second time.
        throw;
    } catch (const store::Error& e) {
        // The commit went out and its answer never came; the store has
        // asked the server since what became of it.
        if (e.kind() == store::FailureKind::CommitStored)
            return {true, direction == Direction::Sale ? kSold : kReturned};
        if (e.kind() == store::FailureKind::CommitUnknown) return {false, kBasketUnknown, -1, true};
        const int line = std::clamp(at, 0, int(lines.size()) - 1);
        throw LineError(e, line, lines[line]);
    }
    return {true, direction == Direction::Sale ? kSold : kReturned};
}

}  // namespace basket
