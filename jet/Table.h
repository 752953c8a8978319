#pragma once

// A table as code outside the engine sees it: its name, its columns (names, kinds, sizes) and
// its indexes, in the words of Access's table design, not of the file's layout.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Value.h"

namespace jet {

struct TableDef;

struct Column {
    std::u16string name;
    // For a kind the engine does not read, the value of the type byte the file stores.
    ColumnType type = ColumnType::Text;
    uint16_t number = 0;  // what indexes name the column by; never reused after a deletion
    uint16_t length = 0;  // declared length in bytes (Text: two a character)
    bool fixedLength = false;
    bool autoIncrement = false;  // Long AutoNumber
    bool autoGuid = false;       // Replication ID AutoNumber
    bool compressible = false;   // Text/Memo: Unicode compression
    bool hyperlink = false;      // Memo
    bool required = false;       // the "Required" property, which Access enforces
    uint16_t sortOrder = 0;      // Text/Memo: the sort order's LCID
    uint8_t sortVersion = 0;     // Text/Memo: 0 = General Legacy
    uint8_t precision = 0;       // Numeric
    uint8_t scale = 0;           // Numeric

    bool autoNumber() const { return autoIncrement || autoGuid; }
    bool longValue() const { return type == ColumnType::Memo || type == ColumnType::Ole; }
};

struct IndexedColumn {
    std::u16string name;  // empty for a column deleted since
    uint16_t number = 0;  // Column::number
    bool ascending = true;
};

struct Index {
    enum class Kind { Normal, PrimaryKey, ForeignKey };
    std::u16string name;
    Kind kind = Kind::Normal;
    uint32_t relatedTablePage = 0;  // ForeignKey: the page of the related table's definition
    std::vector<IndexedColumn> columns;
    bool unique = false;
    bool ignoreNulls = false;  // rows whose indexed values are all Null have no entry
    bool required = false;     // no indexed value may be Null
};

// Got from Database::table(); what the engine needs of the file's definition travels with it.
class Table {
public:
    std::u16string name;
    uint32_t rowCount = 0;  // as the definition records it; not trusted for reading
    // In column-number order, which is the order of a row's values everywhere in the API.
    std::vector<Column> columns;
    std::vector<Index> indexes;  // in the definition's order

    const Column* findColumn(std::u16string_view name) const;  // letter case ignored
    int columnIndex(std::u16string_view name) const;           // -1 when absent

private:
    friend struct DatabaseInternals;
    std::shared_ptr<const TableDef> definition_;
};

}  // namespace jet
