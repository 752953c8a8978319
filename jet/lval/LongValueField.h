#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/Value.h"
#include "jet/catalog/TableDef.h"

namespace jet {

// Long values (Memo/OLE): how a payload is kept (thresholds in jet/format/LongValueFormat.h).
enum class LongValueForm { Inline, SingleRow, Chain };

// The form for a payload; `inRow` false when it must not stay in the row (the row is too long).
LongValueForm longValueFormFor(size_t payloadLength, bool inRow = true);

// The stored bytes of a Memo (text, compressed when the column allows it) or OLE value.
// Throws jet::Error when the value is not of the column's type.
std::vector<uint8_t> encodeLongValuePayload(const ColumnDef& column, const Value& value);

// In-row fields. Chains carry a stamp that must match bytes 8..11 of the chain's first page;
// writers put 0 in both places.
std::vector<uint8_t> inlineLongValueField(const std::vector<uint8_t>& payload);
std::vector<uint8_t> storedLongValueField(LongValueForm form, size_t payloadLength, RowId firstRow,
                                          uint32_t stamp = 0);

}  // namespace jet
