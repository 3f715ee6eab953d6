#pragma once

#include <QtGlobal>
#include <array>

namespace store {

// How far a reader of a server table is current: the change number up to
// which every change is in what it read (-1: unknown). Numbers seen above it
// are settled only once every transaction running when they were read has
// ended, so that a transaction that took a lower number but committed after
// a higher one is read at the next catch-up, not skipped for good.
struct ChangeMark {
    qint64 settled = -1;
    qint64 pendingTop = -1;   // the largest number seen by the last read
    qint64 pendingNext = -1;  // the first transaction id not running at it

    // A read that saw changes up to `top` in `snapshot`, the server's
    // (oldest running, next, running count).
    void settle(qint64 top, const std::array<qint64, 3>& snapshot);
    bool known() const { return settled >= 0; }
    bool operator==(const ChangeMark&) const = default;
};

}  // namespace store
