/*
 * Numbers each distinct byte string once by appending it to one arena and recording where it ends
 * in m_ends; a power-of-two table of Slots, probed linearly, maps bytes back to a number. intern()
 * grows the table before probing, so it is at most half full and a probe always reaches a free
 * slot. finish() drops the table, after which find() scans the arena string by string.
 */
#include "ByteKeys.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace books {

namespace {
// Eight bytes at a time, multiplied and folded: codes and names are short,
// and a call into the library's hash costs more than the hashing.
std::size_t hashOf(std::string_view bytes) {
    constexpr std::uint64_t k = 0x9e3779b97f4a7c15ull;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    // The length seeds the hash because the tail is zero-padded: "ab" and "ab\0" fill the same
    // last word but start from different h.
    std::uint64_t h = 0x243f6a8885a308d3ull ^ (n * k);
    const auto mix = [&](std::uint64_t w) {
        h = (h ^ w) * k;
        h ^= h >> 29;
    };
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    if (n) {
        std::uint64_t w = 0;
        // A 1 to 7 byte tail goes into a zeroed word; memcpy reads unaligned bytes without a cast.
        std::memcpy(&w, p, n);
        mix(w);
    }
    h *= 0xbf58476d1ce4e5b9ull;
    return std::size_t(h ^ (h >> 31));
}
}  // namespace

std::size_t ByteKeys::slotOf(std::string_view b, std::size_t hash) const {
    // Open addressing, probing slot by slot; the table is at most half full.
    const std::size_t mask = m_slots.size() - 1;
    // The home slot comes from the tag, so grow() can place slots again without reading the arena:
    // with 1024 slots, tag 0x12345 starts at 0x345.
    const std::uint32_t tag = std::uint32_t(hash >> 32);
    for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        // A slot whose number is 0 is free, which ends the probe.
        if (s.number == 0) return i;
        if (s.tag == tag && s.size == b.size() &&
            std::memcmp(m_arena.data() + s.start, b.data(), b.size()) == 0)
            return i;
    }
}

void ByteKeys::grow() {
    // A table that finish() has emptied doubles to 0, so the floor of 1024 applies.
    MappedVector<Slot> table(std::max<std::size_t>(m_slots.size() * 2, 1024));
    m_slots.swap(table);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& s : table) {
        if (s.number == 0) continue;
        std::size_t i = s.tag & mask;
        while (m_slots[i].number != 0) i = (i + 1) & mask;
        m_slots[i] = s;
    }
}

std::size_t ByteKeys::hash(std::string_view bytes) {
    return hashOf(bytes);
}

std::uint32_t ByteKeys::intern(std::string_view b, std::size_t hash) {
    // The check runs before the probe, even for a string already present: with 1024 slots and 512
    // strings, (512+1)*2 = 1026 > 1024 grows to 2048 first.
    if ((m_ends.size() + 1) * 2 > m_slots.size()) grow();
    const std::size_t at = slotOf(b, hash);
    if (m_slots[at].number != 0) return m_slots[at].number - 1;
    // Offsets and sizes are 32-bit, and the stored number is one more than the string's number, so
    // both limits keep the values within 32 bits.
    if (m_arena.size() + b.size() > 0xffffffffu || m_ends.size() >= 0xfffffffeu)
        throw std::length_error("too many distinct texts");
    const std::uint32_t start = std::uint32_t(m_arena.size());
    m_arena.append(b);
    m_ends.push_back(std::uint32_t(m_arena.size()));
    m_slots[at] = {std::uint32_t(m_ends.size()), std::uint32_t(hash >> 32), start,
                   std::uint32_t(b.size())};
    return std::uint32_t(m_ends.size() - 1);
}

qint64 ByteKeys::find(std::string_view b) const {
    if (m_slots.empty()) {
        for (std::uint32_t n = 0; n < m_ends.size(); ++n)
            if (bytes(n) == b) return n;
        return -1;
    }
    const std::size_t hash = hashOf(b);
    // A free slot holds 0, so the result is -1 when the string is absent.
    return qint64(m_slots[slotOf(b, hash)].number) - 1;
}

void ByteKeys::finish() {
    // Swapping with an empty vector returns the memory, which clear() would keep.
    MappedVector<Slot>().swap(m_slots);
    m_arena.shrink_to_fit();
    m_ends.shrink_to_fit();
}

std::size_t ByteKeys::memoryBytes() const {
    // Capacities count what is reserved, not only what is used; m_ends holds 4-byte entries.
    return m_arena.capacity() + m_ends.capacity() * 4 + m_slots.capacity() * sizeof(Slot);
}

}  // namespace books
