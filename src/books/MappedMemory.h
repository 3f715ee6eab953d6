#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace books {

// Large blocks straight from the system, given back to it when freed.
// The allocator keeps a freed block of the size of a whole ledger's sales
// for later (and raises the size it maps from), so the memory a window
// keeps after a reading would depend on what was freed before it.
// Blocks of 2 MiB and more ask for 2 MiB pages. Small ones are the
// allocator's.
void* mapBlock(std::size_t bytes);
void unmapBlock(void* at, std::size_t bytes);

template <class T>
struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(mapBlock(n * sizeof(T))); }
    void deallocate(T* at, std::size_t n) { unmapBlock(at, n * sizeof(T)); }
    template <class U>
    bool operator==(const MappedAllocator<U>&) const {
        return true;
    }
};

template <class T>
using MappedVector = std::vector<T, MappedAllocator<T>>;
using MappedBytes = std::basic_string<char, std::char_traits<char>, MappedAllocator<char>>;

}  // namespace books
