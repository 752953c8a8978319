#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "jet/catalog/TableDef.h"

namespace jet {

// Order of the column descriptors in the definition. Readers sort by column number, but Access
// keeps its own system tables' descriptors by name and user tables' by number.
enum class DescriptorOrder { ColumnNumber, Name };

// Serialises a table definition: the byte string that the TDEF page chain holds once
// assembled (bytes 0..7 are left for the first page's header, which writeTableDefPages fills).
// Takes from `def`: counts, row count, last AutoNumber and increment, table type, map pointers,
// columns (number, type, flags, offsets, lengths, sort order), real indexes (columns, map,
// root, flags, counters), logical indexes (sorted by name, as Access writes them) and the
// long-value map pointers of Memo/OLE columns. Throws jet::Error for a definition that cannot
// be written (too many index columns, a logical index naming a missing real index, ...).
std::vector<uint8_t> encodeTableDef(const TableDef& def,
                                    DescriptorOrder order = DescriptorOrder::ColumnNumber);

// Pages needed for a definition of `length` bytes.
size_t tableDefPageCount(size_t length);

// Cuts the definition into TDEF page images: the first page holds bytes 0..4095, each
// continuation page 4088 more after its own 8-byte header, and every page links the next.
// `pages` must hold tableDefPageCount() page numbers.
void writeTableDefPages(const std::vector<uint8_t>& definition, const std::vector<uint32_t>& pages,
                        const std::function<void(uint32_t page, const uint8_t* image)>& write);

}  // namespace jet
