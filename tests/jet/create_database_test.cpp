// Creating databases: what goes in comes back (every column type, long values in each storage
// form, AutoNumber), and a creation that fails leaves nothing behind.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Error.h"
#include "jet/create/Creator.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

namespace {

using namespace jet;
using createfixtures::openReadOnly;
using createfixtures::rowsOf;
using testsupport::TempDir;
namespace fs = std::filesystem;

std::vector<std::string> folderContents(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// A table of every type the creator makes, with the kinds of index later tests need.
NewTable typesTable() {
    NewTable t;
    t.name = u"Types";
    auto col = [](const char16_t* name, ColumnType type) {
        NewColumn c;
        c.name = name;
        c.type = type;
        return c;
    };
    NewColumn id = col(u"id", ColumnType::Long);
    id.autoNumber = true;
    NewColumn text = col(u"name", ColumnType::Text);
    text.size = 20;
    text.required = true;
    NewColumn bin = col(u"bin", ColumnType::Binary);
    bin.size = 8;
    NewColumn dec = col(u"dec", ColumnType::Numeric);
    dec.precision = 18;
    dec.scale = 4;
    t.columns = {id,
                 text,
                 col(u"yes", ColumnType::Boolean),
                 col(u"byte", ColumnType::Byte),
                 col(u"int", ColumnType::Integer),
                 col(u"long", ColumnType::Long),
                 col(u"money", ColumnType::Currency),
                 col(u"single", ColumnType::Single),
                 col(u"double", ColumnType::Double),
                 col(u"when", ColumnType::DateTime),
                 col(u"guid", ColumnType::Guid),
                 dec,
                 bin,
                 col(u"note", ColumnType::Memo),
                 col(u"blob", ColumnType::Ole)};
    t.indexes = {{u"PrimaryKey", {{u"id", true}}, true},
                 {u"name", {{u"name", true}}, false, true},
                 {u"double", {{u"double", false}}},
                 {u"intName", {{u"int", true}, {u"name", false}}},
                 {u"long", {{u"long", true}}, false, false, true}};
    return t;
}

std::vector<Value> typesRow(int k) {
    Guid g;
    for (int i = 0; i < 16; ++i)
        g.bytes[size_t(i)] = uint8_t(k * 16 + i);
    Decimal d;
    d.precision = 18;
    d.scale = 4;
    d.negative = k % 2 == 1;
    d.magnitude = {0, 0, uint32_t(k), uint32_t(12345 + k)};
    return {Null{},
            std::u16string(u"имя ") + char16_t(u'а' + k),
            k % 2 == 0,
            uint8_t(200 + k),
            int16_t(-300 * k),
            k == 2 ? Value(Null{}) : Value(int32_t(-70000 * k)),
            Currency{int64_t(35000) * k - 1},
            float(1.5f * float(k)),
            k == 3 ? Value(Null{}) : Value(-2.25 * k),
            DateTime{27293.5 + k},
            g,
            d,
            Bytes{uint8_t(k), 0, 0xFF},
            k == 1 ? Value(Null{}) : Value(std::u16string(size_t(40 * k), u'ӝ')),
            Bytes(size_t(5000 * k), uint8_t(k))};
}

TEST(CreateDatabase, EveryColumnTypeComesBack) {
    TempDir dir;
    std::vector<std::vector<Value>> rows;
    for (int k = 0; k < 5; ++k)
        rows.push_back(typesRow(k));
    rows[3][0] = int32_t(10);  // an explicit AutoNumber raises the counter
    createDatabase((dir / "t.mdb").string(), {typesTable()}, {rowsOf(rows)});

    const int32_t expectedIds[] = {1, 2, 3, 10, 11};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i][0] = expectedIds[i];
    auto db = openReadOnly(dir / "t.mdb");
    const Table table = db->table(u"Types");
    const TableDef& def = DatabaseInternals::definition(table);
    EXPECT_EQ(db->readAll(table), rows);
    EXPECT_EQ(def.rowCount, 5u);
    EXPECT_EQ(def.lastAutoNumber, 11u);
    // Distinct keys per index: the nulls of "long" have no entries at all.
    ASSERT_EQ(def.realIndexes.size(), 5u);
    const uint32_t distinct[] = {5, 5, 5, 5, 4};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(def.realIndexes[i].uniqueEntryCount, distinct[i]) << i;
    EXPECT_EQ(def.realIndexes[2].columns.at(0).ascending, false);
    EXPECT_EQ(def.realIndexes[1].flags, 0x81);
    EXPECT_EQ(def.realIndexes[4].flags, 0x82);
}

TEST(CreateDatabase, DictionaryTableDefinition) {
    TempDir dir;
    const auto entries = createfixtures::makeDictionary(3, 7);
    createDatabase((dir / "d.vrk").string(), {dictionary::newTable()},
                   {createfixtures::dictionarySource(entries)});
    createfixtures::expectDictionaryDefinition(
        DatabaseInternals::tableDef(*openReadOnly(dir / "d.vrk"), dictionary::kTable));
}

// Long values: inline up to 64 bytes, one LVAL row up to 3816 bytes, a chain of 4072-byte
// pieces beyond; text compressed where it can be.
TEST(CreateDatabase, LongValueStorageForms) {
    struct Case {
        size_t chars;
        char16_t letter;
        uint8_t form;  // top byte of the descriptor's length word
        uint32_t storedBytes;
        size_t lvalPages;
    };
    const Case cases[] = {
        {32, u'ӝ', 0x80, 64, 0},     {33, u'ӝ', 0x40, 66, 1},      {1908, u'ж', 0x40, 3816, 1},
        {1909, u'ж', 0x00, 3818, 1}, {5000, u'ж', 0x00, 10000, 3}, {2036, u'ж', 0x00, 4072, 1},
        {2037, u'ж', 0x00, 4074, 2}, {62, u'a', 0x80, 64, 0},      {1024, u'a', 0x40, 1026, 1},
        {1025, u'a', 0x40, 2050, 1}, {2, u'a', 0x80, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chars << " x U+" << std::hex << int(c.letter));
        TempDir dir;
        NewTable t;
        t.name = u"Memos";
        t.columns = {{u"m", ColumnType::Memo}};
        const std::u16string value(c.chars, c.letter);
        std::vector<std::vector<Value>> rows = {{value}};
        createDatabase((dir / "m.mdb").string(), {t}, {rowsOf(rows)});

        auto db = openReadOnly(dir / "m.mdb");
        const Table table = db->table(u"Memos");
        const TableDef& def = DatabaseInternals::definition(table);
        std::vector<RowId> ids;
        db->scan(table, [&](RowId id, std::vector<Value>& v) {
            EXPECT_EQ(v.at(0), Value(value));
            ids.push_back(id);
            return true;
        });
        ASSERT_EQ(ids.size(), 1u);
        std::vector<uint8_t> buffer;
        ByteView row = readRowAt(jet::DatabaseInternals::file(*db), ids[0].packed(), buffer);
        // The only column is variable: its field starts right after the column count.
        EXPECT_EQ(row.u8(5), c.form);
        EXPECT_EQ(row.u32(2) & kLongValueLengthMask, c.storedBytes);
        EXPECT_EQ(row.u32(10), 0u);  // chain stamp
        EXPECT_EQ(readUsageMap(jet::DatabaseInternals::file(*db), def.columns[0].lvOwnedMap).size(),
                  c.lvalPages);
    }
}

TEST(CreateDatabase, RowsKeepTheirOrderAcrossPages) {
    TempDir dir;
    const auto entries = createfixtures::makeDictionary(3000, 11);
    createDatabase((dir / "d.vrk").string(), {dictionary::newTable()},
                   {createfixtures::dictionarySource(entries)});
    auto db = openReadOnly(dir / "d.vrk");
    const Table table = db->table(dictionary::kTable);
    const TableDef& def = DatabaseInternals::definition(table);
    EXPECT_EQ(db->readAll(table), createfixtures::dictionaryRows(entries));
    EXPECT_EQ(def.rowCount, 3000u);
    EXPECT_EQ(def.lastAutoNumber, 3000u);
    EXPECT_GT(readUsageMap(jet::DatabaseInternals::file(*db), def.ownedPagesMap).size(), 50u);
}

TEST(CreateDatabase, RefusesToReplaceAFileUnlessTold) {
    TempDir dir;
    const fs::path target = dir / "d.vrk";
    testsupport::writeFile(target, "precious");
    const auto entries = createfixtures::makeDictionary(10, 3);
    try {
        createDatabase(target.string(), {dictionary::newTable()},
                       {createfixtures::dictionarySource(entries)});
        FAIL() << "replaced an existing file";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "The file '" + target.string() + "' already exists.");
    }
    EXPECT_EQ(testsupport::readFile(target), "precious");
    EXPECT_EQ(folderContents(dir.path()).size(), 1u);

    CreateOptions overwrite;
    overwrite.overwrite = true;
    createDatabase(target.string(), {dictionary::newTable()},
                   {createfixtures::dictionarySource(entries)}, overwrite);
    EXPECT_EQ(openReadOnly(target)->readAll(openReadOnly(target)->table(dictionary::kTable)).size(),
              10u);
    EXPECT_EQ(folderContents(dir.path()).size(), 1u);
}

TEST(CreateDatabase, FailureLeavesNothingBehind) {
    const auto entries = createfixtures::makeDictionary(500, 5);
    struct Case {
        const char* name;
        std::function<void(std::vector<Value>& row, size_t n)> spoil;  // applied to row n
        std::string message;
    };
    const std::string table = text::toUtf8(dictionary::kTable);
    const Case cases[] = {
        {"source throws",
         [](std::vector<Value>&, size_t n) {
             if (n == 400) throw std::runtime_error("line 401: bad input");
         },
         "line 401: bad input"},
        {"text too long",
         [](std::vector<Value>& r, size_t n) {
             if (n == 300) r[1] = std::u16string(256, u'ӧ');
         },
         "The value of column '" + text::toUtf8(dictionary::kUdm) +
             "' is too long: 256 UTF-16 units (characters; two for one beyond U+FFFF), at most "
             "255."},
        {"wrong type",
         [](std::vector<Value>& r, size_t n) {
             if (n == 7) r[2] = int32_t(5);
         },
         "Column '" + text::toUtf8(dictionary::kRus) + "' expects a Text value."},
        {"wrong count",
         [](std::vector<Value>& r, size_t n) {
             if (n == 9) r.pop_back();
         },
         "A row of table '" + table + "' needs 4 values, not 3."},
        {"duplicate primary key",
         [](std::vector<Value>& r, size_t n) {
             if (n == 20) r[0] = int32_t(3);
         },
         "The values of index 'PrimaryKey' of table '" + table + "' are not unique."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto inner = createfixtures::dictionarySource(entries);
        size_t n = 0;
        RowSource source = [&](std::vector<Value>& row) {
            if (!inner(row)) return false;
            c.spoil(row, n++);
            return true;
        };
        try {
            createDatabase((dir / "d.vrk").string(), {dictionary::newTable()}, {source});
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(folderContents(dir.path()).empty());
    }
}

TEST(CreateDatabase, RequiredValuesAreEnforced) {
    struct Case {
        size_t column;
        const char* message;
    };
    const Case cases[] = {
        {1, "Column 'name' of table 'Types' needs a value."},
        {0, nullptr},  // the AutoNumber fills it
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::vector<Value>> rows = {typesRow(1)};
        rows[0][c.column] = Null{};
        if (!c.message) {
            createDatabase((dir / "t.mdb").string(), {typesTable()}, {rowsOf(rows)});
            continue;
        }
        try {
            createDatabase((dir / "t.mdb").string(), {typesTable()}, {rowsOf(rows)});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(folderContents(dir.path()).empty());
    }
}

TEST(CreateDatabase, InvalidDefinitionsAreRefused) {
    auto withColumns = [](std::vector<NewColumn> cols, std::vector<NewIndex> idx = {}) {
        NewTable t;
        t.name = u"T";
        t.columns = std::move(cols);
        t.indexes = std::move(idx);
        return std::vector<NewTable>{t};
    };
    NewTable reserved;
    reserved.name = u"MSysThing";
    reserved.columns = {{u"a"}};
    NewColumn autoText{u"a"};
    autoText.autoNumber = true;
    struct Case {
        std::vector<NewTable> tables;
        const char* message;
    };
    const Case cases[] = {
        {withColumns({}), "Table 'T' needs 1 to 255 columns."},
        {withColumns({{u"a"}, {u"A"}}), "Table 'T' has two columns named 'A'."},
        {withColumns({{u"a.b"}}), "'a.b' is not a valid column name."},
        {withColumns({{u"a", ColumnType::Text, 256}}),
         "Text column 'a' must hold 1 to 255 characters."},
        {withColumns({autoText}), "AutoNumber column 'a' must be a Long column."},
        {withColumns({{u"a"}}, {{u"i", {{u"b", true}}}}),
         "Index 'i' names the missing column 'b'."},
        {withColumns({{u"a", ColumnType::Memo}}, {{u"i", {{u"a", true}}}}),
         "Memo and OLE columns cannot be indexed."},
        {withColumns({{u"a"}}, {{u"p", {{u"a", true}}, true}, {u"q", {{u"a", true}}, true}}),
         "Table 'T' has two primary keys."},
        {{reserved}, "'MSysThing' is a name reserved for system tables."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        try {
            createDatabase((dir / "x.mdb").string(), c.tables, {});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(folderContents(dir.path()).empty());
    }
}

TEST(CreateDatabase, MissingFolderIsAClearError) {
    TempDir dir;
    const fs::path target = dir / "no" / "such" / "d.vrk";
    try {
        createDatabase(target.string(), {dictionary::newTable()}, {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create a file in '" +
                                             target.parent_path().string() + "'"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
