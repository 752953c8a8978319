#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/catalog/TableDef.h"
#include "jet/format/Bytes.h"
#include "jet/format/RowFormat.h"

namespace jet {

// Where the parts of a stored row lie: [column count][fixed data][variable data][EOD word]
// [variable offsets, last first][variable count][null mask]. Every bound is checked against the
// row once, here, so readers of single columns need only the checks named below.
struct RowFrame {
    size_t columns = 0;    // columns the row was written with
    size_t maskAt = 0;     // the null mask, to the end of the row
    size_t varCount = 0;   // variable columns the row holds
    size_t offsetsAt = 0;  // offset word of variable slot 0; slot i lies i words lower
    size_t dataEnd = 0;    // where fixed and variable data must end

    // The column's bit in the null mask (set: a value, or Yes for a Yes/No column).
    bool present(ByteView row, size_t number) const {
        return number < columns && (row.data()[maskAt + number / 8] >> (number % 8) & 1);
    }
    // The bytes of variable slot `index` (< varCount); CorruptError for impossible bounds.
    ByteView variable(ByteView row, size_t index) const;
};

// Reads the row's frame; the variable-column table only when `withVariable` (a table without
// variable columns may leave it out). Throws CorruptError for a frame the row cannot have.
RowFrame rowFrame(ByteView row, bool withVariable);

// The stored bytes of one column of a row, as they lie in it (for Memo/OLE: the in-row field).
// Empty when the value is Null or the row predates the column. Throws CorruptError for bounds
// the row cannot have.
ByteView rawColumnBytes(const TableDef& def, ByteView row, size_t column);

}  // namespace jet
