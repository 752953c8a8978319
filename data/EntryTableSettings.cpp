#include "data/EntryTableSettings.h"

#include "dictionary/Schema.h"
#include "platform/db/TADOTable.h"
#include "platform/db/TDataSource.h"

namespace data {

void applyEntryTableSettings(db::TADOTable& table, db::TADOConnection& connection) {
    table.setConnection(&connection);
    table.setTableName(dictionary::kTable);
    table.setCursorType(db::ctStatic);
    table.setActive(true);
}

void applyDataSourceSettings(db::TDataSource& source, db::TADOTable& table) {
    source.setDataSet(&table);
}

}  // namespace data
