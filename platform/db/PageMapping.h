#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace db {

// Anonymous memory for the large runs of an in-memory table. On some machines first touching
// fresh memory page by page is the main cost of loading a big table, so runs of 2 MB and more
// sit on huge-page boundaries and ask for transparent huge pages.
inline constexpr size_t kHugePage = size_t(2) << 20;

size_t pageSize();
// Bytes a mapping of `bytes` takes: whole pages, whole huge pages once that large.
size_t mappingSize(size_t bytes);
// Fresh zero pages of `bytes` (a mappingSize()), on a huge page boundary when large. Address
// space only until written. Throws std::bad_alloc.
char* mapFresh(size_t bytes);
void adviseHuge(void* at, size_t bytes);
void unmap(void* at, size_t bytes);

// An allocator for the row arrays: large blocks are mappings of their own (see above), small
// ones come from the heap.
template <typename T>
struct MappedAllocator {
    using value_type = T;
    MappedAllocator() = default;
    template <typename U>
    MappedAllocator(const MappedAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = n * sizeof(T);
        if (bytes < kHugePage) return std::allocator<T>().allocate(n);
        return reinterpret_cast<T*>(mapFresh(mappingSize(bytes)));
    }
    void deallocate(T* p, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kHugePage)
            std::allocator<T>().deallocate(p, n);
        else
            unmap(p, mappingSize(bytes));
    }
    template <typename U>
    bool operator==(const MappedAllocator<U>&) const {
        return true;
    }
};

}  // namespace db
