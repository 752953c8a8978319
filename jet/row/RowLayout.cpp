#include "jet/row/RowLayout.h"

#include <cstring>
#include <string>

#include "jet/row/RowDecoder.h"

namespace jet {

using namespace rowformat;

RowFrame rowFrame(ByteView row, bool withVariable) {
    const size_t length = row.size();
    if (length < kFixedData) throw CorruptError("row of " + std::to_string(length) + " bytes");
    RowFrame f;
    f.columns = row.u16(kColumnCount);
    const size_t maskSize = nullMaskSize(f.columns);
    if (length < kFixedData + maskSize)
        throw CorruptError("row of " + std::to_string(length) + " bytes cannot hold " +
                           std::to_string(f.columns) + " columns");
    f.maskAt = length - maskSize;
    f.dataEnd = f.maskAt;
    if (withVariable) {
        if (f.maskAt < kFixedData + kVariableTrailer)
            throw CorruptError("row too short for its variable-column table");
        f.varCount = row.u16(f.maskAt - kWordSize);
        if (kWordSize * f.varCount + kFixedData + kVariableTrailer > f.maskAt)
            throw CorruptError("row claims " + std::to_string(f.varCount) +
                               " variable columns, more than it can hold");
        f.offsetsAt = f.maskAt - kVariableTrailer;
        f.dataEnd = f.offsetsAt - kWordSize * f.varCount;  // the EOD word, at kFixedData or beyond
    }
    return f;
}

ByteView RowFrame::variable(ByteView row, size_t index) const {
    // Inside the trailer: varCount > index keeps both words above dataEnd.
    const uint8_t* slot = row.data() + offsetsAt - kWordSize * index;
    const size_t start = loadLE16(slot);
    const size_t end = loadLE16(slot - kWordSize);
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
        return row.sub(kFixedData + size_t(c.fixedOffset), size, "fixed column");
    }
    if (c.varIndex >= f.varCount) return {};
    return f.variable(row, c.varIndex);
}

}  // namespace jet
