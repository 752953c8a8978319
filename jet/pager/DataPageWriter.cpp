#include "jet/pager/DataPageWriter.h"

#include <cstring>
#include <string>

#include "jet/Error.h"
#include "jet/format/Format.h"
#include "jet/pager/DataPageView.h"

namespace jet::datapage {

namespace {

uint16_t slotCount(const uint8_t* page) {
    return ByteView(page, kPageSize).u16(kRowCount);
}
uint16_t slotWord(const uint8_t* page, size_t i) {
    return ByteView(page, kPageSize).u16(slotAt(i));
}
void setSlotWord(uint8_t* page, size_t i, uint16_t word) {
    storeLE16(page + slotAt(i), word);
}

// Start of the lowest row, i.e. the end of the free gap.
size_t lowestRow(const uint8_t* page) {
    uint16_t n = slotCount(page);
    size_t low = kPageSize;
    for (uint16_t i = 0; i < n; ++i)
        low = std::min<size_t>(low, slotWord(page, i) & kSlotOffsetMask);
    return low;
}

void setFreeField(uint8_t* page) {
    size_t used = slotAt(slotCount(page));
    size_t low = lowestRow(page);
    storeLE16(page + kFreeSpace, uint16_t(low > used ? low - used : 0));
}

}  // namespace

void init(uint8_t* page, uint32_t owner) {
    std::memset(page, 0, kPageSize);
    page[page::kType] = uint8_t(PageType::Data);
    page[page::kMark] = page::kMarkValue;
    storeLE32(page + kOwner, owner);
    setFreeField(page);
}

size_t freeSpace(const uint8_t* page) {
    size_t used = slotAt(slotCount(page));
    size_t low = lowestRow(page);
    if (slotCount(page) >= kMaxRowsPerPage || low < used + kSlotSize) return 0;
    return low - used;
}

std::optional<uint8_t> addRow(uint8_t* page, ByteView row, uint16_t flags) {
    DataPageView check(ByteView(page, kPageSize));
    uint16_t n = slotCount(page);
    if (n >= kMaxRowsPerPage || row.size() + kSlotSize > freeSpace(page)) return std::nullopt;
    size_t start = lowestRow(page) - row.size();
    std::memcpy(page + start, row.data(), row.size());
    setSlotWord(page, n, uint16_t(start | flags));
    storeLE16(page + kRowCount, uint16_t(n + 1));
    setFreeField(page);
    return uint8_t(n);
}

void markDeleted(uint8_t* page, uint8_t slot) {
    DataPageView view(ByteView(page, kPageSize));
    view.row(slot);  // checks that the row exists
    uint16_t w = view.slot(slot);
    setSlotWord(page, slot, uint16_t(w | kSlotDeleted));
}

void removeRow(uint8_t* page, uint8_t slot) {
    DataPageView view(ByteView(page, kPageSize));
    ByteView old = view.row(slot);
    const size_t start = size_t(old.data() - page);
    const size_t length = old.size();
    const size_t low = lowestRow(page);
    if (length > 0) {
        std::memmove(page + low + length, page + low, start - low);
        std::memset(page + low, 0, length);
        uint16_t n = slotCount(page);
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t w = slotWord(page, i);
            // Empty rows at the boundary lie below it too, and move with the rest.
            if (i != slot && (w & kSlotOffsetMask) <= start)
                setSlotWord(page, i, uint16_t(w + length));
        }
    }
    setSlotWord(page, slot, uint16_t((start + length) | kSlotDeleted));
    setFreeField(page);
}

bool empty(const uint8_t* page) {
    uint16_t n = slotCount(page);
    for (uint16_t i = 0; i < n; ++i)
        if ((slotWord(page, i) & kSlotDeleted) != kSlotDeleted) return false;
    return true;
}

size_t rowSpace(const uint8_t* page, uint8_t slot) {
    return DataPageView(ByteView(page, kPageSize)).row(slot).size();
}

void replaceRow(uint8_t* page, uint8_t slot, ByteView row, size_t trailerLength) {
    DataPageView view(ByteView(page, kPageSize));
    ByteView old = view.row(slot);
    if (row.size() > old.size() || trailerLength > row.size())
        throw Error("internal error: a row was rewritten in a space too small for it");
    uint8_t* at = const_cast<uint8_t*>(old.data());
    size_t body = row.size() - trailerLength;
    size_t gap = old.size() - row.size();
    std::memcpy(at, row.data(), body);
    std::memset(at + body, 0, gap);
    std::memcpy(at + body + gap, row.data() + body, trailerLength);
}

void pointTo(uint8_t* page, uint8_t slot, uint32_t target) {
    DataPageView view(ByteView(page, kPageSize));
    ByteView old = view.row(slot);
    if (old.size() < rowformat::kPointerSize) throw CorruptError("row too short to hold a pointer");
    uint8_t* at = const_cast<uint8_t*>(old.data());
    std::memset(at, 0, old.size());
    storeLE32(at + rowformat::kPointer, target);
    uint16_t w = view.slot(slot);
    setSlotWord(page, slot, uint16_t((w & kSlotOffsetMask) | kSlotPointer));
}

}  // namespace jet::datapage
