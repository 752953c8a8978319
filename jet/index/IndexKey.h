#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Error.h"
#include "jet/Value.h"
#include "jet/catalog/TableDef.h"

namespace jet {

// Raised when a key would need the codes of a sort order the engine does not have
// (anything but General Legacy, 1033 version 0). Nothing has been changed when it is thrown.
class UnsupportedSortOrder : public Error {
public:
    using Error::Error;
};

// True when text keys of this sort order can be computed.
bool sortOrderSupported(uint16_t lcid, uint8_t version);

// The key bytes of one text value in the General Legacy sort order, without the leading
// present/null flag byte.
std::vector<uint8_t> encodeGeneralLegacyText(std::u16string_view text, bool ascending);

// The complete key of a row for a real index: per index column the flag byte and the
// encoded value, in index order. `row` holds one Value per column of def.columns.
// Throws UnsupportedSortOrder for a non-null text value under an unknown sort order;
// null values never need the sort order.
std::vector<uint8_t> encodeIndexKey(const TableDef& def, const RealIndexDef& index,
                                    const std::vector<Value>& row);

// Every indexed value of the row is null (Yes/No values are never null).
bool allKeyColumnsNull(const TableDef& def, const RealIndexDef& index,
                       const std::vector<Value>& row);
// False when the index leaves this row out: an index that ignores nulls has no entry for a
// row whose indexed values are all null (Yes/No values are never null).
bool indexIncludesRow(const TableDef& def, const RealIndexDef& index,
                      const std::vector<Value>& row);

}  // namespace jet
