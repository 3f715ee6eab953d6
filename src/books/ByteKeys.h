#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace books {

// Distinct byte strings numbered 0, 1, 2... in the order first met, each
// kept once: the goods and customers of a large ledger are met again and
// again, and are looked up by their bytes as the engine hands them.
class ByteKeys {
public:
    // The number of `bytes`, added when new.
    std::uint32_t intern(std::string_view bytes);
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
    std::size_t slotOf(std::string_view bytes, std::size_t hash) const;
    void grow();

    std::string m_arena;
    std::vector<std::uint32_t> m_ends;   // where each string ends in the arena
    std::vector<std::uint32_t> m_slots;  // number + 1, 0 for a free slot
};

}  // namespace books
