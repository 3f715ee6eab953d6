#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace store {

// Stops what a connection's engine runs now, from any thread. It is shared
// between the connection and whoever may ask for the stop (a 取消 button),
// so it outlives both a worker that closes the engine meanwhile and the
// engine itself: the engine hands it the way to stop its statement when it
// opens and takes that back, under the lock, before it closes.
class Canceller {
public:
    // Asks the engine to stop its statement; a statement it starts after the
    // request is refused too, until clear().
    void cancel();
    bool requested() const { return m_requested.load(std::memory_order_acquire); }
    // A new piece of work starts: earlier requests are done with.
    void clear() { m_requested.store(false, std::memory_order_release); }

    // For the engines: how to stop the running statement (called under the
    // lock, so it must not block), and its end before the handle goes.
    void attach(std::function<void()> stop);
    void detach();

private:
    std::atomic<bool> m_requested = false;
    std::mutex m_mutex;
    std::function<void()> m_stop;
};

}  // namespace store
