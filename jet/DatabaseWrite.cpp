// The write side of Database: thin entry points over TableWriter.
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/pager/PageFile.h"
#include "jet/row/TableWriter.h"

namespace jet {

bool Database::updatable(const Table& table) const {
    const TableDef& def = DatabaseInternals::definition(table);
    return writable() &&
           def.tableType != tabledef::kTableTypeSystem;  // system tables belong to the engine
}

Database::ColumnAccess Database::columnAccess(const Table& table, size_t column) const {
    const TableDef& def = DatabaseInternals::definition(table);
    ColumnAccess access;
    if (column >= def.columns.size()) return access;
    const ColumnDef& c = def.columns[column];
    access.updatable = updatable(table) && !c.autoNumber() && c.rawType == uint8_t(c.type);
    access.required = c.required;
    if (!c.autoNumber())
        for (const auto& index : def.realIndexes)
            if (index.required())
                for (const auto& ic : index.columns)
                    if (ic.columnNumber == c.number) access.required = true;
    return access;
}

// Writes take the file's write lock themselves; only corruption is worded here.
RowId Database::insertRow(const Table& table, std::vector<Value>& values) {
    const TableDef& def = DatabaseInternals::definition(table);
    try {
        return TableWriter(*d_->file, def).insert(values);
    } catch (const CorruptError& e) {
        d_->damaged(e);
    }
}

void Database::updateRow(const Table& table, RowId id, const std::vector<Value>& expected,
                         const std::vector<std::pair<size_t, Value>>& changes) {
    const TableDef& def = DatabaseInternals::definition(table);
    try {
        TableWriter(*d_->file, def).update(id, expected, changes);
    } catch (const CorruptError& e) {
        d_->damaged(e);
    }
}

void Database::deleteRow(const Table& table, RowId id, const std::vector<Value>& expected) {
    const TableDef& def = DatabaseInternals::definition(table);
    try {
        TableWriter(*d_->file, def).remove(id, expected);
    } catch (const CorruptError& e) {
        d_->damaged(e);
    }
}

}  // namespace jet
