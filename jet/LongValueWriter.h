#pragma once

#include <cstdint>
#include <vector>

#include "jet/Bytes.h"
#include "jet/TableDef.h"

namespace jet {

class PageAllocator;
class Transaction;

// Stores and frees Memo/OLE values inside a write transaction, in the storage form their size
// calls for (longValueFormFor). Pages belong to the column's owned map; pages with room stay in its
// free-space map; a page left without live rows goes back to the file's free pages.
class LongValueWriter {
public:
    LongValueWriter(Transaction& tx, PageAllocator& alloc) : tx_(tx), alloc_(alloc) {}

    // Writes `payload` for `column`; returns the in-row field (12-byte descriptor, plus the
    // payload when inline). `inRow` false stores even a small payload outside the row.
    std::vector<uint8_t> write(const ColumnDef& column, ByteView payload, bool inRow = true);

    // Frees the value an in-row field describes (nothing to do for inline values).
    void free(const ColumnDef& column, ByteView field);

private:
    uint32_t pageWithRoom(const ColumnDef& column, size_t rowLength);
    uint32_t newPage(const ColumnDef& column);
    void freeRow(const ColumnDef& column, uint32_t rowPointer);

    Transaction& tx_;
    PageAllocator& alloc_;
};

}  // namespace jet
