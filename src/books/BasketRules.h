#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

#include "SaleRules.h"
#include "StoreError.h"

namespace store {
class Connection;
}  // namespace store

// The counter's basket: goods found by a scanned code, sold (or taken back)
// all together. Each line is exactly a sale of the selling panel; the whole
// basket is one transaction.
namespace basket {

using sales::Direction;

inline const QString kEmpty = QStringLiteral("收银台上还没有商品，请先扫描商品编码。");
inline const QString kSold = QStringLiteral("收款成功！");
inline const QString kReturned = QStringLiteral("退货成功！");
inline const QString kShortReceived = QStringLiteral("实收金额不足，请重新输入！");
inline const QString kGoodsGone = QStringLiteral("该商品已被删除。");

// "没有商品编码为“X”的商品".
QString notFound(const QString& code);

// A goods record as the counter sells it.
struct Goods {
    qint64 key = -1;
    QString code, name, model, size, unit;
    // The price a new line starts at: the record's latest 销售单价, or its
    // 进货单价 when it was never sold.
    QString price;
    long double stock = 0;  // 库存数量 as stored (a null counts 0)
    long double sold = 0;   // 销售数量 as stored
};

// What a scanned code stands for.
struct Found {
    std::optional<Goods> goods;  // nothing: no record has that code
    // Every record of the code is used up: no stock left beyond what the
    // basket holds (for a return: nothing sold beyond what it takes back).
    // `goods` is then the oldest record of the code.
    bool usedUp = false;
};

// The goods record of 商品编码 `code` (exactly), read by the code's index:
// of several records the oldest that still has stock beyond the quantity
// `taken` of it already in the basket (by goods key); for a return, the
// oldest that has sold more than the basket takes back. Throws store::Error.
Found findCode(store::Connection& connection, const QString& code, Direction direction,
               const QHash<qint64, long double>& taken = {});

// At most `limit` goods records whose 商品名称 contains `fragment`, in
// key order. Throws store::Error.
QList<Goods> findName(store::Connection& connection, const QString& fragment, int limit = 10);

// Makes the index of 商品编码 in a data file that lacks it (a file made by an
// older copy of the program); nothing where it cannot (a read-only file, a
// server login without the right: a server ledger is made with it).
void prepareLookup(store::Connection& connection);

// A line of the basket: a goods record, its price and quantity as typed.
struct Line {
    qint64 goodsKey = -1;
    QString code, name, model, size, unit;
    QString price;
    QString quantity;
};
Line lineOf(const Goods& goods);

// The line's 销售金额 as the selling panel computes it (price × quantity);
// nothing when either is not a number.
std::optional<QString> lineAmount(const Line& line);
// The basket's total of the line amounts that are numbers.
QString total(const QList<Line>& lines);
// The change for `received` against `total`; nothing when `received` is no
// number or less than the total.
std::optional<QString> change(const QString& received, const QString& total);

struct Customer {
    QString name, phone, address;
};

struct Outcome {
    bool stored = false;
    QString message;  // shown either way
    int line = -1;    // the basket's line (0-based) that was refused
    // The commit's answer was lost and what became of it could not be
    // learnt: the basket may be stored, and must not simply be tried again.
    bool unknown = false;
};

inline const QString kBasketUnknown =
    QStringLiteral("与数据库服务器的连接在提交时中断，无法确认这一单是否已保存，"
                   "请在销售明细中核对后再决定是否重新收款。");

// "第4行（P4 钢笔）：" and the refusal.
QString onLine(int line, const Line& l, const QString& refusal);

// A failure of the store on one line: nothing of the basket was stored;
// the message names the line, then the store's own words.
class LineError : public store::Error {
public:
    LineError(const store::Error& cause, int line, const Line& l)
        : store::Error(onLine(line, l, cause.message()), cause.kind(), cause.systemError()),
          m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};

// Stores the basket in one transaction: per line one 表3 row and its goods
// record updated as sales::sell() does (same checks and figures), a return
// as sales::Direction::Return describes; all lines or none. The goods
// records are read and locked first, in key order, so that on a server two
// tills lock them in the same order and never wait on each other in a
// circle; then the lines are written in basket order. A refusal (stock, a
// number, a record gone) names its line; a failure of the store throws
// LineError.
Outcome store(store::Connection& connection, const QList<Line>& lines, Direction direction,
              const Customer& customer, const QDate& date,
              const QTime& confirmedAt = QTime::currentTime());

}  // namespace basket
