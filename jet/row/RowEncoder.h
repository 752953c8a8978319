#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "jet/Value.h"
#include "jet/catalog/TableDef.h"
#include "jet/format/Bytes.h"
#include "jet/format/Format.h"

namespace jet {

// Turns one Value per column (column-number order, as TableDef::columns) into the bytes of a
// table row. Memo/OLE columns are not stored here: the caller first writes each long value
// wherever it belongs and hands in the in-row field (12-byte descriptor, plus the payload when
// inline), so the same encoder serves bulk creation and row-by-row writes.
class RowEncoder {
public:
    explicit RowEncoder(const TableDef& def);

    // `longFields[i]` is the stored field of column i when it is a Memo/OLE column with a
    // non-null value (ignored otherwise; may be empty when the table has no such column).
    // Throws jet::Error naming the column when a value does not fit its column, and when the
    // row would be longer than kMaxRowSize.
    void encode(const std::vector<Value>& row, const std::vector<std::vector<uint8_t>>& longFields,
                std::vector<uint8_t>& out) const;
    std::vector<uint8_t> encode(const std::vector<Value>& row,
                                const std::vector<std::vector<uint8_t>>& longFields = {}) const;

    // The one rule for where a row's long values go, for every writer (creating a file,
    // inserting, updating): a payload of up to kLongValueInlineMax bytes stays in the row unless
    // the row would then be longer than kMaxRowSize; then every payload kept in the row moves
    // out. `moveOut(column, payload)` stores a payload outside the row and returns the field
    // that replaces its inline one; `longFields` is updated. Throws as encode() when the row is
    // still too long.
    using LongValueMover = std::function<std::vector<uint8_t>(size_t column, ByteView payload)>;
    void encode(const std::vector<Value>& row, std::vector<std::vector<uint8_t>>& longFields,
                const LongValueMover& moveOut, std::vector<uint8_t>& out) const;

    // Checks that a value may be stored in a column: its type, Text length, Binary length.
    static void checkValue(const ColumnDef& column, const Value& value);

    const TableDef& tableDef() const { return def_; }

private:
    // False, with `out` incomplete, when the row would be longer than kMaxRowSize.
    bool encodeIfFits(const std::vector<Value>& row,
                      const std::vector<std::vector<uint8_t>>& longFields,
                      std::vector<uint8_t>& out) const;
    [[noreturn]] void tooLong() const;

    const TableDef& def_;
    size_t fixedAreaSize_ = 0;
    size_t nullMaskSize_ = 0;
    std::vector<int> columnOfVarSlot_;  // live column per variable slot, -1 for a deleted one
};

}  // namespace jet
