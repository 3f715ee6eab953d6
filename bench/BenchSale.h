#pragma once

#include <QDate>
#include <QString>

#include "Dataset.h"
#include "SaleRules.h"

// A sale of nothing from the current goods record: every statement of a real
// sale runs, and the stock never runs out however often a bench sells.
inline sales::SaleTexts benchSale(const store::Dataset& goods, const QString& customer) {
    const sales::GoodsPanel p = sales::goodsPanel(goods);
    sales::SaleTexts s;
    s.date = QDate(2024, 5, 17);
    s.code = p.code;
    s.name = p.name;
    s.price = QStringLiteral("1");
    s.quantity = QStringLiteral("0");
    s.customer = customer;
    return s;
}
