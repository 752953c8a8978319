#pragma once

// Every entry an index must hold, computed from the table's rows, in key order: what the sample
// files' indexes are held to, and what dump_index_keys prints.

#include <algorithm>
#include <vector>

#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexTree.h"

namespace jettest {

inline std::vector<jet::IndexEntry> rowIndexEntries(const jet::Database& db,
                                                    const jet::Table& table,
                                                    const jet::RealIndexDef& index) {
    const jet::TableDef& def = jet::DatabaseInternals::definition(table);
    std::vector<jet::IndexEntry> entries;
    db.scan(table, [&](jet::RowId id, std::vector<jet::Value>& values) {
        if (jet::indexIncludesRow(def, index, values))
            entries.push_back(jet::IndexEntry{jet::encodeIndexKey(def, index, values), id, 0});
        return true;
    });
    std::sort(entries.begin(), entries.end(),
              [](const jet::IndexEntry& a, const jet::IndexEntry& b) {
                  return jet::compareEntries(a, b) < 0;
              });
    return entries;
}

}  // namespace jettest
