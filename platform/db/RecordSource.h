#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jet/Value.h"

namespace db {

// What the engine reports about one column of a row set.
struct ColumnInfo {
    std::u16string name;
    jet::ColumnType type = jet::ColumnType::Text;
    int size = 0;            // Text: declared length in characters
    bool required = false;   // a value must be given
    bool updatable = false;  // the engine writes this column (not an AutoNumber)
    bool autoIncrement = false;
};

// One table as the engine delivers it: its columns, its rows in the engine's order, and the
// writes. Each write is complete and durable when it returns, or throws with the engine's
// message; `expected` is the row as the caller read it, so a row changed by another process
// since then fails as a conflict.
class RecordSource {
public:
    virtual ~RecordSource() = default;

    virtual std::vector<ColumnInfo> columns() const = 0;
    virtual bool updatable() const = 0;

    using RowVisitor = std::function<bool(jet::RowId id, std::vector<jet::Value>& values)>;
    virtual void scan(const RowVisitor& visit) const = 0;
    // The same rows with only the columns marked true in `columns` read; the others may come
    // as Null. Storage that can leave nothing out reads them all.
    virtual void scan(const std::vector<bool>& columns, const RowVisitor& visit) const;
    // The row `id` (as scan gives it) as the storage holds it now, with at least the columns
    // marked true; false when it holds no such row any more. Storage that cannot reach a row
    // by its id finds it by a scan.
    virtual bool readRow(jet::RowId id, const std::vector<bool>& columns,
                         std::vector<jet::Value>& values) const;

    // What holding every row in memory will take, as far as the storage tells without reading
    // the rows; 0 = unknown. For reserving room only, never trusted: `rows` is the count the
    // table keeps (it may be stale), `textUnits` an upper bound on the UTF-16 code units of
    // any one text column.
    struct SizeHint {
        size_t rows = 0;
        size_t textUnits = 0;
    };
    virtual SizeHint sizeHint() const { return {}; }

    // `values` has one Value per column; AutoNumber columns come back filled in.
    virtual jet::RowId insertRow(std::vector<jet::Value>& values) = 0;
    virtual void updateRow(jet::RowId id, const std::vector<jet::Value>& expected,
                           const std::vector<std::pair<size_t, jet::Value>>& changes) = 0;
    virtual void deleteRow(jet::RowId id, const std::vector<jet::Value>& expected) = 0;
};

// An open database: hands out its tables.
class DataStore {
public:
    virtual ~DataStore() = default;
    // Throws with the engine's message when there is no such table.
    virtual std::unique_ptr<RecordSource> openTable(std::u16string_view name) = 0;
};

// What a connection hands to the engine when it opens.
struct StoreOptions {
    std::string dataSource;   // the file name as given (relative names: the working directory)
    std::u16string password;  // the database password; empty = none
    bool readOnly = false;
};

using StoreOpener = std::function<std::unique_ptr<DataStore>(const StoreOptions&)>;

}  // namespace db
