#pragma once

#include <cstdint>

// Constants of the Jet 4.0 file format (Access 2000/2002/2003).
namespace jet {

constexpr uint32_t kPageSize = 4096;

enum class PageType : uint8_t {
    Header = 0x00,
    Data = 0x01,  // table rows, long values ("LVAL") and usage-map rows
    TableDef = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageBitmap = 0x05,
};

enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
};

// One of the types above (a file may name others, which nothing here can read or write).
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

// Column flags (descriptor byte 0x0F).
constexpr uint8_t kColumnFixed = 0x01;
constexpr uint8_t kColumnUpdatable = 0x02;
constexpr uint8_t kColumnAutoLong = 0x04;
constexpr uint8_t kColumnAutoGuid = 0x40;
constexpr uint8_t kColumnHyperlink = 0x80;
// Column extra flags (descriptor byte 0x10).
constexpr uint8_t kColumnCompressedUnicode = 0x01;

// Real-index flags.
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;

// Logical-index types.
constexpr uint8_t kIndexTypeNormal = 0x00;
constexpr uint8_t kIndexTypePrimaryKey = 0x01;
constexpr uint8_t kIndexTypeForeignKey = 0x02;

// Row slot flags.
constexpr uint16_t kSlotOffsetMask = 0x1FFF;
constexpr uint16_t kSlotPointer = 0x4000;  // row content is a pointer to the relocated row
constexpr uint16_t kSlotNotHead = 0x8000;  // relocated data, or (with kSlotPointer) deleted
constexpr uint16_t kSlotDeleted = 0xC000;

// Long-value descriptor flags (top bits of the 32-bit length).
constexpr uint32_t kLongValueInline = 0x80000000u;
constexpr uint32_t kLongValueSingle = 0x40000000u;
constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFFu;

// Catalog.
constexpr uint32_t kCatalogTdefPage = 2;
constexpr int32_t kTablesContainerId = 0x0F000001;
constexpr int16_t kObjectTypeTable = 1;
constexpr uint32_t kObjectFlagSystem = 0x80000002u;  // either bit marks a system object
constexpr uint32_t kObjectFlagHidden = 0x00000008u;

constexpr uint16_t kSortGeneral = 0x0409;  // 1033, "General"
constexpr uint32_t kMaxRowSize = 4060;

// A row's location: page << 8 | slot.
struct RowId {
    uint32_t page = 0;
    uint8_t slot = 0;
    uint32_t packed() const { return page << 8 | slot; }
    static RowId unpack(uint32_t v) { return RowId{v >> 8, uint8_t(v & 0xFF)}; }
    friend bool operator==(const RowId&, const RowId&) = default;
    friend auto operator<=>(const RowId&, const RowId&) = default;
};

}  // namespace jet
