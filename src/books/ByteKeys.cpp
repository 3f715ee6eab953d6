#include "ByteKeys.h"

#include <functional>
#include <stdexcept>

namespace books {

namespace {
std::size_t hashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}
}  // namespace

std::size_t ByteKeys::slotOf(std::string_view b, std::size_t hash) const {
    // Open addressing, probing slot by slot; the table is at most half full.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t s = m_slots[i];
        if (s == 0 || bytes(s - 1) == b) return i;
    }
}

void ByteKeys::grow() {
    std::vector<std::uint32_t> table(m_slots.empty() ? 1024 : m_slots.size() * 2, 0);
    m_slots.swap(table);
    const std::size_t mask = m_slots.size() - 1;
    for (std::uint32_t n = 0; n < m_ends.size(); ++n) {
        std::size_t i = hashOf(bytes(n)) & mask;
        while (m_slots[i] != 0) i = (i + 1) & mask;
        m_slots[i] = n + 1;
    }
}

std::uint32_t ByteKeys::intern(std::string_view b) {
    if ((m_ends.size() + 1) * 2 > m_slots.size()) grow();
    const std::size_t at = slotOf(b, hashOf(b));
    if (m_slots[at] != 0) return m_slots[at] - 1;
    if (m_arena.size() + b.size() > 0xffffffffu || m_ends.size() >= 0xfffffffeu)
        throw std::length_error("too many distinct texts");
    m_arena.append(b);
    m_ends.push_back(std::uint32_t(m_arena.size()));
    m_slots[at] = std::uint32_t(m_ends.size());
    return std::uint32_t(m_ends.size() - 1);
}

qint64 ByteKeys::find(std::string_view b) const {
    if (m_slots.empty()) {
        for (std::uint32_t n = 0; n < m_ends.size(); ++n)
            if (bytes(n) == b) return n;
        return -1;
    }
    const std::uint32_t s = m_slots[slotOf(b, hashOf(b))];
    return qint64(s) - 1;
}

void ByteKeys::finish() {
    m_slots = {};
    m_arena.shrink_to_fit();
    m_ends.shrink_to_fit();
}

std::size_t ByteKeys::memoryBytes() const {
    return m_arena.capacity() + m_ends.capacity() * 4 + m_slots.capacity() * 4;
}

}  // namespace books
