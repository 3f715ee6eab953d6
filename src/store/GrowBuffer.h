#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace store {

// Raw bytes that grow. Past a megabyte they live in a mapping of their own,
// which grows and shrinks by remapping pages, never by copying them: the
// allocator would otherwise put blocks of up to 32 MiB on its heap once a
// large block had been freed, and copy them at every growth.
class GrowBuffer {
public:
    GrowBuffer() = default;
    ~GrowBuffer() { clear(); }
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;
    GrowBuffer(GrowBuffer&& o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)),
          m_size(std::exchange(o.m_size, 0)),
          m_capacity(std::exchange(o.m_capacity, 0)),
          m_mapped(std::exchange(o.m_mapped, false)),
          m_populated(std::exchange(o.m_populated, 0)) {}
    GrowBuffer& operator=(GrowBuffer&& o) noexcept {
        std::swap(m_data, o.m_data);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
        std::swap(m_mapped, o.m_mapped);
        std::swap(m_populated, o.m_populated);
        return *this;
    }

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }

    // Room for n more bytes at the end; commit() what was written there.
    unsigned char* tail(std::size_t n) {
        if (m_capacity - m_size < n) grow(m_size + n);
        if (m_size + n > m_populated) populate(m_size + n);
        return m_data + m_size;
    }
    void commit(std::size_t n) { m_size += n; }
    // Empties the buffer but keeps its memory, already in place, for the next fill.
    void rewind() { m_size = 0; }

    // Gives back what a fill did not use.
    void trim() {
        if (m_size == 0) {
            clear();
            return;
        }
        if (m_mapped) {
            const std::size_t keep = pages(m_size);
            if (keep < m_capacity) {
                ::munmap(m_data + keep, m_capacity - keep);
                m_capacity = keep;
                m_populated = std::min(m_populated, keep);
            }
        } else if (m_size < m_capacity) {
            if (void* p = std::realloc(m_data, m_size)) {
                m_data = static_cast<unsigned char*>(p);
                m_capacity = m_size;
            }
        }
    }
    void clear() {
        if (m_mapped)
            ::munmap(m_data, m_capacity);
        else
            std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = m_populated = 0;
        m_mapped = false;
    }

private:
    static constexpr std::size_t kMapFrom = std::size_t(1) << 20;
    static constexpr std::size_t kHugeFrom = std::size_t(4) << 20;
    static constexpr std::size_t kPopulateAhead = std::size_t(2) << 20;

    static std::size_t pages(std::size_t n) {
        static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        return (n + page - 1) / page * page;
    }

    void grow(std::size_t need) {
        std::size_t cap = m_capacity + m_capacity / 2;
        if (cap < need) cap = need;
        if (cap < 4096) cap = 4096;
        // A mapping trimmed below a megabyte stays a mapping: it is no
        // allocator block.
        if (cap < kMapFrom && !m_mapped) {
            void* p = std::realloc(m_data, cap);
            if (!p) throw std::bad_alloc();
            m_data = static_cast<unsigned char*>(p);
            m_capacity = cap;
            return;
        }
        cap = pages(cap);
        void* p;
        if (m_mapped) {
            p = ::mremap(m_data, m_capacity, cap, MREMAP_MAYMOVE);
        } else {
            p = ::mmap(nullptr, cap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED) {
                if (m_size) std::memcpy(p, m_data, m_size);
                std::free(m_data);
            }
        }
        if (p == MAP_FAILED) throw std::bad_alloc();
        m_data = static_cast<unsigned char*>(p);
        m_capacity = cap;
        if (!m_mapped) m_populated = 0;
        m_mapped = true;
        // Each fresh 4 KiB page costs a fault; a huge page takes 512 of them
        // in one. Only a hint: the kernel may have none to give.
        if (cap >= kHugeFrom) ::madvise(m_data, cap, MADV_HUGEPAGE);
    }

    // Fresh pages of a mapping cost a fault each when first written; asked
    // for ahead, a run of them comes in one call for far less. A little at
    // a time, so that no more is resident than a fill writes.
    void populate(std::size_t need) {
        if (!m_mapped) {
            m_populated = m_capacity;
            return;
        }
        const std::size_t to = std::min(m_capacity, pages(need) + kPopulateAhead);
#ifdef MADV_POPULATE_WRITE
        // A kernel without it says no, and the pages come by faults as before.
        ::madvise(m_data + m_populated, to - m_populated, MADV_POPULATE_WRITE);
#endif
        m_populated = to;
    }

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_mapped = false;
    std::size_t m_populated = 0;  // from the start, what populate() asked for
};

}  // namespace store
