#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/catalog/TableDef.h"
#include "jet/format/Bytes.h"

namespace jet {

class PageSource;

// Reads a table definition: follows the TDEF page chain from `tdefPage`, then parses the
// header, columns (returned in column-number order), indexes and long-value column maps.
// Throws CorruptError when the definition does not hold together.
TableDef readTableDef(const PageSource& source, uint32_t tdefPage, std::u16string name);

// Parses an already assembled definition (first page whole, then bytes 8.. of each
// continuation page).
TableDef parseTableDef(ByteView definition);

// The assembled definition bytes and the pages they came from.
std::vector<uint8_t> assembleTableDef(const PageSource& source, uint32_t tdefPage,
                                      std::vector<uint32_t>* pages = nullptr);

}  // namespace jet
