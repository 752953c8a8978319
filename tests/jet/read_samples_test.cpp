// The read path on real Access files: table definitions, catalog, scans.
#include <gtest/gtest.h>

#include <algorithm>

#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/format/TableDefinitionFormat.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "jet/row/RowDecoder.h"
#include "jet/row/TableScan.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

using namespace jet;

namespace {

std::unique_ptr<Database> openSample(const std::string& name) {
    return Database::open((*testsupport::sharedDir() / "jet-samples/files" / name).string());
}

std::vector<std::u16string> columnNames(const TableDef& t) {
    std::vector<std::u16string> out;
    for (const auto& c : t.columns)
        out.push_back(c.name);
    return out;
}

// The rows of overflowTestV2000 carry their number in their text: "row3col1" -> 3.
int rowLabel(const std::vector<Value>& row) {
    for (const auto& v : row)
        if (auto s = std::get_if<std::u16string>(&v); s && s->starts_with(u"row"))
            return (*s)[3] - u'0';
    return -1;
}

}  // namespace

TEST(SampleTableDefs, ColumnsAndIndexesOfAnAccessTable) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("testV2000.mdb");
    TableDef t = DatabaseInternals::tableDef(*db, u"Table1");
    EXPECT_EQ(t.tdefPages, std::vector<uint32_t>{24});
    EXPECT_EQ(t.rowCount, 2u);
    EXPECT_EQ(columnNames(t),
              (std::vector<std::u16string>{u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I"}));
    const ColumnType types[] = {ColumnType::Text,     ColumnType::Text,     ColumnType::Byte,
                                ColumnType::Integer,  ColumnType::Long,     ColumnType::Double,
                                ColumnType::DateTime, ColumnType::Currency, ColumnType::Boolean};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(t.columns[i].type, types[i]) << i;
    EXPECT_TRUE(t.columns[0].compressible());
    EXPECT_FALSE(t.columns[0].fixed());
    EXPECT_EQ(t.columns[0].sortOrder, kSortGeneral);
    EXPECT_EQ(t.columns[1].varIndex, 1);
    EXPECT_TRUE(t.columns[4].fixed());
    EXPECT_EQ(t.columns[4].fixedOffset, 3);

    ASSERT_EQ(t.logicalIndexes.size(), 2u);
    const LogicalIndexDef& pk = t.logicalIndexes[1];
    EXPECT_EQ(pk.name, u"PrimaryKey");
    EXPECT_EQ(pk.type, kIndexTypePrimaryKey);
    const RealIndexDef& real = t.realIndexes.at(pk.realIndex);
    ASSERT_EQ(real.columns.size(), 1u);
    EXPECT_EQ(real.columns[0].columnNumber, 0);
    EXPECT_TRUE(real.columns[0].ascending);
    EXPECT_EQ(real.flags, 0x89);
    EXPECT_EQ(real.rootPage, 28u);
}

// What code outside the engine sees of the same table: names, kinds, sizes and indexes.
TEST(SampleTableDefs, PublicFaceOfAnAccessTable) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("testV2000.mdb");
    const Table t = db->table(u"table1");
    EXPECT_EQ(t.name, u"Table1");
    EXPECT_EQ(t.rowCount, 2u);
    ASSERT_EQ(t.columns.size(), 9u);
    EXPECT_EQ(t.columnIndex(u"b"), 1);
    EXPECT_EQ(t.findColumn(u"Z"), nullptr);
    const Column& a = t.columns[0];
    EXPECT_EQ(a.name, u"A");
    EXPECT_EQ(a.type, ColumnType::Text);
    EXPECT_EQ(a.length, 100);
    EXPECT_TRUE(a.compressible);
    EXPECT_FALSE(a.fixedLength);
    EXPECT_EQ(a.sortOrder, kSortGeneral);
    EXPECT_FALSE(t.columns[1].compressible);
    EXPECT_TRUE(t.columns[4].fixedLength);
    ASSERT_EQ(t.indexes.size(), 2u);
    EXPECT_EQ(t.indexes[0].name, u"B");
    EXPECT_EQ(t.indexes[0].kind, Index::Kind::Normal);
    const Index& pk = t.indexes[1];
    EXPECT_EQ(pk.name, u"PrimaryKey");
    EXPECT_EQ(pk.kind, Index::Kind::PrimaryKey);
    ASSERT_EQ(pk.columns.size(), 1u);
    EXPECT_EQ(pk.columns[0].name, u"A");
    EXPECT_TRUE(pk.columns[0].ascending);
    EXPECT_TRUE(pk.unique);
    EXPECT_TRUE(pk.required);
    EXPECT_FALSE(pk.ignoreNulls);

    // A table that did not come from the engine is refused, not read.
    Table stranger;
    stranger.name = u"Table1";
    EXPECT_THROW(db->readAll(stranger), Error);
}

TEST(SampleTableDefs, DefinitionSpreadOverTwoPages) {
    REQUIRE_SHARED("jet-samples/files");
    TableDef t = DatabaseInternals::tableDef(*openSample("testV2000.mdb"), u"Table2");
    EXPECT_EQ(t.tdefPages, (std::vector<uint32_t>{30, 708}));
    ASSERT_EQ(t.columns.size(), 89u);
    EXPECT_EQ(t.columns.back().name, u"column89");
}

TEST(SampleTableDefs, CatalogColumnsInNumberOrderWithLongValueMaps) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("emptyV2000.mdb");
    TableDef t = DatabaseInternals::tableDef(*db, u"MSysObjects");
    ASSERT_EQ(t.columns.size(), 17u);
    for (size_t i = 0; i < t.columns.size(); ++i)
        EXPECT_EQ(t.columns[i].number, i);
    EXPECT_EQ(t.columns[2].name, u"Name");
    EXPECT_EQ(t.columns[14].name, u"LvProp");
    for (const auto& c : t.columns)
        EXPECT_EQ(c.lvOwnedMap != 0, c.longValue()) << text::toUtf8(c.name);
    EXPECT_EQ(readUsageMap(jet::DatabaseInternals::file(*db), t.columns[14].lvOwnedMap),
              std::vector<uint32_t>{23});
}

TEST(SampleTableDefs, LongValueChainPagesBelongToTheColumn) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("test2V2000.mdb");
    TableDef t = DatabaseInternals::tableDef(*db, u"MSP_PROJECTS");
    EXPECT_EQ(t.tdefPages, (std::vector<uint32_t>{15, 19}));
    const ColumnDef* c = t.findColumn(u"reserved_binary_data");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->number, 73);
    EXPECT_EQ(readUsageMap(jet::DatabaseInternals::file(*db), c->lvOwnedMap),
              (std::vector<uint32_t>{53, 54, 55, 56, 57, 58}));
}

TEST(SampleTableDefs, DeletedColumnsLeaveGapsAndNumericKeepsPrecision) {
    REQUIRE_SHARED("jet-samples/files");
    TableDef del = DatabaseInternals::tableDef(*openSample("delColTestV2000.mdb"), u"Table1");
    std::vector<uint16_t> numbers;
    for (const auto& c : del.columns)
        numbers.push_back(c.number);
    EXPECT_EQ(numbers, (std::vector<uint16_t>{0, 2, 3, 5}));
    EXPECT_EQ(del.maxColumns, 6);
    EXPECT_EQ(del.varColumnSlots, 3);

    TableDef num = DatabaseInternals::tableDef(*openSample("fixedNumericTestV2000.mdb"), u"test");
    const ColumnDef* c = num.findColumn(u"col2");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, ColumnType::Numeric);
    EXPECT_EQ(c->precision, 18);
    EXPECT_EQ(c->scale, 0);
}

TEST(SampleCatalog, SystemRowsAndUserTables) {
    REQUIRE_SHARED("jet-samples/files");
    auto empty = openSample("emptyV2000.mdb");
    auto catalog = empty->catalog();
    auto find = [&](std::u16string_view name) {
        return std::find_if(catalog.begin(), catalog.end(),
                            [&](const CatalogEntry& e) { return e.name == name; });
    };
    ASSERT_NE(find(u"Tables"), catalog.end());
    EXPECT_EQ(find(u"Tables")->id, 0x0F000001);
    EXPECT_EQ(find(u"Tables")->type, 3);
    ASSERT_NE(find(u"MSysObjects"), catalog.end());
    EXPECT_EQ(find(u"MSysObjects")->id, 2);
    EXPECT_EQ(find(u"MSysObjects")->flags, 0x80000000u);
    EXPECT_FALSE(find(u"MSysObjects")->isUserTable());
    EXPECT_TRUE(empty->userTables().empty());

    auto test = openSample("testV2000.mdb");
    std::vector<std::u16string> names;
    for (const auto& e : test->userTables())
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Table1", u"Table2", u"Table3", u"Table4"}));
}

TEST(SampleCatalog, TablesAreFoundIgnoringLetterCase) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("testV2000.mdb");
    TableDef t = DatabaseInternals::tableDef(*db, u"tABLE1");
    EXPECT_EQ(t.name, u"Table1");
    EXPECT_EQ(t.tdefPage, 24u);
    try {
        db->table(u"Таблица");
        FAIL() << "no error for a missing table";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The table 'Таблица' does not exist in '" + db->path() + "'.");
    }
}

TEST(SampleScan, RelocatedRowsKeepTheirPlaceInRowIdOrder) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("overflowTestV2000.mdb");
    Table t = db->table(u"Table1");
    std::vector<int> labels;
    std::vector<RowId> ids;
    db->scan(t, [&](RowId id, std::vector<Value>& row) {
        labels.push_back(rowLabel(row));
        ids.push_back(id);
        return true;
    });
    EXPECT_EQ(labels, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    for (uint8_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], (RowId{27, i}));

    std::vector<int> stored;
    db->scanStored(t, [&](RowId, std::vector<Value>& row) {
        stored.push_back(rowLabel(row));
        return true;
    });
    EXPECT_EQ(stored, (std::vector<int>{1, 2, 4, 6, 7, 3, 5}));
}

TEST(SampleScan, ReadRowMatchesTheScan) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("overflowTestV2000.mdb");
    Table t = db->table(u"Table1");
    const TableDef& def = DatabaseInternals::definition(t);
    auto rows = db->readAll(t);
    ASSERT_EQ(rows.size(), 7u);
    RowDecoder decoder(def, jet::DatabaseInternals::file(*db));
    std::vector<Value> row;
    size_t n = 0;
    db->scan(t, [&](RowId id, std::vector<Value>& values) {
        EXPECT_TRUE(readRow(jet::DatabaseInternals::file(*db), def, id, decoder, row));
        EXPECT_EQ(row, values);
        EXPECT_EQ(values, rows[n++]);
        return true;
    });
    // Relocated data is not a row id of its own; a slot past the end is no row.
    std::vector<RowId> storedIds;
    db->scanStored(t, [&](RowId id, std::vector<Value>&) {
        storedIds.push_back(id);
        return true;
    });
    EXPECT_NE(storedIds[5].page, 27u);
    EXPECT_FALSE(readRow(jet::DatabaseInternals::file(*db), def, storedIds[5], decoder, row));
    EXPECT_FALSE(readRow(jet::DatabaseInternals::file(*db), def, RowId{27, 200}, decoder, row));
}

TEST(SampleScan, VisitorCanStopTheScan) {
    REQUIRE_SHARED("jet-samples/files");
    auto db = openSample("compIndexTestV2000.mdb");
    Table t = db->table(u"Table1");
    int visits = 0;
    db->scan(t, [&](RowId, std::vector<Value>&) { return ++visits < 3; });
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(db->readAll(t).size(), 512u);
}
