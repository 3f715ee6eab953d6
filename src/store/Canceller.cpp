/*
 * cancel() sets the flag before taking the lock, so later statements are refused; the stop
 * function is set, cleared and run only under that lock.
 */
#include "Canceller.h"

#include <utility>

namespace store {

void Canceller::cancel() {
    m_requested.store(true, std::memory_order_release);
    const std::lock_guard lock(m_mutex);
    if (m_stop) m_stop();
}

void Canceller::attach(std::function<void()> stop) {
    const std::lock_guard lock(m_mutex);
    m_stop = std::move(stop);
}

void Canceller::detach() {
    std::function<void()> gone;
    {
        const std::lock_guard lock(m_mutex);
        gone = std::exchange(m_stop, {});
    }
}

}  // namespace store
