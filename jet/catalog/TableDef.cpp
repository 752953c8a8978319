#include "jet/catalog/TableDef.h"

#include "jet/Error.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace jet {

std::string columnName(const ColumnDef& column) {
    return text::toUtf8(column.name);
}

void wrongType(const ColumnDef& column, const char* expected) {
    throw Error("Column '" + columnName(column) + "' expects " + expected + ".");
}

const ColumnDef* TableDef::findColumn(std::u16string_view wanted) const {
    int i = columnIndex(wanted);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

int TableDef::columnIndex(std::u16string_view wanted) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (text::equalsIgnoreCase(columns[i].name, wanted)) return int(i);
    return -1;
}

}  // namespace jet
