#pragma once

#include <functional>
#include <utility>

#include "RowStream.h"

// The hook between the parts of a read in two, for as long as it lives:
// the parts are then read one after the other, split at the middle key.
struct BetweenParts {
    explicit BetweenParts(std::function<void()> hook) {
        store::setBetweenPartsHook(std::move(hook));
    }
    ~BetweenParts() { store::setBetweenPartsHook({}); }
    BetweenParts(const BetweenParts&) = delete;
    BetweenParts& operator=(const BetweenParts&) = delete;
};
