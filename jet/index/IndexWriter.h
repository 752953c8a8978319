#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jet/catalog/TableDef.h"
#include "jet/index/IndexPage.h"

namespace jet {

class PageAllocator;
class Transaction;

// Changes one index B-tree inside a write transaction: entries are added and removed one at a
// time, pages split when full and are freed when emptied, parent entries follow the last entry
// of their child, leaf and node chains stay linked, and the index's owned-pages map lists every
// page of the tree. The root page never moves.
class IndexWriter {
public:
    IndexWriter(Transaction& tx, PageAllocator& alloc, uint32_t tdefPage,
                const RealIndexDef& index);

    // True when some entry has exactly these key bytes (any row).
    bool containsKey(const std::vector<uint8_t>& key) const;

    // Adds a leaf entry (key + row id). The entry must not be there yet. Keys longer than
    // 1800 bytes are refused with jet::Error (a node page must hold several of them).
    void insert(const IndexEntry& entry);

    // Removes the leaf entry with these key bytes and row id; CorruptError when it is missing.
    void remove(const IndexEntry& entry);

    // Finds the leaf entry of a row when its key cannot be computed (a sort order whose codes
    // the engine does not have): walks the leaves. nullopt when the row has no entry.
    std::optional<IndexEntry> findByRow(RowId row) const;

private:
    Transaction& tx_;
    PageAllocator& alloc_;
    uint32_t tdefPage_;
    const RealIndexDef& index_;
};

}  // namespace jet
