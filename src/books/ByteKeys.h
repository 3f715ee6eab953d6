#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MappedMemory.h"

namespace books {

// Distinct byte strings numbered 0, 1, 2... in the order first met, each
// kept once: the goods and customers of a large ledger are met again and
// again, and are looked up by their bytes as the engine hands them.
class ByteKeys {
public:
    // The number of `bytes`, added when new.
    std::uint32_t intern(std::string_view bytes) { return intern(bytes, hash(bytes)); }
    // The same with the hash() of `bytes`, for a string whose memory was
    // asked for some time before with prefetchSlot() and then
    // prefetchBytes(): a large table is far from the processor, and the
    // wait is hidden behind other work.
    std::uint32_t intern(std::string_view bytes, std::size_t hash);
    static std::size_t hash(std::string_view bytes);
    // Ask for the memory of the slot of `hash`, and (once it has come) for
    // the bytes of the string found there. Not after finish().
    void prefetchSlot(std::size_t hash) const { prefetch(m_slots.data() + home(hash)); }
    void prefetchBytes(std::size_t hash) const {
        prefetch(m_arena.data() + m_slots[home(hash)].start);
    }
    // -1 when not there.
    qint64 find(std::string_view bytes) const;

    std::size_t size() const { return m_ends.size(); }
    std::string_view bytes(std::uint32_t number) const {
        const std::size_t from = number == 0 ? 0 : m_ends[number - 1];
        return {m_arena.data() + from, m_ends[number] - from};
    }
    QString text(std::uint32_t number) const {
        const std::string_view b = bytes(number);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }

    // No more lookups: gives back the table that finds a string.
    void finish();
    std::size_t memoryBytes() const;

private:
    // A slot of the table that finds a string: where its bytes are, and
    // the high half of its hash, so that a probe seldom reads the arena of
    // a string that is not the one looked for. The slot a string is first
    // looked for in comes from that half too: a larger table then places
    // the strings again without reading them.
    struct Slot {
        std::uint32_t number = 0;  // + 1; 0 for a free slot
        std::uint32_t tag = 0;
        std::uint32_t start = 0, size = 0;
    };
    std::size_t slotOf(std::string_view bytes, std::size_t hash) const;
    std::size_t home(std::size_t hash) const { return (hash >> 32) & (m_slots.size() - 1); }
    // GCC 12 drops a __builtin_prefetch whose address is loaded from memory
    // or chosen by a branch, as nearly all of these are.
    static void prefetch(const void* at) {
#if defined(__x86_64__)
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
        __builtin_prefetch(at);
#endif
    }
    void grow();

    MappedBytes m_arena;
    MappedVector<std::uint32_t> m_ends;  // where each string ends in the arena
    MappedVector<Slot> m_slots = MappedVector<Slot>(1024);
};

}  // namespace books
