#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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

// Empties the staging table and copies every goods record of the table
// `goods` reads into it, in the table's order, each column as text: the goods
// column read as text, the staging column set from that text (a null arrives
// as the empty text). One delete and one insert of the whole table, in one
// transaction: a failure leaves the staging table as it was. Returns the
// number of rows copied.
int refill(store::Dataset& goods, List list);

// Where an export's rows came from.
enum class Source {
    Staging,   // the staging table, refilled
    Snapshot,  // the file cannot be written: the same rows, read without the refill
    Stopped,   // the refill was stopped: the staging table is as it was
};

// Runs a refill (off the UI thread, say); false when it was stopped.
using RefillRunner = std::function<bool(const std::function<void()>& refill)>;

// A list window's export up to the save dialog, once `goods` holds the
// whole of 表1 (a window reloads it by its reopen cycle): the staging table
// refilled from it and `staging` reopened on its first row; the goods list
// is left on its last row. On a file opened for reading only, `staging`
// reads the rows the refill would have written, straight from the goods
// table, and the staging table is left alone.
// `run`, when given, runs the refill.
Source prepare(store::Dataset& goods, store::Dataset& staging, List list,
               const RefillRunner& run = {});

}  // namespace staging
