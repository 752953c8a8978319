#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jet/Value.h"

namespace jet {

namespace os {
class FileSystem;
}

// A column of a table to create. Columns are numbered in the order given.
struct NewColumn {
    std::u16string name;
    ColumnType type = ColumnType::Text;
    uint16_t size = 255;       // Text: characters (1..255); Binary: bytes (1..255)
    bool autoNumber = false;   // Long: rows that leave it Null get 1, 2, 3... in load order
    bool compressible = true;  // Text/Memo: allow Unicode compression
    bool required = false;     // a value must be given: kept as the column's "Required"
                               // property, which Access enforces; the creator refuses Nulls
    uint8_t precision = 18;    // Numeric
    uint8_t scale = 0;         // Numeric
};

struct NewIndexColumn {
    std::u16string column;
    bool ascending = true;
};

struct NewIndex {
    std::u16string name;
    std::vector<NewIndexColumn> columns;
    bool primaryKey = false;  // implies unique and required
    bool unique = false;
    bool ignoreNulls = false;  // rows whose key columns are all Null get no entry
    bool required = false;     // no key column may be Null
};

struct NewTable {
    std::u16string name;
    std::vector<NewColumn> columns;
    std::vector<NewIndex> indexes;
};

// Produces the rows of one table, one Value per column in column order: fills `row` and
// returns true, or returns false after the last row. An exception thrown here aborts the
// creation (and no file is left).
using RowSource = std::function<bool(std::vector<Value>& row)>;

struct CreateOptions {
    bool overwrite = false;                // replace an existing file
    std::optional<double> creationDate;    // OLE date of the header and catalog; default now
    os::FileSystem* fileSystem = nullptr;  // null: the real file system; tests give a double
};

struct CreateResult {
    uint32_t pageCount = 0;
    std::vector<uint32_t> tdefPages;  // per table, in the order given
    std::vector<uint32_t> rowCounts;  // per table
};

// Writes a new Jet 4.0 (Access 2000 format) database holding the engine's system tables and
// the given user tables, loaded with the rows of `sources` (one per table; a missing or empty
// source means no rows). Rows are stored in the order they come, long values streamed to the
// file as they arrive; only the index keys stay in memory until the indexes are built at the
// end. The file appears at `path` only once complete and flushed: it is written to a temporary
// file in the same folder and renamed. Throws jet::Error; on any failure nothing is left.
CreateResult createDatabase(const std::string& path, const std::vector<NewTable>& tables,
                            const std::vector<RowSource>& sources,
                            const CreateOptions& options = {});

}  // namespace jet
