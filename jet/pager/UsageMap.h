#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "jet/format/Bytes.h"
#include "jet/format/UsageMapFormat.h"

namespace jet {

class PageSource;

// Usage map records (layout in jet/format/UsageMapFormat.h): the one reading of them, shared by the
// reader, the checker and the page allocator, so that no two of them can disagree about which
// pages a map names.
//
// A reference slot holds a bitmap page only when it is a page number: 0 means none, and so does
// a value with the top bit set (Access leaves such values, e.g. 0xFFFFFF80, in slots of the
// global map; no Jet file reaches 2^31 pages). Any other slot must name a bitmap page of the
// file, or the map is corrupt.
namespace usagemap {

// Checks the type byte and the length; throws CorruptError.
void checkRecord(ByteView record);
size_t referenceSlots(ByteView record);
// The bitmap page reference slot `slot` names, or 0 when it names none. Throws CorruptError
// for a page past the end of the file (`pageCount` pages).
uint32_t slotPage(ByteView record, size_t slot, uint32_t pageCount);
}  // namespace usagemap

// Visits the pages whose bit is set, ascending, until `visit` returns false. Pages at or past
// the end of the file are corruption unless `allowPastEnd` (the global free-pages map marks
// every page past the end as free), in which case they are not visited.
void forEachUsageMapPage(ByteView record, const PageSource& source, bool allowPastEnd,
                         const std::function<bool(uint32_t page)>& visit);

// The ascending list of pages a usage map record names.
std::vector<uint32_t> decodeUsageMap(ByteView record, const PageSource& source,
                                     bool allowPastEnd = false);

// Reads the map a row pointer names; a zero pointer is an empty map.
std::vector<uint32_t> readUsageMap(const PageSource& source, uint32_t rowPointer,
                                   bool allowPastEnd = false);

}  // namespace jet
