#include "jet/lval/LongValueWriter.h"

#include <string>
#include <unordered_set>

#include "jet/format/Format.h"
#include "jet/lval/LongValueField.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/DataPageWriter.h"
#include "jet/pager/PageAllocator.h"
#include "jet/pager/Transaction.h"
#include "jet/pager/UsageMap.h"
#include "text/Utf8.h"

namespace jet {

size_t longValueChainPages(size_t length) {
    return (length + kLongValueChunkMax - 1) / kLongValueChunkMax;
}

std::vector<uint8_t> writeLongValueChain(ByteView payload, const std::vector<uint32_t>& pages,
                                         const std::function<uint8_t*(uint32_t)>& page) {
    std::vector<uint8_t> row;
    for (size_t i = 0; i < pages.size(); ++i) {
        const size_t from = i * kLongValueChunkMax;
        const size_t take = std::min(kLongValueChunkMax, payload.size() - from);
        row.assign(longvalue::kChainHeader, 0);
        if (i + 1 < pages.size())
            storeLE32(row.data() + longvalue::kChainNext, RowId{pages[i + 1], 0}.packed());
        row.insert(row.end(), payload.data() + from, payload.data() + from + take);
        if (!datapage::addRow(page(pages[i]), ByteView(row.data(), row.size())))
            throw Error("internal error: a long-value chunk does not fit its page");
    }
    return storedLongValueField(LongValueForm::Chain, payload.size(), RowId{pages[0], 0});
}

uint32_t LongValueWriter::newPage(const ColumnDef& column) {
    uint32_t page = alloc_.allocate();
    datapage::init(tx_.pageForWrite(page), datapage::kLongValueOwner);
    setUsageMapBit(tx_, alloc_, column.lvOwnedMap, page, true);
    setUsageMapBit(tx_, alloc_, column.lvFreeMap, page, true);
    return page;
}

uint32_t LongValueWriter::pageWithRoom(const ColumnDef& column, size_t rowLength) {
    std::vector<uint8_t> image(kPageSize);
    for (uint32_t page : readUsageMap(tx_, column.lvFreeMap)) {
        tx_.readPage(page, image.data());
        if (image[page::kType] != uint8_t(PageType::Data) ||
            ByteView(image.data(), kPageSize).u32(datapage::kOwner) != datapage::kLongValueOwner)
            continue;
        if (datapage::freeSpace(image.data()) >= rowLength + datapage::kSlotSize) return page;
    }
    return newPage(column);
}

std::vector<uint8_t> LongValueWriter::write(const ColumnDef& column, ByteView payload, bool inRow) {
    if (payload.size() > kLongValueLengthMask)
        throw Error("The value is too large for column '" + text::toUtf8(column.name) + "'.");
    const LongValueForm form = longValueFormFor(payload.size(), inRow);
    if (form == LongValueForm::Inline)
        return inlineLongValueField(
            std::vector<uint8_t>(payload.data(), payload.data() + payload.size()));
    if (form == LongValueForm::SingleRow) {
        uint32_t page = pageWithRoom(column, payload.size());
        uint8_t* image = tx_.pageForWrite(page);
        auto slot = datapage::addRow(image, payload);
        if (!slot) throw Error("internal error: no room on a long-value page");
        if (datapage::freeSpace(image) < datapage::kUsefulFreeSpace)
            setUsageMapBit(tx_, alloc_, column.lvFreeMap, page, false);
        return storedLongValueField(form, payload.size(), RowId{page, *slot});
    }
    // Pages are taken first so every row can name its successor.
    std::vector<uint32_t> pages(longValueChainPages(payload.size()));
    for (auto& p : pages) {
        p = alloc_.allocate();
        datapage::init(tx_.pageForWrite(p), datapage::kLongValueOwner);
        setUsageMapBit(tx_, alloc_, column.lvOwnedMap, p, true);
    }
    return writeLongValueChain(payload, pages, [this](uint32_t p) { return tx_.pageForWrite(p); });
}

void LongValueWriter::freeRow(const ColumnDef& column, uint32_t rowPointer) {
    RowId id = RowId::unpack(rowPointer);
    if (id.page == 0 || id.page >= tx_.pageCount())
        throw CorruptError("long value points outside the file");
    uint8_t* image = tx_.pageForWrite(id.page);
    DataPageView view(ByteView(image, kPageSize));
    if (view.owner() != datapage::kLongValueOwner)
        throw CorruptError("long value points to a page that is not a long-value page");
    if ((view.slot(id.slot) & kSlotDeleted) == kSlotDeleted)
        throw CorruptError("long value points to a deleted row");
    datapage::removeRow(image, id.slot);
    if (datapage::empty(image)) {
        setUsageMapBit(tx_, alloc_, column.lvOwnedMap, id.page, false);
        setUsageMapBit(tx_, alloc_, column.lvFreeMap, id.page, false);
        alloc_.release(id.page);
    } else if (datapage::freeSpace(image) >= datapage::kUsefulFreeSpace) {
        setUsageMapBit(tx_, alloc_, column.lvFreeMap, id.page, true);
    }
}

void LongValueWriter::free(const ColumnDef& column, ByteView field) {
    uint32_t word = field.u32(longvalue::kLengthWord);
    uint32_t kind = word & ~kLongValueLengthMask;
    if (kind == kLongValueInline) return;
    uint32_t pointer = field.u32(longvalue::kPointer);
    if (kind == kLongValueSingle) {
        freeRow(column, pointer);
        return;
    }
    uint32_t length = word & kLongValueLengthMask;
    std::unordered_set<uint32_t> seen;
    std::vector<uint8_t> buffer;
    size_t covered = 0;
    while (pointer != 0 && covered < length) {
        if (!seen.insert(pointer).second) throw CorruptError("long value chain forms a loop");
        ByteView row = readRowAt(tx_, pointer, buffer);
        uint32_t next = row.u32(longvalue::kChainNext);
        covered += row.size() - longvalue::kChainHeader;
        freeRow(column, pointer);
        pointer = next;
    }
}

}  // namespace jet
