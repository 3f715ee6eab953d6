#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <array>
#include <functional>
#include <optional>

#include "Connection.h"
#include "Dataset.h"

// What selling goods and correcting a sale write. The sales windows gather
// the panel texts, call these and show the message the outcome names.
namespace sales {

inline const QString kNoGoods = QStringLiteral("当前销售商品信息为空!");
inline const QString kStockShort = QStringLiteral("库存数量不足，请重新输入！");
inline const QString kSold = QStringLiteral("销售商品成功！");
// The connection went while the sale was being committed, and whether the
// server stored it could not be learnt afterwards.
inline const QString kSaleUnknown =
    QStringLiteral("无法确认这笔销售是否已保存，请在销售明细中核对");
inline const QString kNothingToCorrect = QStringLiteral("当前修改销售信息为空！");
// The details window has always said 进货 here.
inline const QString kCorrected = QStringLiteral("修改进货信息成功！");
inline const QString kOverReturn = QStringLiteral("退货数量超过该商品已售出的数量，不能退货！");
// 备注 of a return's sale row.
inline const QString kReturnRemark = QStringLiteral("退货");

struct Outcome {
    bool stored = false;
    QString message;  // shown in a plain "提示" box either way
    // Another till changed the record first (the list shows it as stored
    // now) or deleted it; nothing was written.
    bool stale = false;
    // The connection went while the sale was committed: its outcome was
    // learnt afterwards (or could not be), and the lists no longer show
    // what the server holds; they must be read again. Never a cue to retry.
    bool reread = false;
};

// The selling panel's goods group, from the goods record that is current:
// Edit1..Edit5 as stored, Edit6 and Edit7 rounded to two decimals.
struct GoodsPanel {
    QString code, name, model, size, unit;  // 商品编码 .. 单位
    QString price;                          // 进货单价
    QString stock;                          // 库存数量
};
GoodsPanel goodsPanel(const store::Dataset& goods);

// Key release in 销售数量: true when the quantity is above the stock shown
// (equal passes). Throws on a text that is not a number.
bool exceedsStock(const QString& quantity, const QString& stockShown);

// Key release in 销售数量: true when the quantity is above the stock stored
// in the goods record the panel was filled from, the figure "确定" checks
// too (the panel shows it rounded: 6.996 shows as 7). Throws on a text that
// is not a number.
bool exceedsStoredStock(const store::Dataset& goods, store::Dataset::Bookmark goodsRecord,
                        const QString& quantity);

// 销售金额 of the panel: price × quantity in the general form.
QString saleAmount(const QString& price, const QString& quantity);

// 销售日期 as stored: the chosen date at the time of day the sale is confirmed.
QString saleDate(const QDate& chosen, const QTime& confirmedAt);

// The selling panel's texts at "确定".
struct SaleTexts {
    QDate date;                             // DateTimePicker1
    QString code, name, model, size, unit;  // Edit1..Edit5
    QString price;                          // Edit8 销售单价
    QString quantity;                       // Edit9 销售数量
    QString customer;                       // ComboBox1 客户姓名
    QString phone, address, remark;         // Edit11..Edit13
};

// Confirms a sale of the goods record the panel was filled from: appends the
// sale record to 表3 (through `sales`, reopened without rows of 表3 so that
// it ends up holding just the new sale) and adds the sale to the goods
// record's sales and stock totals. Price and quantity must be numbers and
// the stored stock must cover the quantity; both writes happen in one
// transaction, so either both are stored or neither. `goods` and `sales` must share one connection.
// The goods list's current row is left where it was.
Outcome sell(store::Dataset& goods, store::Dataset::Bookmark goodsRecord, store::Dataset& sales,
             const SaleTexts& sale, const QTime& confirmedAt = QTime::currentTime());

// A sale, or a return of goods sold: a sale row with 销售数量 and 销售金额
// negated and 备注 "退货", and the goods record's sales totals taken back
// and its stock put back at its purchase price (销售单价 left as it was).
enum class Direction { Sale, Return };

// One sale (or return) of a basket, written inside the transaction the
// caller holds on the goods' connection, with the same checks, figures and
// rounding as sell(): the goods record by its key in `goods` (which must
// hold it), the sale row appended to `sales` (open, without rows of 表3).
// A return larger than what the record has sold is refused. The refusal,
// with nothing of this line written; nothing when written. `lastOf`, for
// the transaction's last line, lets the commit travel with its last write.
std::optional<QString> sellInTransaction(store::Dataset& goods,
                                         store::Dataset::Bookmark goodsRecord,
                                         store::Dataset& sales, const SaleTexts& sale,
                                         const QTime& confirmedAt, Direction direction,
                                         store::Connection::Transaction* lastOf = nullptr);

// The sum of amounts in the general form, with what binary conversion
// leaves below the fifteenth digit rounded away, as the goods totals are.
QString settledTotal(const QStringList& amounts);

// Where a sale stands between its writes, for tests that stop a till there.
enum class SaleStep { SaleRowWritten, GoodsRowWritten };
// Called at each step of every sale of the process, inside its transaction
// (an empty function, the default, does nothing).
void setSaleStepHook(std::function<void(SaleStep)> hook);

// The correction panel's customer fields Edit8..Edit11.
enum CustomerField { Customer, Phone, Address, Remark, CustomerFieldCount };
using CustomerTexts = std::array<QString, CustomerFieldCount>;
using CustomerFlags = std::array<bool, CustomerFieldCount>;

// Saves a correction of the sale record the panel was filled from: the
// flagged customer fields, and 销售金额 recomputed from the stored unit
// price and quantity. The record is written by its key also when the list
// no longer shows it; only a record gone from 表3 is refused. The goods
// records are never touched.
Outcome correct(store::Dataset& sales, store::Dataset::Bookmark saleRecord,
                const CustomerTexts& texts, const CustomerFlags& changed);

}  // namespace sales
