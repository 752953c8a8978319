#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/Table.h"
#include "jet/Value.h"

namespace jet {

namespace os {
class FileSystem;
}

struct OpenOptions {
    bool readOnly = false;    // a file that cannot be written opens read-only anyway
    std::u16string password;  // the database password; empty = none
    // Where the file lives: null for the real file system; tests give a double. It must
    // outlive the Database.
    os::FileSystem* fileSystem = nullptr;
};

// One row of the catalog (MSysObjects).
struct CatalogEntry {
    std::u16string name;
    int32_t id = 0;  // for tables: the TDEF page
    int32_t parentId = 0;
    int16_t type = 0;
    uint32_t flags = 0;
    bool isUserTable() const;  // a table in the Tables container that is not a system object
};

// An open Jet 4.0 database file. Opened shared: other processes may read and write it too.
// Every method throws jet::Error with a message meant for the user.
class Database {
public:
    // Fails with "Could not find file '<abs path>'." for a missing file,
    // "Unrecognized database format '<abs path>'." for anything that is not a Jet 4.0 file
    // (Jet 3, ACE, empty, truncated, foreign), "Not a valid password." for a wrong password.
    static std::unique_ptr<Database> open(const std::string& path, const OpenOptions& options = {});
    ~Database();

    const std::string& path() const;  // absolute
    bool writable() const;            // opened for writing (file and folder writable)
    uint16_t defaultSortOrder() const;

    std::vector<CatalogEntry> catalog() const;     // every live catalog row, in storage order
    std::vector<CatalogEntry> userTables() const;  // user tables, in storage order

    // Finds a table by name, ignoring letter case; throws when there is none.
    Table table(std::u16string_view name) const;
    Table tableAt(uint32_t tdefPage, std::u16string name) const;

    // Visits every live row in the engine's order: data pages ascending, slots ascending;
    // deleted rows skipped, relocated rows followed. `values` holds one Value per column of
    // table.columns. Return false from the callback to stop.
    using RowVisitor = std::function<bool(RowId id, std::vector<Value>& values)>;
    void scan(const Table& table, const RowVisitor& visit) const;
    // The same rows in the order their bytes lie in the file: a relocated row comes where its
    // data now is, as simple readers list it (the order of `vrk export`); `id` is then that
    // location, not the row's id. Relocated data that no row leads to is no row and is left out.
    void scanStored(const Table& table, const RowVisitor& visit) const;
    std::vector<std::vector<Value>> readAll(const Table& table) const;

    // Reading chosen columns: `columns` marks with true the columns to decode (one flag per
    // column of table.columns); the others come as Null. Long values (Memo, OLE) not asked for
    // are not read, nor the pages that hold nothing else, so a table's short columns can be
    // read without its long text.
    void scan(const Table& table, const std::vector<bool>& columns, const RowVisitor& visit) const;
    // The row `id` (as scan gives it) as the file holds it now, with the columns marked true
    // decoded. False when there is no such row any more: removed, or its page no longer the
    // table's.
    bool readRow(const Table& table, RowId id, const std::vector<bool>& columns,
                 std::vector<Value>& values) const;

    // --- Writing. Each call is one complete, durable change of the file (all or nothing),
    // made under the file's write lock; it re-reads what it touches, so a row changed or removed
    // by another process since the caller read it fails with the conflict message
    // "Row cannot be located for updating. Some values may have been changed since it was last
    // read." and changes nothing.

    // False when the file was opened read-only (or cannot be written), or the table cannot be
    // changed by this engine; callers then refuse edits up front.
    bool updatable(const Table& table) const;
    struct ColumnAccess {
        bool required = false;   // a value must be given (Null refused)
        bool updatable = false;  // the engine sets this column (AutoNumber columns it does not)
    };
    ColumnAccess columnAccess(const Table& table, size_t column) const;

    // Adds a row. `values` has one Value per column (Null = no value); AutoNumber columns are
    // filled with their new value. Returns the new row's id.
    RowId insertRow(const Table& table, std::vector<Value>& values);
    // Sets `changes` (column index, new value) in the row `id` that the caller read as `expected`.
    void updateRow(const Table& table, RowId id, const std::vector<Value>& expected,
                   const std::vector<std::pair<size_t, Value>>& changes);
    // Removes the row `id` that the caller read as `expected`.
    void deleteRow(const Table& table, RowId id, const std::vector<Value>& expected);

    // The size of the file in bytes when it was last read: a bound for estimates of what it
    // holds.
    uint64_t fileSize() const;

private:
    friend struct DatabaseInternals;
    Database();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace jet
