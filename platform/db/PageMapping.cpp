#include "platform/db/PageMapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace db {

namespace {

size_t roundUp(size_t n, size_t unit) {
    return (n + unit - 1) / unit * unit;
}

}  // namespace

size_t pageSize() {
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

size_t mappingSize(size_t bytes) {
    return bytes >= kHugePage ? roundUp(bytes, kHugePage) : roundUp(bytes, pageSize());
}

void adviseHuge([[maybe_unused]] void* at, [[maybe_unused]] size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugePage) madvise(at, bytes, MADV_HUGEPAGE);  // only advice; may be refused
#endif
}

// MAP_NORESERVE: a reservation made from an upper bound is mostly never touched.
char* mapFresh(size_t bytes) {
    const size_t slack = bytes >= kHugePage ? kHugePage : 0;
    void* p = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    char* base = static_cast<char*>(p);
    if (slack) {
        char* aligned =
            reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(base), kHugePage));
        if (aligned != base) munmap(base, size_t(aligned - base));
        char* end = aligned + bytes;
        if (end != base + bytes + slack) munmap(end, size_t(base + bytes + slack - end));
        base = aligned;
    }
    adviseHuge(base, bytes);
    return base;
}

void unmap(void* at, size_t bytes) {
    munmap(at, bytes);
}

}  // namespace db
