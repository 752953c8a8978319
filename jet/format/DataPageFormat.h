#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/format/PageFormat.h"

// Data pages (type 01): table rows, long-value rows and usage-map rows, with their slot table.
// Rows are packed from the end of the page down; slot 0's row ends at the page's end and each
// later row ends where the one before it starts.
namespace jet {

namespace datapage {
constexpr size_t kFreeSpace = 0x02;  // 2 bytes
constexpr size_t kOwner = 0x04;      // 4 bytes: the table's TDEF page or one of the k*Owner below
constexpr size_t kStamp = 0x08;      // 4 bytes: first page of a chained long value
constexpr size_t kRowCount = 0x0C;   // 2 bytes: slots on the page
constexpr size_t kSlotTable = 0x0E;  // one slot word per row
constexpr size_t kSlotSize = 2;
constexpr size_t kHeaderSize = kSlotTable;
static_assert(kSlotTable == kRowCount + 2);
constexpr uint16_t kMaxRowsPerPage = 255;         // a row number is one byte
constexpr uint32_t kLongValueOwner = 0x4C41564C;  // "LVAL"
constexpr uint32_t kGlobalMapsOwner = 1;          // on page 1
constexpr uint32_t kMapHolderOwner = 0;           // on pages that hold the tables' usage maps
// A page with less room than this leaves its table's (or column's) free-space map.
constexpr size_t kUsefulFreeSpace = 64;
constexpr size_t slotAt(size_t i) {
    return kSlotTable + kSlotSize * i;
}
}  // namespace datapage

// Slot word: the row's offset and its flags.
constexpr uint16_t kSlotOffsetMask = 0x1FFF;
constexpr uint16_t kSlotPointer = 0x4000;  // row content is a pointer to the relocated row
constexpr uint16_t kSlotNotHead = 0x8000;  // relocated data, or (with kSlotPointer) deleted
constexpr uint16_t kSlotDeleted = 0xC000;

}  // namespace jet
