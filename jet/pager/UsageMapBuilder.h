#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/format/UsageMapFormat.h"

namespace jet {

// Builds the record of a usage map (a set of page numbers) for a writer that knows every page
// in advance, as bulk creation does.
//
// Every record is 69 bytes, the size Access gives new maps, so a map can switch form without
// moving its neighbours on the holder page:
//  * inline (type 0) when all pages lie within 512 pages (64 bitmap bytes) of a start page
//    that is a multiple of 8;
//  * otherwise a reference map (type 1): 17 pointers to bitmap pages of 32,736 pages each,
//    which covers 556,512 pages, more than the 524,288 pages of the largest (2 GiB) file.
//    A dictionary of a million entries spreads its table and long-value pages over ~270,000
//    pages, far beyond what even a page-long inline bitmap (~32,000 pages) could describe.
class UsageMapBuilder {
public:
    static constexpr size_t kRecordSize = usagemap::kRecordSize;
    static constexpr uint32_t kInlinePages = usagemap::kInlinePages;
    static constexpr size_t kReferenceSlots = usagemap::kReferenceSlotCount;
    static constexpr uint32_t kPagesPerBitmapPage = usagemap::kPagesPerBitmapPage;

    void add(uint32_t page);
    bool empty() const { return pages_.empty(); }
    const std::vector<uint32_t>& pages() const;  // ascending, without duplicates

    bool fitsInline() const;
    // The reference-map slots that need a bitmap page (ascending); empty for inline maps.
    std::vector<size_t> bitmapSlots() const;

    // The record. For a reference map, `bitmapPages[k]` is the page allocated for
    // bitmapSlots()[k].
    std::vector<uint8_t> record(const std::vector<uint32_t>& bitmapPages = {}) const;
    // The image of the bitmap page (type 05) for reference slot `slot`.
    void bitmapPage(size_t slot, uint8_t* out /* kPageSize bytes */) const;

    // The record of the file's free-pages map: page `i` is free when i >= pageCount (pages past
    // the end of the file count as free), all pages of the file are in use.
    static std::vector<uint8_t> globalFreeMapRecord(uint32_t pageCount);

private:
    void normalize() const;

    mutable std::vector<uint32_t> pages_;
    mutable bool sorted_ = true;
};

}  // namespace jet
