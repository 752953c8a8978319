#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/catalog/TableDef.h"
#include "jet/create/Creator.h"

// Table definitions for a new file: columns laid out and numbered, indexes added, a user
// table's definition made from its description and checked.
namespace jet::create {

// A column of the given type, declared length and flags; Text and Memo sort as General.
ColumnDef makeColumn(std::u16string name, ColumnType type, uint16_t length, uint8_t flags);

// Numbers the columns in order, packs the fixed ones into the fixed area and gives the
// variable ones their slots. Fixed columns carry the count of variable columns before them
// in their slot field, as Access's own tables do.
void layoutColumns(TableDef& def);

// Adds a real index and the logical index that names it.
void addIndex(TableDef& def, std::u16string name, std::vector<IndexColumn> columns, uint8_t flags,
              uint8_t type, uint32_t logicalNumber);

// The definition of a user table; throws jet::Error for names, sizes, types and indexes that
// cannot be created.
TableDef userTableDef(const NewTable& table);

}  // namespace jet::create
