/*
 * Turns a table definition decoded from the file into the public Table, and gets the definition
 * back out of such a Table when the engine needs it. Columns and indexes are copied into plain
 * fields, while the whole definition travels along behind a shared pointer. Callers look columns
 * up by name, and the engine's read and write calls start from the definition.
 */
#include "jet/Table.h"

#include "jet/DatabaseImpl.h"
#include "jet/catalog/TableDef.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace jet {

// The pointer leads into `columns`, so it is good only while this Table lives and its column list
// is not changed.
const Column* Table::findColumn(std::u16string_view wanted) const {
    int i = columnIndex(wanted);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

int Table::columnIndex(std::u16string_view wanted) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (text::equalsIgnoreCase(columns[i].name, wanted)) return int(i);
    return -1;
}

Table DatabaseInternals::table(TableDef def) {
    Table t;
    t.name = def.name;
    t.rowCount = def.rowCount;
    for (const ColumnDef& c : def.columns) {
        Column column;
        column.name = c.name;
        column.type = c.type;
        column.number = c.number;
        column.length = c.length;
        column.fixedLength = c.fixed();
        // The masked flag becomes a bool, so any nonzero result counts as true: 0x04 here, 0x40
        // for the GUID kind.
        column.autoIncrement = c.flags & kColumnAutoLong;
        column.autoGuid = c.flags & kColumnAutoGuid;
        column.compressible = c.compressible();
        column.hyperlink = c.flags & kColumnHyperlink;
        column.required = c.required;
        column.sortOrder = c.sortOrder;
        column.sortVersion = c.sortVersion;
        column.precision = c.precision;
        column.scale = c.scale;
        t.columns.push_back(std::move(column));
    }
    for (const LogicalIndexDef& li : def.logicalIndexes) {
        Index index;
        index.name = li.name;
        index.kind = li.type == kIndexTypePrimaryKey   ? Index::Kind::PrimaryKey
                     : li.type == kIndexTypeForeignKey ? Index::Kind::ForeignKey
                                                       : Index::Kind::Normal;
        index.relatedTablePage = li.relatedTablePage;
        // A logical index that names no existing real index keeps its name and kind, but has no
        // columns and all its flags false.
        if (li.realIndex < def.realIndexes.size()) {
            const RealIndexDef& ri = def.realIndexes[li.realIndex];
            for (const IndexColumn& ic : ri.columns) {
                // The name starts empty and stays so when no column has this number any more.
                IndexedColumn column{{}, ic.columnNumber, ic.ascending};
                for (const ColumnDef& c : def.columns)
                    if (c.number == ic.columnNumber) column.name = c.name;
                index.columns.push_back(std::move(column));
            }
            index.unique = ri.unique();
            index.ignoreNulls = ri.ignoreNulls();
            index.required = ri.required();
        }
        t.indexes.push_back(std::move(index));
    }
    // The move must come last, since the loops above read `def`. Copies of the Table share this
    // one immutable definition.
    t.definition_ = std::make_shared<const TableDef>(std::move(def));
    return t;
}

const TableDef& DatabaseInternals::definition(const Table& table) {
    // A default-constructed Table has no definition and ends here.
    if (!table.definition_)
        throw Error("The table '" + text::toUtf8(table.name) + "' is not open.");
    return *table.definition_;
}

}  // namespace jet
