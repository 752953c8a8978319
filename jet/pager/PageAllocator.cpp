#include "jet/pager/PageAllocator.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jet/format/Bytes.h"
#include "jet/format/Format.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/Header.h"
#include "jet/pager/Transaction.h"
#include "jet/pager/UsageMap.h"

namespace jet {

namespace {

using usagemap::kInline;
using usagemap::kReference;
constexpr size_t kBitmapHeader = usagemap::kBitmapPageHeader;
constexpr uint32_t kPagesPerBitmapPage = usagemap::kPagesPerBitmapPage;

// The writable bytes of the map record a row pointer names.
struct MapRecord {
    uint8_t* data = nullptr;
    size_t size = 0;
};

MapRecord mapRecord(Transaction& tx, uint32_t rowPointer) {
    RowId id = RowId::unpack(rowPointer);
    if (id.page == 0 || id.page >= tx.pageCount())
        throw CorruptError("usage map pointer to page " + std::to_string(id.page) +
                           ", outside the file");
    uint8_t* page = tx.pageForWrite(id.page);
    DataPageView view(ByteView(page, kPageSize));
    ByteView row = view.row(id.slot);
    usagemap::checkRecord(row);
    return MapRecord{const_cast<uint8_t*>(row.data()), row.size()};
}

bool bitIn(const uint8_t* bits, size_t bytes, uint64_t i) {
    return i / 8 < bytes && (bits[i / 8] >> (i % 8) & 1);
}

void flipTo(uint8_t* bits, uint64_t i, bool present) {
    if (present)
        bits[i / 8] |= uint8_t(1u << (i % 8));
    else
        bits[i / 8] &= uint8_t(~(1u << (i % 8)));
}

// Gives a fresh page for a new bitmap page of a map.
using NewPage = std::function<uint32_t()>;

// Sets a bit in a reference map, creating the bitmap page it needs.
void setReferenceBit(Transaction& tx, const NewPage& newPage, uint32_t rowPointer, uint32_t page,
                     bool present) {
    MapRecord rec = mapRecord(tx, rowPointer);
    const ByteView record(rec.data, rec.size);
    size_t slot = page / kPagesPerBitmapPage;
    if (slot >= usagemap::referenceSlots(record)) {
        if (!present) return;
        throw Error("The usage map cannot name page " + std::to_string(page) + ".");
    }
    uint32_t holder = usagemap::slotPage(record, slot, tx.pageCount());
    if (holder == 0) {
        if (!present) return;
        holder = newPage();
        uint8_t* bp = tx.pageForWrite(holder);
        bp[page::kType] = uint8_t(PageType::UsageBitmap);
        bp[page::kMark] = page::kMarkValue;
        // The record's page may have been touched by the allocation; look it up again.
        rec = mapRecord(tx, rowPointer);
        storeLE32(rec.data + usagemap::kReferenceTable + usagemap::kSlotSize * slot, holder);
    }
    uint8_t* bp = tx.pageForWrite(holder);
    if (bp[page::kType] != uint8_t(PageType::UsageBitmap))
        throw CorruptError("usage map bitmap page " + std::to_string(holder) +
                           " has the wrong type");
    flipTo(bp + kBitmapHeader, page % kPagesPerBitmapPage, present);
}

void setBit(Transaction& tx, const NewPage& newPage, uint32_t rowPointer, uint32_t page,
            bool present, bool globalFreeMap) {
    MapRecord rec = mapRecord(tx, rowPointer);
    if (rec.data[usagemap::kType] == kReference) {
        setReferenceBit(tx, newPage, rowPointer, page, present);
        return;
    }
    uint8_t* bits = rec.data + usagemap::kInlineBitmap;
    const size_t bytes = rec.size - usagemap::kInlineBitmap;
    const uint64_t window = uint64_t(bytes) * 8;
    uint32_t start = ByteView(rec.data, rec.size).u32(usagemap::kInlineStart);
    if (page >= start && page - start < window) {
        flipTo(bits, page - start, present);
        return;
    }
    // Outside the window: a page that is not in a map needs no clearing.
    if (!present) return;
    bool empty = true;
    for (size_t i = 0; i < bytes && empty; ++i)
        empty = bits[i] == 0;
    if (empty && !globalFreeMap) {
        storeLE32(rec.data + usagemap::kInlineStart, page - page % 8);
        flipTo(bits, page % 8, true);
        return;
    }
    // Turn it into a reference map of the same length, carrying the bits over.
    if (usagemap::referenceSlots(ByteView(rec.data, rec.size)) * uint64_t(kPagesPerBitmapPage) <=
        page)
        throw Error("The usage map cannot name page " + std::to_string(page) + ".");
    // The global map marks pages past the end of the file free as well; those bits mean
    // nothing to a reference map and are not carried over.
    std::vector<uint32_t> pages;
    for (uint64_t i = 0; i < window; ++i)
        if (bitIn(bits, bytes, i) && (!globalFreeMap || start + i < tx.pageCount()))
            pages.push_back(uint32_t(start + i));
    std::memset(rec.data, 0, rec.size);
    rec.data[usagemap::kType] = kReference;
    pages.push_back(page);
    for (uint32_t p : pages)
        setReferenceBit(tx, newPage, rowPointer, p, true);
}

// Pages the global map calls free, inside the file, lowest first (at most `limit`).
std::vector<uint32_t> freePagesInFile(Transaction& tx, uint32_t freeMap, size_t limit) {
    std::vector<uint32_t> found;
    MapRecord rec = mapRecord(tx, freeMap);
    forEachUsageMapPage(ByteView(rec.data, rec.size), tx, true, [&](uint32_t page) {
        if (page >= kFirstOrdinaryPage) found.push_back(page);
        return found.size() < limit;
    });
    return found;
}

}  // namespace

PageAllocator::PageAllocator(Transaction& tx) : tx_(tx) {
    std::vector<uint8_t> raw(kPageSize);
    tx_.readPage(0, raw.data());
    auto header = Header::parse(ByteView(raw.data(), raw.size()));
    if (!header) throw CorruptError("the header page is not a Jet 4.0 header");
    freeMap_ = header->freePagesMap;
}

uint32_t PageAllocator::allocate() {
    // Reuse a page the global map calls free, inside the file.
    if (freeMap_ != 0) {
        auto free = freePagesInFile(tx_, freeMap_, 1);
        if (!free.empty()) {
            setBit(tx_, appendOnly(), freeMap_, free[0], false, true);
            std::memset(tx_.pageForWrite(free[0]), 0, kPageSize);
            return free[0];
        }
    }
    uint32_t page = tx_.appendPage();
    if (freeMap_ != 0) setBit(tx_, appendOnly(), freeMap_, page, false, true);
    return page;
}

void PageAllocator::release(uint32_t page) {
    if (page < kFirstOrdinaryPage || page >= tx_.pageCount()) return;
    std::memset(tx_.pageForWrite(page), 0, kPageSize);
    if (freeMap_ != 0) setBit(tx_, appendOnly(), freeMap_, page, true, true);
}

// Bitmap pages of the global map itself come from the end of the file: taking them from the
// map would change the map while it is being changed.
NewPage PageAllocator::appendOnly() {
    return [this] {
        uint32_t p = tx_.appendPage();
        return p;
    };
}

void setUsageMapBit(Transaction& tx, PageAllocator& alloc, uint32_t rowPointer, uint32_t page,
                    bool present) {
    if (rowPointer == 0) return;
    setBit(
        tx, [&alloc] { return alloc.allocate(); }, rowPointer, page, present, false);
}

}  // namespace jet
