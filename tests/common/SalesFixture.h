#pragma once

#include <QVariant>

#include "TempStore.h"

// A small ledger with known answers for the analysis: sales across a year
// and a month boundary, one code under two names, every date form the
// program and a system may write, damaged and null dates, null amounts and
// quantities, an empty customer name; goods at, below and above the stock
// threshold, sold and never sold.
//
// Dated sales (销售金额 / 销售数量):
//   2025-12-31 A001 铅笔 张三 3.5/2       2026-01-01 A001 铅笔 李四 1.75/1
//   2026-01-31 A001 钢笔 张三 12/1        2026-02-01 B002 橡皮 (none) 2.5/5
//   2026-02-01 B002 橡皮 李四 null/1      2026-02-28 A001 铅笔 王五 0.1/null
// Undated: "2026/2/30 15:18:15" 100/1, "昨天" 50/1, null 7/1.
namespace salesfixture {

inline void addSale(TempStore& s, const QVariant& date, const QString& code, const QString& name,
                    const QString& customer, const QVariant& quantity, const QVariant& amount) {
    s.insert(QStringLiteral("表3"), {{QStringLiteral("销售日期"), date},
                                     {QStringLiteral("商品编码"), code},
                                     {QStringLiteral("商品名称"), name},
                                     {QStringLiteral("客户姓名"), customer},
                                     {QStringLiteral("销售数量"), quantity},
                                     {QStringLiteral("销售金额"), amount}});
}

struct GoodsKeys {
    qint64 pencil, pen, eraser, ruler, glue, notebook;
};

inline GoodsKeys fill(TempStore& s) {
    const QVariant null;
    addSale(s, QStringLiteral("2025/12/31 15:18:15"), QStringLiteral("A001"),
            QStringLiteral("铅笔"), QStringLiteral("张三"), 2.0, 3.5);
    addSale(s, QStringLiteral("2026/1/1 15:18:15"), QStringLiteral("A001"), QStringLiteral("铅笔"),
            QStringLiteral("李四"), 1.0, 1.75);
    addSale(s, QStringLiteral("2026/1/31"), QStringLiteral("A001"), QStringLiteral("钢笔"),
            QStringLiteral("张三"), 1.0, 12.0);
    addSale(s, QStringLiteral("2026-02-01 09:30"), QStringLiteral("B002"), QStringLiteral("橡皮"),
            QString(), 5.0, 2.5);
    addSale(s, QStringLiteral("2026年2月1日 15:18:15"), QStringLiteral("B002"),
            QStringLiteral("橡皮"), QStringLiteral("李四"), 1.0, null);
    addSale(s, QStringLiteral("2026.2.28"), QStringLiteral("A001"), QStringLiteral("铅笔"),
            QStringLiteral("王五"), null, 0.1);
    addSale(s, QStringLiteral("2026/2/30 15:18:15"), QStringLiteral("A001"), QStringLiteral("铅笔"),
            QStringLiteral("张三"), 1.0, 100.0);
    addSale(s, QStringLiteral("昨天"), QStringLiteral("B002"), QStringLiteral("橡皮"),
            QStringLiteral("张三"), 1.0, 50.0);
    addSale(s, null, QStringLiteral("B002"), QStringLiteral("橡皮"), QStringLiteral("张三"), 1.0,
            7.0);

    GoodsKeys k{};
    k.pencil =
        s.insertGoods(QStringLiteral("A001"), QStringLiteral("铅笔"), 1, 3,
                      {{QStringLiteral("销售数量"), 3.0}, {QStringLiteral("销售利润"), 2.0}});
    k.pen = s.insertGoods(QStringLiteral("A001"), QStringLiteral("钢笔"), 8, 20,
                          {{QStringLiteral("销售数量"), 1.0}, {QStringLiteral("销售利润"), 5.0}});
    k.eraser = s.insertGoods(QStringLiteral("B002"), QStringLiteral("橡皮"), 0.5, 5,
                             {{QStringLiteral("销售利润"), QVariant()}});
    k.ruler = s.insertGoods(QStringLiteral("C003"), QStringLiteral("尺子"), 2, 0);
    k.glue = s.insertGoods(QStringLiteral("D004"), QStringLiteral("胶水"), 3, 1,
                           {{QStringLiteral("库存数量"), QVariant()}});
    k.notebook = s.insertGoods(QStringLiteral("E005"), QStringLiteral("本子"), 4, 8,
                               {{QStringLiteral("销售利润"), -1.5}});
    return k;
}

}  // namespace salesfixture
