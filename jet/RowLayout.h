#pragma once

#include <cstddef>

#include "jet/Bytes.h"
#include "jet/TableDef.h"

namespace jet {

// The stored bytes of one column of a row, as they lie in it (for Memo/OLE: the in-row field).
// Empty when the value is Null or the row predates the column. Throws CorruptError for bounds
// the row cannot have.
ByteView rawColumnBytes(const TableDef& def, ByteView row, size_t column);

}  // namespace jet
