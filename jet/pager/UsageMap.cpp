#include "jet/pager/UsageMap.h"

#include <string>

#include "jet/format/Format.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"

namespace jet {

namespace usagemap {

void checkRecord(ByteView record) {
    if (record.size() < kMinRecordSize)
        throw CorruptError("usage map record of " + std::to_string(record.size()) + " bytes");
    const uint8_t type = record.u8(kType);
    if (type != kInline && type != kReference)
        throw CorruptError("unknown usage map type " + std::to_string(type));
}

size_t referenceSlots(ByteView record) {
    return (record.size() - kReferenceTable) / kSlotSize;
}

uint32_t slotPage(ByteView record, size_t slot, uint32_t pageCount) {
    const uint32_t page = record.u32(kReferenceTable + kSlotSize * slot);
    if (page == 0 || (page & kSlotNone)) return 0;
    if (page >= pageCount)
        throw CorruptError("usage map bitmap page " + std::to_string(page) +
                           " lies past the end of the file");
    return page;
}

}  // namespace usagemap

namespace {

// Visits the set bits of `bitmap`, bit i naming page firstPage + i. False when stopped.
bool visitBits(ByteView bitmap, uint64_t firstPage, uint32_t limit, bool allowPastEnd,
               const std::function<bool(uint32_t)>& visit) {
    const uint8_t* bits = bitmap.data();
    for (size_t byte = 0; byte < bitmap.size(); ++byte) {
        if (bits[byte] == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(bits[byte] >> bit & 1)) continue;
            uint64_t page = firstPage + byte * 8 + uint64_t(bit);
            if (page >= limit) {
                if (allowPastEnd) return true;  // ascending: nothing further is inside the file
                throw CorruptError("usage map names page " + std::to_string(page) +
                                   ", past the end of the file");
            }
            if (!visit(uint32_t(page))) return false;
        }
    }
    return true;
}

}  // namespace

void forEachUsageMapPage(ByteView record, const PageSource& source, bool allowPastEnd,
                         const std::function<bool(uint32_t)>& visit) {
    using namespace usagemap;
    checkRecord(record);
    const uint32_t limit = source.pageCount();
    if (record.u8(kType) == kInline) {
        visitBits(record.from(kInlineBitmap), record.u32(kInlineStart), limit, allowPastEnd, visit);
        return;
    }
    std::vector<uint8_t> bitmapPage(kPageSize);
    for (size_t j = 0; j < referenceSlots(record); ++j) {
        const uint32_t holder = slotPage(record, j, limit);
        if (holder == 0) continue;
        // A slot whose pages all lie past the end names nothing of the file.
        if (allowPastEnd && uint64_t(j) * kPagesPerBitmapPage >= limit) break;
        source.readPage(holder, bitmapPage.data());
        if (bitmapPage[page::kType] != uint8_t(PageType::UsageBitmap))
            throw CorruptError("usage map bitmap page " + std::to_string(holder) +
                               " has page type " + std::to_string(bitmapPage[page::kType]));
        ByteView bits(bitmapPage.data() + kBitmapPageHeader, kPageSize - kBitmapPageHeader);
        if (!visitBits(bits, uint64_t(j) * kPagesPerBitmapPage, limit, allowPastEnd, visit)) return;
    }
}

std::vector<uint32_t> decodeUsageMap(ByteView record, const PageSource& source, bool allowPastEnd) {
    std::vector<uint32_t> pages;
    forEachUsageMapPage(record, source, allowPastEnd, [&](uint32_t page) {
        pages.push_back(page);
        return true;
    });
    return pages;
}

std::vector<uint32_t> readUsageMap(const PageSource& source, uint32_t rowPointer,
                                   bool allowPastEnd) {
    if (rowPointer == 0) return {};
    std::vector<uint8_t> page;
    ByteView record = readRowAt(source, rowPointer, page);
    return decodeUsageMap(record, source, allowPastEnd);
}

}  // namespace jet
