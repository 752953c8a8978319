#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "jet/catalog/TableDef.h"
#include "jet/format/Bytes.h"

namespace jet {

class PageAllocator;
class Transaction;

// A long value too large for one row is a chain: one chunk per page, each row
// [pointer to the next chunk's row][data]. The pages a chain of `length` bytes takes:
size_t longValueChainPages(size_t length);
// Lays `payload` out over `pages` (longValueChainPages of them, in chain order): `page(n)` gives
// the image of page n, already initialised as an empty long-value page, to take chunk's row.
// Returns the in-row field that leads to the chain.
std::vector<uint8_t> writeLongValueChain(ByteView payload, const std::vector<uint32_t>& pages,
                                         const std::function<uint8_t*(uint32_t)>& page);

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
