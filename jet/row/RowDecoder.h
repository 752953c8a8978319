#pragma once

#include <cstdint>
#include <vector>

#include "jet/Value.h"
#include "jet/catalog/TableDef.h"
#include "jet/format/Bytes.h"
#include "jet/lval/LongValueReader.h"

namespace jet {

class PageSource;

// Turns the bytes of a table row into one Value per column of the definition (column-number
// order). Tolerates what old rows look like: fewer columns or variable slots than the current
// definition (those values are Null), bytes of deleted columns, unknown column types (Null).
class RowDecoder {
public:
    RowDecoder(const TableDef& def, const PageSource& source);

    // Decodes only the columns marked true (the others stay Null); all by default.
    void select(const std::vector<bool>& wanted);
    // Some column it decodes is a long value (Memo, OLE), whose data may lie on other pages.
    bool readsLongValues() const;

    // Fills `out` (resized to the column count). Values already in `out` lend their storage:
    // a scan passes the same vector for every row so strings keep their capacity.
    void decode(ByteView row, std::vector<Value>& out);

    // Pages the caller holds in memory, for Memo/OLE values stored on them (see
    // LongValueReader::lend).
    void lendPages(uint32_t first, uint32_t count, const uint8_t* pages) {
        longValues_.lend(first, count, pages);
    }

private:
    // What decoding a column takes, worked out once per table.
    struct Plan {
        ColumnType type = ColumnType::Text;
        uint16_t number = 0;
        uint16_t varIndex = 0;
        uint32_t fixedAt = 0;  // offset in the row (fixed columns)
        uint32_t size = 0;     // bytes in the fixed area
        bool wanted = true;
        bool known = true;  // a type the engine reads; others are Null
        bool fixed = false;
        bool boolean = false;
    };

    void decodeFixed(size_t column, const uint8_t* p, size_t size, Value& out);
    void decodeVariable(size_t column, ByteView bytes, Value& out);

    const TableDef& def_;
    LongValueReader longValues_;
    std::vector<Plan> plans_;
    std::vector<uint8_t> scratch_;
    bool hasVariable_ = false;
};

// Fixed storage size of a column type; 0 for Boolean, types stored by length and unknown ones.
size_t fixedSizeOf(ColumnType type);

}  // namespace jet
