#include "ChangeMark.h"

#include <algorithm>

namespace store {

void ChangeMark::settle(qint64 top, const std::array<qint64, 3>& snapshot) {
    const auto [oldestRunning, next, running] = snapshot;
    // A number is taken by a transaction that already has its id; so when
    // no transaction ran at the snapshot, every number up to the largest
    // seen is in it. Otherwise a smaller number may belong to one still
    // running: what was seen is settled once all of those have ended.
    qint64 now = settled;
    if (running == 0)
        now = top;
    else if (pendingTop >= 0 && oldestRunning >= pendingNext)
        now = pendingTop;
    settled = std::max(settled, now);
    pendingTop = top;
    pendingNext = next;
}

}  // namespace store
