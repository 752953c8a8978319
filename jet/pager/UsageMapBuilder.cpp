#include "jet/pager/UsageMapBuilder.h"

#include <algorithm>
#include <cstring>

#include "jet/Error.h"
#include "jet/format/Bytes.h"
#include "jet/format/Format.h"

namespace jet {

void UsageMapBuilder::add(uint32_t page) {
    if (!pages_.empty() && page <= pages_.back()) sorted_ = false;
    pages_.push_back(page);
}

void UsageMapBuilder::normalize() const {
    if (sorted_) return;
    std::sort(pages_.begin(), pages_.end());
    pages_.erase(std::unique(pages_.begin(), pages_.end()), pages_.end());
    sorted_ = true;
}

const std::vector<uint32_t>& UsageMapBuilder::pages() const {
    normalize();
    return pages_;
}

bool UsageMapBuilder::fitsInline() const {
    normalize();
    if (pages_.empty()) return true;
    const uint32_t start = pages_.front() / 8 * 8;
    return pages_.back() - start < kInlinePages;
}

std::vector<size_t> UsageMapBuilder::bitmapSlots() const {
    std::vector<size_t> slots;
    if (fitsInline()) return slots;
    for (uint32_t p : pages_) {
        const size_t slot = p / kPagesPerBitmapPage;
        if (slots.empty() || slots.back() != slot) slots.push_back(slot);
    }
    if (slots.back() >= kReferenceSlots)
        throw Error("A usage map cannot describe page " + std::to_string(pages_.back()) +
                    ": the file would be larger than 2 GB.");
    return slots;
}

std::vector<uint8_t> UsageMapBuilder::record(const std::vector<uint32_t>& bitmapPages) const {
    std::vector<uint8_t> r(kRecordSize, 0);
    if (fitsInline()) {
        r[usagemap::kType] = usagemap::kInline;
        const uint32_t start = pages_.empty() ? 0 : pages_.front() / 8 * 8;
        storeLE32(r.data() + usagemap::kInlineStart, start);
        for (uint32_t p : pages_) {
            const uint32_t bit = p - start;
            r[usagemap::kInlineBitmap + bit / 8] |= uint8_t(1u << (bit % 8));
        }
        return r;
    }
    const std::vector<size_t> slots = bitmapSlots();
    if (bitmapPages.size() != slots.size())
        throw Error("A reference usage map needs one bitmap page per slot in use.");
    r[usagemap::kType] = usagemap::kReference;
    for (size_t k = 0; k < slots.size(); ++k)
        storeLE32(r.data() + usagemap::kReferenceTable + usagemap::kSlotSize * slots[k],
                  bitmapPages[k]);
    return r;
}

void UsageMapBuilder::bitmapPage(size_t slot, uint8_t* out) const {
    normalize();
    std::memset(out, 0, kPageSize);
    out[page::kType] = uint8_t(PageType::UsageBitmap);
    out[page::kMark] = page::kMarkValue;
    const uint64_t first = uint64_t(slot) * kPagesPerBitmapPage;
    const uint64_t end = first + kPagesPerBitmapPage;
    auto it = std::lower_bound(pages_.begin(), pages_.end(), first);
    for (; it != pages_.end() && *it < end; ++it) {
        const uint64_t bit = *it - first;
        out[usagemap::kBitmapPageHeader + bit / 8] |= uint8_t(1u << (bit % 8));
    }
}

std::vector<uint8_t> UsageMapBuilder::globalFreeMapRecord(uint32_t pageCount) {
    std::vector<uint8_t> r(kRecordSize, 0);
    for (uint32_t p = pageCount; p < kInlinePages; ++p)
        r[usagemap::kInlineBitmap + p / 8] |= uint8_t(1u << (p % 8));
    return r;
}

}  // namespace jet
