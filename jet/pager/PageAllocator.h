#pragma once

#include <cstdint>
#include <functional>

namespace jet {

class Transaction;

// Hands out and takes back pages inside a write transaction, keeping the global free-pages map
// (bit set = free) in step. A page is taken from the free pages inside the file first, so that
// freed long values and index pages do not make the file grow for ever.
class PageAllocator {
public:
    explicit PageAllocator(Transaction& tx);

    // A zero-filled page, marked used in the global map.
    uint32_t allocate();
    // Zero-fills the page and marks it free in the global map.
    void release(uint32_t page);

private:
    std::function<uint32_t()> appendOnly();

    Transaction& tx_;
    uint32_t freeMap_ = 0;  // row pointer from the header
};

// Sets (present = true) or clears the bit of `page` in the usage map `rowPointer` names.
// Inline maps are re-based when empty and turned into reference maps when a page falls outside
// their window; reference maps get new bitmap pages as needed (taken from `alloc`).
void setUsageMapBit(Transaction& tx, PageAllocator& alloc, uint32_t rowPointer, uint32_t page,
                    bool present);

}  // namespace jet
