#include "jet/catalog/TableDef.h"

#include "jet/text/CaseFolding.h"

namespace jet {

const ColumnDef* TableDef::findColumn(std::u16string_view wanted) const {
    int i = columnIndex(wanted);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

int TableDef::columnIndex(std::u16string_view wanted) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (equalsIgnoreCase(columns[i].name, wanted)) return int(i);
    return -1;
}

}  // namespace jet
