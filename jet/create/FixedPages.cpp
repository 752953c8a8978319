#include "jet/create/FixedPages.h"

#include <bit>
#include <cstring>

#include "jet/create/PageSink.h"
#include "jet/format/Bytes.h"
#include "jet/format/Format.h"
#include "jet/pager/HeaderMask.h"
#include "jet/pager/UsageMapBuilder.h"

namespace jet::create {

void headerPage(uint8_t* p, double creationDate) {
    using namespace headerpage;
    std::memset(p, 0, kPageSize);
    p[page::kType] = uint8_t(PageType::Header);
    p[page::kMark] = page::kMarkValue;
    std::memcpy(p + kMagic, kMagicText, sizeof kMagicText);
    p[kVersion] = kVersionJet4;
    storeLE32(p + kFreePagesMap, RowId{kGlobalMapsPage, 0}.packed());
    storeLE32(p + kReleasedPagesMap, RowId{kGlobalMapsPage, 1}.packed());
    for (size_t i = 0; i < kSystemTdefCount; ++i)
        storeLE32(p + kSystemTdefPages + sizeof(uint32_t) * i, catalog::kSystemTdefPages[i]);
    storeLE16(p + kCodePage, kCodePageAnsi);
    // The password field holds the empty password XOR-ed with the creation day.
    const uint32_t day = uint32_t(int64_t(creationDate));
    for (size_t at = 0; at < kPasswordBytes; at += sizeof day)
        storeLE32(p + kPassword + at, day);
    storeLE32(p + kBuildStamp, kBuildStampValue);
    storeLE16(p + kSortOrder, kSortGeneral);  // of new text columns, version 0
    storeLE64(p + kCreationDate, std::bit_cast<uint64_t>(creationDate));
    applyHeaderMask(p);
    storeLE32(p + kFormatStamp, kFormatStampValue);
    std::memcpy(p + kVersionText, kVersionTextValue, sizeof kVersionTextValue);
    for (size_t slot = kCommitTable; slot < kPageSize; slot += kCommitSlotSize)
        p[slot + 1] = kCommitSlotIdle;
}

void globalMapsPage(uint8_t* p, uint32_t pageCount) {
    OpenPage page;
    page.start(kGlobalMapsPage, datapage::kGlobalMapsOwner);
    const std::vector<uint8_t> freeMap = UsageMapBuilder::globalFreeMapRecord(pageCount);
    const std::vector<uint8_t> released = UsageMapBuilder().record();
    page.add(freeMap.data(), freeMap.size());
    page.add(released.data(), released.size());
    std::memcpy(p, page.image.data(), kPageSize);
}

void mapHolderPage(uint8_t* p, uint32_t number, const std::vector<std::vector<uint8_t>>& records,
                   size_t first, size_t count) {
    OpenPage page;
    page.start(number, datapage::kMapHolderOwner);
    for (size_t k = first; k < first + count && k < records.size(); ++k)
        page.add(records[k].data(), records[k].size());
    std::memcpy(p, page.image.data(), kPageSize);
}

}  // namespace jet::create
