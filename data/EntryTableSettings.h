#pragma once

namespace db {
class TADOConnection;
class TADOTable;
class TDataSource;
}  // namespace db

namespace data {

// ADOTable1 as the window declares it: on `connection`, the dictionary's table, a static
// client-side cursor, the articles read on demand, active (when loading ends); everything else
// at its default.
void applyEntryTableSettings(db::TADOTable& table, db::TADOConnection& connection);
// DataSource1: the entry table, with AutoEdit and Enabled left on.
void applyDataSourceSettings(db::TDataSource& source, db::TADOTable& table);

}  // namespace data
