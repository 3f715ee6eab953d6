#include "ServerWait.h"

#include <atomic>
#include <utility>

namespace store {
namespace {

// Set at start-up, read by connections opened on any thread.
std::atomic<int> lockTimeout = 0, statementTimeout = 0;

SlowAnswerWait& wait() {
    static SlowAnswerWait w;
    return w;
}

}  // namespace

void setServerLimits(ServerLimits limits) {
    lockTimeout = limits.lockTimeout;
    statementTimeout = limits.statementTimeout;
}

ServerLimits serverLimits() {
    return {lockTimeout, statementTimeout};
}

void setSlowAnswerWait(SlowAnswerWait w) {
    wait() = std::move(w);
}

const SlowAnswerWait& slowAnswerWait() {
    return wait();
}

int slowAnswerAfter() {
    return 100;
}

}  // namespace store
