#include "jet/RowLayout.h"

#include <string>

#include "jet/RowDecoder.h"

namespace jet {

ByteView rawColumnBytes(const TableDef& def, ByteView row, size_t column) {
    const ColumnDef& c = def.columns.at(column);
    const size_t rowColumns = row.u16(0);
    const size_t maskSize = (rowColumns + 7) / 8;
    if (row.size() < 2 + maskSize) throw CorruptError("row too short for its null mask");
    const size_t maskAt = row.size() - maskSize;
    const bool present =
        c.number < rowColumns && (row.u8(maskAt + c.number / 8) >> (c.number % 8) & 1);
    if (!present || c.type == ColumnType::Boolean) return {};
    if (c.fixed()) {
        size_t size = fixedSizeOf(c.type);
        if (size == 0) size = c.length;
        return row.sub(2 + size_t(c.fixedOffset), size, "fixed column");
    }
    if (maskAt < 4) throw CorruptError("row too short for its variable-column table");
    const size_t varCount = row.u16(maskAt - 2);
    if (2 * varCount + 4 > maskAt - 2) throw CorruptError("row claims too many variable columns");
    if (c.varIndex >= varCount) return {};
    const size_t offsetsAt = maskAt - 4;
    const size_t dataEnd = offsetsAt - 2 * varCount;
    const size_t start = row.u16(offsetsAt - 2 * size_t(c.varIndex));
    const size_t end = row.u16(offsetsAt - 2 * (size_t(c.varIndex) + 1));
    if (start > end || end > dataEnd)
        throw CorruptError("variable column has impossible bounds " + std::to_string(start) +
                           ".." + std::to_string(end));
    return row.sub(start, end - start);
}

}  // namespace jet
