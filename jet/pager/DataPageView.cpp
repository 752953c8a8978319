#include "jet/pager/DataPageView.h"

#include <string>

#include "jet/pager/PageFile.h"

namespace jet {

DataPageView::DataPageView(ByteView page) : page_(page) {
    page_.require(0, kPageSize, "data page");
    if (page_.u8(page::kType) != uint8_t(PageType::Data))
        throw CorruptError("expected a data page, found page type " +
                           std::to_string(page_.u8(page::kType)));
    count_ = page_.u16(datapage::kRowCount);
    if (datapage::slotAt(count_) > kPageSize)
        throw CorruptError("data page claims " + std::to_string(count_) + " rows");
}

ByteView DataPageView::row(uint16_t i) const {
    if (i >= count_)
        throw CorruptError("row " + std::to_string(i) + " does not exist on its page (" +
                           std::to_string(count_) + " rows)");
    size_t start = slot(i) & kSlotOffsetMask;
    size_t end = i == 0 ? kPageSize : (slot(uint16_t(i - 1)) & kSlotOffsetMask);
    if (start < datapage::slotAt(count_) || start > end || end > kPageSize)
        throw CorruptError("row " + std::to_string(i) + " has impossible bounds " +
                           std::to_string(start) + ".." + std::to_string(end));
    return page_.sub(start, end - start, "row");
}

ByteView readRowAt(const PageSource& source, uint32_t rowPointer, std::vector<uint8_t>& buffer,
                   uint16_t* slotWord) {
    RowId id = RowId::unpack(rowPointer);
    if (id.page == 0 || id.page >= source.pageCount())
        throw CorruptError("row pointer to page " + std::to_string(id.page) + ", outside the file");
    buffer.resize(kPageSize);
    source.readPage(id.page, buffer.data());
    DataPageView view(ByteView(buffer.data(), buffer.size()));
    ByteView r = view.row(id.slot);
    if (slotWord) *slotWord = view.slot(id.slot);
    return r;
}

}  // namespace jet
