#include "jet/row/DataPageWriter.h"

#include <cstring>
#include <string>

#include "jet/row/DataPage.h"
#include "jet/Error.h"
#include "jet/format/Format.h"

namespace jet::datapage {

namespace {

constexpr size_t kSlots = DataPageView::kSlotTable;
constexpr uint16_t kMaxRows = 255;

uint16_t slotCount(const uint8_t* page) { return ByteView(page, kPageSize).u16(0x0C); }
uint16_t slotWord(const uint8_t* page, size_t i) { return ByteView(page, kPageSize).u16(kSlots + 2 * i); }

// Start of the lowest row, i.e. the end of the free gap.
size_t lowestRow(const uint8_t* page) {
    uint16_t n = slotCount(page);
    size_t low = kPageSize;
    for (uint16_t i = 0; i < n; ++i) low = std::min<size_t>(low, slotWord(page, i) & kSlotOffsetMask);
    return low;
}

void setFreeField(uint8_t* page) {
    size_t used = kSlots + 2 * size_t(slotCount(page));
    size_t low = lowestRow(page);
    put16(page + 2, uint16_t(low > used ? low - used : 0));
}

}  // namespace

void init(uint8_t* page, uint32_t owner) {
    std::memset(page, 0, kPageSize);
    page[0] = uint8_t(PageType::Data);
    page[1] = 0x01;
    put32(page + 4, owner);
    setFreeField(page);
}

size_t freeSpace(const uint8_t* page) {
    size_t used = kSlots + 2 * size_t(slotCount(page));
    size_t low = lowestRow(page);
    if (slotCount(page) >= kMaxRows || low < used + 2) return 0;
    return low - used;
}

std::optional<uint8_t> addRow(uint8_t* page, ByteView row, uint16_t flags) {
    DataPageView check(ByteView(page, kPageSize));
    uint16_t n = slotCount(page);
    if (n >= kMaxRows || row.size() + 2 > freeSpace(page)) return std::nullopt;
    size_t start = lowestRow(page) - row.size();
    std::memcpy(page + start, row.data(), row.size());
    put16(page + kSlots + 2 * size_t(n), uint16_t(start | flags));
    put16(page + 0x0C, uint16_t(n + 1));
    setFreeField(page);
    return uint8_t(n);
}

void markDeleted(uint8_t* page, uint8_t slot) {
    DataPageView view(ByteView(page, kPageSize));
    view.row(slot);  // checks that the row exists
    uint16_t w = view.slot(slot);
    put16(page + kSlots + 2 * size_t(slot), uint16_t(w | kSlotDeleted));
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
                put16(page + kSlots + 2 * size_t(i), uint16_t(w + length));
        }
    }
    put16(page + kSlots + 2 * size_t(slot), uint16_t((start + length) | kSlotDeleted));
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
    if (old.size() < 4) throw CorruptError("row too short to hold a pointer");
    uint8_t* at = const_cast<uint8_t*>(old.data());
    std::memset(at, 0, old.size());
    put32(at, target);
    uint16_t w = view.slot(slot);
    put16(page + kSlots + 2 * size_t(slot), uint16_t((w & kSlotOffsetMask) | kSlotPointer));
}

}  // namespace jet::datapage
