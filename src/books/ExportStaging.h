#pragma once

#include <QString>
#include <QStringList>

#include "Dataset.h"

// The staging tables the purchase and sales lists are exported from: 表4
// and 表5 hold a copy of the goods records, in the columns each list exports.
namespace staging {

enum class List {
    Purchases,  // the main window, 表4
    Sales,      // the sales window, 表5
};

QString tableOf(List list);
// The columns of 表1 copied, in the staging table's column order.
const QStringList& columnsOf(List list);

// Empties the staging table and copies every goods record of `goods` into
// it, in the dataset's order, each column as text: the goods column read as
// text, the staging column set from that text (a null arrives as the empty
// text). All in one transaction: a failure leaves the staging table as it
// was. Returns the number of rows copied.
int refill(store::Dataset& goods, List list);

// A list window's export up to the save dialog, once `goods` holds the
// whole of 表1 (a window reloads it by its reopen cycle): the staging table
// refilled from it and `staging` reopened on its first row; the goods list
// is left on its last row.
void prepare(store::Dataset& goods, store::Dataset& staging, List list);

}  // namespace staging
