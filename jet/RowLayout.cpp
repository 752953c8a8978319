#include "jet/RowLayout.h"

#include <cstring>
#include <string>

#include "jet/RowDecoder.h"

namespace jet {

namespace {

uint16_t wordAt(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

}  // namespace

RowFrame rowFrame(ByteView row, bool withVariable) {
    const size_t length = row.size();
    if (length < 2) throw CorruptError("row of " + std::to_string(length) + " bytes");
    RowFrame f;
    f.columns = row.u16(0);
    const size_t maskSize = (f.columns + 7) / 8;
    if (length < 2 + maskSize)
        throw CorruptError("row of " + std::to_string(length) + " bytes cannot hold " +
                           std::to_string(f.columns) + " columns");
    f.maskAt = length - maskSize;
    f.dataEnd = f.maskAt;
    if (withVariable) {
        if (f.maskAt < 6) throw CorruptError("row too short for its variable-column table");
        f.varCount = row.u16(f.maskAt - 2);
        if (2 * f.varCount + 6 > f.maskAt)
            throw CorruptError("row claims " + std::to_string(f.varCount) +
                               " variable columns, more than it can hold");
        f.offsetsAt = f.maskAt - 4;
        f.dataEnd = f.offsetsAt - 2 * f.varCount;  // the EOD word, at 2 or beyond
    }
    return f;
}

ByteView RowFrame::variable(ByteView row, size_t index) const {
    // Inside the trailer: varCount > index keeps both words above dataEnd.
    const uint8_t* slot = row.data() + offsetsAt - 2 * index;
    const size_t start = wordAt(slot);
    const size_t end = wordAt(slot - 2);
    if (start > end || end > dataEnd)
        throw CorruptError("variable column has impossible bounds " + std::to_string(start) + ".." +
                           std::to_string(end));
    return ByteView(row.data() + start, end - start);
}

ByteView rawColumnBytes(const TableDef& def, ByteView row, size_t column) {
    const ColumnDef& c = def.columns.at(column);
    const RowFrame f = rowFrame(row, !c.fixed());
    if (!f.present(row, c.number) || c.type == ColumnType::Boolean) return {};
    if (c.fixed()) {
        size_t size = fixedSizeOf(c.type);
        if (size == 0) size = c.length;
        return row.sub(2 + size_t(c.fixedOffset), size, "fixed column");
    }
    if (c.varIndex >= f.varCount) return {};
    return f.variable(row, c.varIndex);
}

}  // namespace jet
