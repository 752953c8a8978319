#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "jet/Value.h"
#include "jet/catalog/TableDef.h"
#include "jet/format/Bytes.h"
#include "jet/format/Format.h"

namespace jet {

class PageSource;
class RowDecoder;

// Visits the live rows of a table read through any page source (the file, or a write
// transaction over it). Throws CorruptError when the structure does not hold together.
enum class ScanOrder {
    RowId,   // pages ascending, slots ascending; relocated rows followed from their id
    Stored,  // the same, but relocated rows where their data lies (id = that location); data
             // that no row pointer leads to is no row and is not listed
};
using RowVisitor = std::function<bool(RowId id, std::vector<Value>& values)>;
void scanTable(const PageSource& source, const TableDef& def, RowDecoder& decoder,
               const RowVisitor& visit, ScanOrder order = ScanOrder::RowId);

// The slots of relocated row data (not row heads) that no row pointer of the table leads to,
// ascending. A write cut short (by another program, without a journal) can leave one: its row
// is not in the table, and the Stored order does not list it.
std::vector<RowId> orphanedRowData(const PageSource& source, const TableDef& def);

// Follows the pointer of a relocated row (the first four bytes of its pointer row) to the slot
// where its data lies; that slot goes to `at` when given. The view returned points into
// `buffer`; it is empty, with `deleted` set, when the chain ends in a deleted row. Throws
// CorruptError when the chain leaves the table's data pages or runs too long.
ByteView followRelocation(const PageSource& source, const TableDef& def, uint32_t pointer,
                          std::vector<uint8_t>& buffer, bool& deleted, RowId* at = nullptr);

// Decodes the row with id `id` (following a relocation) into `out`. Returns false when the row
// is deleted, relocated data rather than a row id, or on a page that is no longer the table's.
bool readRow(const PageSource& source, const TableDef& def, RowId id, RowDecoder& decoder,
             std::vector<Value>& out);

}  // namespace jet
