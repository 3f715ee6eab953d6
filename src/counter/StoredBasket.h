#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "BasketRules.h"

namespace counter {

// A basket stored by this till today, for the last-baskets list.
struct StoredBasket {
    QString number;  // the receipt number
    QDateTime at;
    basket::Direction direction = basket::Direction::Sale;
    QList<basket::Line> lines;
    basket::Customer customer;
    QString total, received, change;
};

}  // namespace counter
