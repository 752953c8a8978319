#include "jet/lval/LongValueReader.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "jet/format/Format.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"

namespace jet {

namespace {
constexpr uint32_t kWindowPages = 16;
}

LongValueReader::LongValueReader(const PageSource& source) : source_(source) {}

ByteView LongValueReader::lvalRow(uint32_t rowPointer) {
    RowId id = RowId::unpack(rowPointer);
    uint32_t pages = source_.pageCount();
    if (id.page == 0 || id.page >= pages)
        throw CorruptError("long value points to page " + std::to_string(id.page) +
                           ", outside the file");
    const uint8_t* bytes;
    if (id.page - lentFirst_ < lentCount_) {
        bytes = lent_ + size_t(id.page - lentFirst_) * kPageSize;
    } else {
        if (id.page < windowFirst_ || id.page >= windowFirst_ + windowCount_) {
            uint32_t count = std::min(kWindowPages, pages - id.page);
            window_.resize(size_t(count) * kPageSize);
            windowCount_ = 0;  // stays empty if the read fails
            source_.readPages(id.page, count, window_.data());
            windowFirst_ = id.page;
            windowCount_ = count;
        }
        bytes = window_.data() + size_t(id.page - windowFirst_) * kPageSize;
    }
    ByteView page(bytes, kPageSize);
    DataPageView view(page);
    if (view.owner() != datapage::kLongValueOwner)
        throw CorruptError("long value points to page " + std::to_string(id.page) +
                           ", which is not a long-value page");
    ByteView row = view.row(id.slot);
    if ((view.slot(id.slot) & kSlotDeleted) == kSlotDeleted)
        throw CorruptError("long value points to a deleted row on page " + std::to_string(id.page));
    return row;
}

void LongValueReader::read(ByteView field, std::vector<uint8_t>& out) {
    ByteView v = view(field, out);
    if (v.data() != out.data()) out.assign(v.data(), v.data() + v.size());
}

ByteView LongValueReader::view(ByteView field, std::vector<uint8_t>& scratch) {
    uint32_t word = field.u32(longvalue::kLengthWord);
    uint32_t length = word & kLongValueLengthMask;
    uint32_t kind = word & ~kLongValueLengthMask;
    if (kind == kLongValueInline)
        return field.sub(kLongValueDescriptorSize, length, "inline long value");
    // A value cannot be longer than the file that holds it.
    if (uint64_t(length) > uint64_t(source_.pageCount()) * kPageSize)
        throw CorruptError("long value claims " + std::to_string(length) +
                           " bytes, more than the file holds");
    uint32_t pointer = field.u32(longvalue::kPointer);
    if (kind == kLongValueSingle) {
        ByteView row = lvalRow(pointer);
        if (row.size() < length)
            throw CorruptError("long value of " + std::to_string(length) +
                               " bytes found in a row of " + std::to_string(row.size()));
        return row.sub(0, length);
    }
    if (kind != 0) throw CorruptError("long value descriptor has both storage flags");
    scratch.clear();
    std::unordered_set<uint32_t> seen;
    while (scratch.size() < length) {
        if (pointer == 0)
            throw CorruptError("long value chain ends after " + std::to_string(scratch.size()) +
                               " of " + std::to_string(length) + " bytes");
        if (!seen.insert(pointer).second) throw CorruptError("long value chain forms a loop");
        ByteView row = lvalRow(pointer);
        pointer = row.u32(longvalue::kChainNext);
        ByteView data = row.from(longvalue::kChainHeader);
        size_t take = std::min<size_t>(data.size(), length - scratch.size());
        scratch.insert(scratch.end(), data.data(), data.data() + take);
    }
    return ByteView(scratch.data(), scratch.size());
}

}  // namespace jet
