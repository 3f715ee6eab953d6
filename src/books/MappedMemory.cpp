/*
 * Chooses a source for each block by its size: malloc below 256 KiB, and an anonymous private
 * mapping from there up, with huge pages asked for at 2 MiB and more.
 */
#include "MappedMemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace books {

namespace {
constexpr std::size_t kMappedFrom = 256u << 10;
constexpr std::size_t kLargePage = 2u << 20;
}  // namespace

void* mapBlock(std::size_t bytes) {
    if (bytes < kMappedFrom) {
        // malloc(0) may return null, so a zero-byte request asks for one byte.
        if (void* at = std::malloc(bytes ? bytes : 1)) return at;
        throw std::bad_alloc();
    }
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    // A million sales otherwise take thousands of page faults.
    if (bytes >= kLargePage) madvise(at, bytes, MADV_HUGEPAGE);
    return at;
}

void unmapBlock(void* at, std::size_t bytes) {
    if (!at) return;
    // The size must match the one passed to mapBlock so the same path frees the block.
    if (bytes < kMappedFrom)
        std::free(at);
    else
        munmap(at, bytes);
}

}  // namespace books
