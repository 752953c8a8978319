#include "data/EntryTableSettings.h"

#include "dictionary/Schema.h"
#include "platform/db/TADOTable.h"
#include "platform/db/TDataSource.h"

namespace data {

void applyEntryTableSettings(db::TADOTable& table, db::TADOConnection& connection) {
    table.setConnection(&connection);
    table.setTableName(dictionary::kTable);
    table.setCursorType(db::ctStatic);
    // The articles are most of the file: they stay there and are read when shown, edited or
    // searched, while the lists, the filters and the labels work from what is held.
    table.setDeferredFields({dictionary::kMemo});
    table.setActive(true);
}

void applyDataSourceSettings(db::TDataSource& source, db::TADOTable& table) {
    source.setDataSet(&table);
}

}  // namespace data
