#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/Value.h"
#include "jet/format/PageFormat.h"
#include "jet/format/ValueFormat.h"

// The table definition (TDEF): a chain of type-02 pages holding one byte string, laid out as
// [table header][real-index counters][column descriptors][column names][real indexes]
// [logical indexes][logical index names][long-value column maps][FF FF].
// Offsets of the header are of that string, whose first 8 bytes are the first page's header.
namespace jet {

// One of the column types of jet/Value.h; a file may name others, which nothing here can read
// or write.
constexpr bool isKnownType(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
        case ColumnType::Byte:
        case ColumnType::Integer:
        case ColumnType::Long:
        case ColumnType::Currency:
        case ColumnType::Single:
        case ColumnType::Double:
        case ColumnType::DateTime:
        case ColumnType::Binary:
        case ColumnType::Text:
        case ColumnType::Ole:
        case ColumnType::Memo:
        case ColumnType::Guid:
        case ColumnType::Numeric:
            return true;
    }
    return false;
}

// The length a column definition declares for a fixed-length type; 0 for the variable ones.
// A Yes/No column declares 1 but keeps its value in the row's null mask.
constexpr uint16_t declaredFixedSize(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
        case ColumnType::Byte:
            return 1;
        case ColumnType::Integer:
            return 2;
        case ColumnType::Long:
        case ColumnType::Single:
            return 4;
        case ColumnType::Currency:
        case ColumnType::Double:
        case ColumnType::DateTime:
            return 8;
        case ColumnType::Guid:
            return 16;
        case ColumnType::Numeric:
            return 17;
        default:
            return 0;
    }
}

static_assert(declaredFixedSize(ColumnType::Numeric) ==
              valueformat::kNumericMagnitude + valueformat::kNumericWords * sizeof(uint32_t));
static_assert(declaredFixedSize(ColumnType::Guid) == valueformat::kGuidSize);

// Column flags (descriptor byte tabledef::column::kFlags).
constexpr uint8_t kColumnFixed = 0x01;
constexpr uint8_t kColumnUpdatable = 0x02;
constexpr uint8_t kColumnAutoLong = 0x04;
constexpr uint8_t kColumnSystem = 0x10;  // on the engine's own tables' columns (meaning unknown)
constexpr uint8_t kColumnFlag20 = 0x20;  // on MSysObjects.Owner (meaning unknown)
constexpr uint8_t kColumnAutoGuid = 0x40;
constexpr uint8_t kColumnHyperlink = 0x80;
// Column extra flags (descriptor byte tabledef::column::kExtraFlags).
constexpr uint8_t kColumnCompressedUnicode = 0x01;

// Real-index flags.
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;

// Logical-index types.
constexpr uint8_t kIndexTypeNormal = 0x00;
constexpr uint8_t kIndexTypePrimaryKey = 0x01;
constexpr uint8_t kIndexTypeForeignKey = 0x02;

constexpr uint16_t kSortGeneral = 0x0409;  // 1033, "General"

namespace tabledef {

// Header of every TDEF page.
constexpr size_t kPageFreeSpace = 0x02;  // 2 bytes
constexpr size_t kPageNext = 0x04;       // 4 bytes: the next page of the chain, 0 at the end
constexpr size_t kPageHeader = 8;

constexpr uint32_t kMagic = 0x0659;  // in the header, every descriptor and logical index

// Table header.
constexpr size_t kLength = 0x08;  // 4 bytes: the whole definition
constexpr size_t kHeaderMagic = 0x0C;
constexpr size_t kRowCount = 0x10;
constexpr size_t kLastAutoNumber = 0x14;
constexpr size_t kAutoNumberIncrement = 0x18;
constexpr size_t kReserved = 0x1C;           // zero up to kTableType
constexpr size_t kTableType = 0x28;          // 1 byte
constexpr size_t kMaxColumns = 0x29;         // 2 bytes: columns written into new rows
constexpr size_t kVarColumns = 0x2B;         // 2 bytes: variable slots ever used
constexpr size_t kColumnCount = 0x2D;        // 2 bytes
constexpr size_t kLogicalIndexCount = 0x2F;  // 4 bytes
constexpr size_t kRealIndexCount = 0x33;     // 4 bytes
constexpr size_t kOwnedPagesMap = 0x37;      // row pointer
constexpr size_t kFreeSpaceMap = 0x3B;       // row pointer
constexpr size_t kHeaderSize = 0x3F;         // the variable part starts here
static_assert(kHeaderSize == kFreeSpaceMap + RowId::kSize);

constexpr uint8_t kTableTypeUser = 0x4E;    // 'N'
constexpr uint8_t kTableTypeSystem = 0x53;  // 'S'

constexpr size_t kMaxTableColumns = 255;
constexpr size_t kMaxNameLength = 64;     // characters of a table, column or index name
constexpr uint16_t kMaxTextLength = 255;  // characters of a Text column, bytes of a Binary one
constexpr uint16_t kNoColumn = 0xFFFF;    // an unused index column slot; the map list's end

// Real-index counters, one per real index after the header.
namespace counter {
constexpr size_t kWord0 = 0;
constexpr size_t kUniqueEntries = 4;
constexpr size_t kSize = 12;
}  // namespace counter

// Column descriptor.
namespace column {
constexpr size_t kType = 0x00;
constexpr size_t kMagic = 0x01;
constexpr size_t kNumber = 0x05;
constexpr size_t kVarIndex = 0x07;
constexpr size_t kOrdinal = 0x09;
constexpr size_t kSortOrder = 0x0B;    // Text/Memo, 2 bytes
constexpr size_t kPrecision = 0x0B;    // Numeric
constexpr size_t kScale = 0x0C;        // Numeric
constexpr size_t kSortVersion = 0x0E;  // Text/Memo
constexpr size_t kFlags = 0x0F;
constexpr size_t kExtraFlags = 0x10;
constexpr size_t kReserved = 0x11;  // 4 zero bytes
constexpr size_t kFixedOffset = 0x15;
constexpr size_t kLength = 0x17;
constexpr size_t kSize = 25;
static_assert(kSize == kLength + 2);
}  // namespace column

// A name: [byte length:2][UTF-16LE].
constexpr size_t kNameLength = 2;

// Real index.
namespace realindex {
constexpr size_t kMagic = 0x00;
constexpr uint32_t kMagicValue = 0x0783;
constexpr size_t kColumns = 0x04;  // kMaxColumns slots of [column number:2][order:1]
constexpr size_t kColumnSlotSize = 3;
constexpr size_t kColumnOrder = 2;  // within a slot
constexpr uint8_t kAscending = 0x01;
constexpr uint8_t kDescending = 0x00;
constexpr uint8_t kAccessFlag = 0x80;  // in the flags of every index Access 2000 and later writes
constexpr size_t kMaxColumns = 10;
constexpr size_t kUsageMap = 0x22;
constexpr size_t kRootPage = 0x26;
constexpr size_t kReserved = 0x2A;  // 4 zero bytes
constexpr size_t kFlags = 0x2E;
constexpr size_t kTail = 0x2F;  // 5 zero bytes
constexpr size_t kSize = 52;
static_assert(kUsageMap == kColumns + kMaxColumns * kColumnSlotSize);
static_assert(kRootPage == kUsageMap + RowId::kSize && kReserved == kRootPage + 4);
static_assert(kFlags == kReserved + 4 && kTail == kFlags + 1 && kSize == kTail + 5);
}  // namespace realindex

// Logical index.
namespace logicalindex {
constexpr size_t kMagic = 0x00;
constexpr size_t kNumber = 0x04;
constexpr size_t kRealIndex = 0x08;
constexpr size_t kRelatedTableType = 0x0C;
constexpr size_t kRelatedIndex = 0x0D;
constexpr size_t kRelatedTablePage = 0x11;
constexpr size_t kCascadeUpdates = 0x15;
constexpr size_t kCascadeDeletes = 0x16;
constexpr size_t kType = 0x17;
constexpr size_t kReserved = 0x18;  // 4 zero bytes
constexpr size_t kSize = 28;
static_assert(kType == kCascadeDeletes + 1 && kSize == kReserved + 4);
constexpr uint32_t kNoRelatedIndex = 0xFFFFFFFFu;
constexpr uint8_t kCascadeNone = 0x04;  // what Access puts in the cascade bytes of plain indexes
}  // namespace logicalindex

// Long-value column maps, up to a kNoColumn word.
namespace lvmap {
constexpr size_t kColumnNumber = 0;
constexpr size_t kOwnedPagesMap = 2;
constexpr size_t kFreeSpaceMap = 6;
constexpr size_t kSize = 10;
static_assert(kSize == kFreeSpaceMap + RowId::kSize);
}  // namespace lvmap

}  // namespace tabledef
}  // namespace jet
