// The write side of Database: thin entry points over TableWriter.
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/pager/PageFile.h"
#include "jet/row/TableWriter.h"

namespace jet {

bool Database::updatable(const TableDef& def) const {
    return writable() &&
           def.tableType != tabledef::kTableTypeSystem;  // system tables belong to the engine
}

Database::ColumnAccess Database::columnAccess(const TableDef& def, size_t column) const {
    ColumnAccess access;
    if (column >= def.columns.size()) return access;
    const ColumnDef& c = def.columns[column];
    access.updatable = updatable(def) && !c.autoNumber() && c.rawType == uint8_t(c.type);
    access.required = c.required;
    if (!c.autoNumber())
        for (const auto& index : def.realIndexes)
            if (index.required())
                for (const auto& ic : index.columns)
                    if (ic.columnNumber == c.number) access.required = true;
    return access;
}

// Writes take the file's write lock themselves; only corruption is worded here.
RowId Database::insertRow(const TableDef& def, std::vector<Value>& values) {
    try {
        return TableWriter(*d_->file, def).insert(values);
    } catch (const CorruptError& e) {
        d_->damaged(e);
    }
}

void Database::updateRow(const TableDef& def, RowId id, const std::vector<Value>& expected,
                         const std::vector<std::pair<size_t, Value>>& changes) {
    try {
        TableWriter(*d_->file, def).update(id, expected, changes);
    } catch (const CorruptError& e) {
        d_->damaged(e);
    }
}

void Database::deleteRow(const TableDef& def, RowId id, const std::vector<Value>& expected) {
    try {
        TableWriter(*d_->file, def).remove(id, expected);
    } catch (const CorruptError& e) {
        d_->damaged(e);
    }
}

}  // namespace jet
