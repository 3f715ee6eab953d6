#pragma once

#include <QList>
#include <QString>

#include "Dataset.h"

// Stock that does not add up: a goods record's 库存数量 + 销售数量 equals its
// 进货数量 unless its purchase figures were corrected after a sale.
namespace stock {

struct Mismatch {
    qint64 id = 0;
    QString code, name;
    QString purchased, sold, inStock;  // 进货数量, 销售数量, 库存数量 as text
};

// The goods records of `goods` whose 库存数量 + 销售数量 differ from 进货数量
// in the 15 significant digits the figures are kept to (a null counts 0).
QList<Mismatch> mismatches(const store::Dataset& goods);

}  // namespace stock
