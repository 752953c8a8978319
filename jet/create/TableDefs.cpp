#include "jet/create/TableDefs.h"

#include "jet/Error.h"
#include "jet/format/Format.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace jet::create {

namespace {

bool validName(const std::u16string& name) {
    if (name.empty() || name.size() > tabledef::kMaxNameLength || name.front() == u' ')
        return false;
    for (char16_t c : name)
        if (c < 0x20 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']') return false;
    return true;
}

// A column or index name must be valid and new to its table (letter case aside).
template <typename Named>
void checkNewName(const std::u16string& name, const std::vector<Named>& taken,
                  const std::string& tableName, const char* kind, const char* kinds) {
    const std::string utf8 = text::toUtf8(name);
    if (!validName(name)) throw Error("'" + utf8 + "' is not a valid " + kind + " name.");
    for (const Named& other : taken)
        if (text::equalsIgnoreCase(other.name, name))
            throw Error("Table '" + tableName + "' has two " + kinds + " named '" + utf8 + "'.");
}

}  // namespace

ColumnDef makeColumn(std::u16string name, ColumnType type, uint16_t length, uint8_t flags) {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.rawType = uint8_t(type);
    c.length = length;
    c.flags = flags;
    if (type == ColumnType::Text || type == ColumnType::Memo) c.sortOrder = kSortGeneral;
    return c;
}

void layoutColumns(TableDef& def) {
    uint16_t fixedPos = 0;
    uint16_t varCount = 0;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        ColumnDef& c = def.columns[i];
        c.number = uint16_t(i);
        c.fixedOffset = 0;
        if (c.fixed()) {
            c.varIndex = varCount;
            if (c.type != ColumnType::Boolean) {
                c.fixedOffset = fixedPos;
                fixedPos = uint16_t(fixedPos + c.length);
            }
        } else {
            c.varIndex = varCount++;
        }
    }
    def.maxColumns = uint16_t(def.columns.size());
    def.varColumnSlots = varCount;
}

void addIndex(TableDef& def, std::u16string name, std::vector<IndexColumn> columns, uint8_t flags,
              uint8_t type, uint32_t logicalNumber) {
    RealIndexDef r;
    r.columns = std::move(columns);
    r.flags = uint8_t(flags | tabledef::realindex::kAccessFlag);
    def.realIndexes.push_back(r);
    LogicalIndexDef l;
    l.name = std::move(name);
    l.number = logicalNumber;
    l.realIndex = uint32_t(def.realIndexes.size() - 1);
    l.type = type;
    l.cascadeUpdates = tabledef::logicalindex::kCascadeNone;
    l.cascadeDeletes = tabledef::logicalindex::kCascadeNone;
    def.logicalIndexes.push_back(l);
}

TableDef userTableDef(const NewTable& t) {
    const std::string tableName = text::toUtf8(t.name);
    if (!validName(t.name)) throw Error("'" + tableName + "' is not a valid table name.");
    if (t.columns.empty() || t.columns.size() > tabledef::kMaxTableColumns)
        throw Error("Table '" + tableName + "' needs 1 to 255 columns.");
    TableDef def;
    def.name = t.name;
    def.tableType = tabledef::kTableTypeUser;
    for (const NewColumn& n : t.columns) {
        const std::string colName = text::toUtf8(n.name);
        checkNewName(n.name, def.columns, tableName, "column", "columns");
        ColumnDef c;
        switch (n.type) {
            case ColumnType::Text:
                if (n.size < 1 || n.size > tabledef::kMaxTextLength)
                    throw Error("Text column '" + colName + "' must hold 1 to 255 characters.");
                c = makeColumn(n.name, n.type, uint16_t(valueformat::kCharSize * n.size),
                               kColumnUpdatable);
                break;
            case ColumnType::Binary:
                if (n.size < 1 || n.size > tabledef::kMaxTextLength)
                    throw Error("Binary column '" + colName + "' must hold 1 to 255 bytes.");
                c = makeColumn(n.name, n.type, n.size, kColumnUpdatable);
                break;
            case ColumnType::Memo:
            case ColumnType::Ole:
                c = makeColumn(n.name, n.type, 0, kColumnUpdatable);
                break;
            default:
                if (declaredFixedSize(n.type) == 0)
                    throw Error("Column '" + colName + "' has a type that cannot be created.");
                c = makeColumn(n.name, n.type, declaredFixedSize(n.type),
                               kColumnFixed | kColumnUpdatable);
        }
        if (n.type == ColumnType::Text || n.type == ColumnType::Memo)
            c.extraFlags = n.compressible ? kColumnCompressedUnicode : 0;
        if (n.type == ColumnType::Numeric) {
            if (n.precision < 1 || n.precision > valueformat::kNumericMaxPrecision ||
                n.scale > n.precision)
                throw Error("Decimal column '" + colName + "' has an invalid precision or scale.");
            c.precision = n.precision;
            c.scale = n.scale;
        }
        if (n.autoNumber) {
            if (n.type != ColumnType::Long)
                throw Error("AutoNumber column '" + colName + "' must be a Long column.");
            c.flags |= kColumnAutoLong;
        }
        def.columns.push_back(std::move(c));
    }
    layoutColumns(def);

    bool havePrimaryKey = false;
    for (const NewIndex& n : t.indexes) {
        const std::string indexName = text::toUtf8(n.name);
        checkNewName(n.name, def.logicalIndexes, tableName, "index", "indexes");
        if (n.columns.empty() || n.columns.size() > tabledef::realindex::kMaxColumns)
            throw Error("Index '" + indexName + "' must have 1 to 10 columns.");
        std::vector<IndexColumn> cols;
        for (const NewIndexColumn& ic : n.columns) {
            const int ci = def.columnIndex(ic.column);
            if (ci < 0)
                throw Error("Index '" + indexName + "' names the missing column '" +
                            text::toUtf8(ic.column) + "'.");
            const ColumnDef& c = def.columns[size_t(ci)];
            if (c.longValue()) throw Error("Memo and OLE columns cannot be indexed.");
            cols.push_back(IndexColumn{c.number, ic.ascending});
        }
        uint8_t flags = 0;
        if (n.primaryKey) {
            if (havePrimaryKey) throw Error("Table '" + tableName + "' has two primary keys.");
            havePrimaryKey = true;
            flags |= kIndexUnique | kIndexRequired;
        }
        if (n.unique) flags |= kIndexUnique;
        if (n.ignoreNulls) flags |= kIndexIgnoreNulls;
        if (n.required) flags |= kIndexRequired;
        addIndex(def, n.name, std::move(cols), flags,
                 n.primaryKey ? kIndexTypePrimaryKey : kIndexTypeNormal,
                 uint32_t(def.logicalIndexes.size()));
    }
    return def;
}

}  // namespace jet::create
