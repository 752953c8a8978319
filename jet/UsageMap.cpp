#include "jet/UsageMap.h"

#include <string>

#include "jet/DataPage.h"
#include "jet/Format.h"
#include "jet/PageFile.h"

namespace jet {

namespace {
constexpr uint8_t kInlineMap = 0;
constexpr uint8_t kReferenceMap = 1;
constexpr size_t kBitmapPageHeader = 4;
constexpr uint64_t kPagesPerBitmapPage = (kPageSize - kBitmapPageHeader) * 8;  // 32736

void addBits(ByteView bitmap, uint64_t firstPage, uint32_t limit, bool allowPastEnd,
             std::vector<uint32_t>& out) {
    const uint8_t* bits = bitmap.data();
    for (size_t byte = 0; byte < bitmap.size(); ++byte) {
        if (bits[byte] == 0) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(bits[byte] >> bit & 1)) continue;
            uint64_t page = firstPage + byte * 8 + uint64_t(bit);
            if (page >= limit) {
                if (allowPastEnd) return;  // ascending: nothing further is inside the file
                throw CorruptError("usage map names page " + std::to_string(page) +
                                   ", past the end of the file");
            }
            out.push_back(uint32_t(page));
        }
    }
}
}  // namespace

std::vector<uint32_t> decodeUsageMap(ByteView record, const PageSource& source, bool allowPastEnd) {
    std::vector<uint32_t> pages;
    uint32_t limit = source.pageCount();
    uint8_t type = record.u8(0);
    if (type == kInlineMap) {
        uint32_t start = record.u32(1);
        addBits(record.from(5), start, limit, allowPastEnd, pages);
    } else if (type == kReferenceMap) {
        size_t slots = (record.size() - 1) / 4;
        std::vector<uint8_t> bitmapPage(kPageSize);
        for (size_t j = 0; j < slots; ++j) {
            uint32_t holder = record.u32(1 + 4 * j);
            if (holder == 0) continue;
            if (holder >= limit)
                throw CorruptError("usage map bitmap page " + std::to_string(holder) +
                                   " lies past the end of the file");
            source.readPage(holder, bitmapPage.data());
            if (bitmapPage[0] != uint8_t(PageType::UsageBitmap))
                throw CorruptError("usage map bitmap page " + std::to_string(holder) +
                                   " has page type " + std::to_string(bitmapPage[0]));
            ByteView bits(bitmapPage.data() + kBitmapPageHeader, kPageSize - kBitmapPageHeader);
            addBits(bits, j * kPagesPerBitmapPage, limit, allowPastEnd, pages);
        }
    } else {
        throw CorruptError("unknown usage map type " + std::to_string(type));
    }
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
