#pragma once

#include <optional>

#include "Dataset.h"
#include "KeepCurrent.h"
#include "Statement.h"

namespace books {

// A panel stays bound to the record it was filled from while the list under
// it moves on: a search may have narrowed the list so that the record is no
// longer shown, yet it is still the one to write. Runs `write` on that record,
// in `list` when the list holds it (so the list shows the posted row in place,
// its current row kept), else on the record read alone from its table, which
// leaves the list as it is. Nothing when the record is gone from the table.
template <class Write>
auto onBoundRecord(store::Dataset& list, store::Dataset::Bookmark key, Write write)
    -> std::optional<decltype(write(list))> {
    if (key < 0 || !list.isOpen()) return std::nullopt;
    // On a server the write itself finds out whether another till changed
    // or deleted the record since the list read it.
    if (list.tracksChanges() && list.indexOf(key) >= 0) {
        store::KeepCurrent keep(list);
        list.gotoBookmark(key);
        return write(list);
    }
    store::Dataset alone(list.connection(),
                         store::Statement::row(list.statement().tableName(), key));
    alone.open();
    if (alone.rowCount() == 0) return std::nullopt;
    if (list.indexOf(key) < 0) return write(alone);
    store::KeepCurrent keep(list);
    list.gotoBookmark(key);
    return write(list);
}

}  // namespace books
