// Row updates, deletes and inserts through the engine, checked against a model of the table
// and against the file's own structures after every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Error.h"
#include "jet/check/Checker.h"
#include "jet/create/Creator.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexTree.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "jet/row/TableWriter.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/jet/WriteFixtures.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

using namespace jet;
using testsupport::TempDir;
using writefixtures::createDictionary;
using writefixtures::Row;
using writefixtures::rowsByCode;
using writefixtures::RowsByCode;

namespace {

// The table's indexes hold exactly one entry per row, with the key its values give, and
// every tree is sound; the stored row count is right.
void expectSound(const Database& db, std::u16string_view name) {
    const Table table = db.table(name);
    const TableDef& def = DatabaseInternals::definition(table);
    auto rows = rowsByCode(db, table);
    EXPECT_EQ(def.rowCount, rows.size());
    for (const auto& index : def.realIndexes) {
        EXPECT_EQ(verifyIndexTree(jet::DatabaseInternals::file(db), index.rootPage),
                  std::vector<std::string>{});
        auto entries = readIndexEntries(jet::DatabaseInternals::file(db), index.rootPage);
        std::vector<IndexEntry> expected;
        for (const auto& [code, row] : rows)
            if (indexIncludesRow(def, index, row.second))
                expected.push_back({encodeIndexKey(def, index, row.second), row.first, 0});
        std::sort(expected.begin(), expected.end(), [](const IndexEntry& a, const IndexEntry& b) {
            return compareEntries(a, b) < 0;
        });
        EXPECT_EQ(entries.size(), expected.size());
        EXPECT_TRUE(entries == expected) << "index entries differ from the rows";
    }
}

// The table holds exactly the model's rows, and the file checks sound.
void expectRows(const Database& db, const Table& def, const RowsByCode& model) {
    auto now = rowsByCode(db, def);
    ASSERT_EQ(now.size(), model.size());
    for (const auto& [c, entry] : model)
        EXPECT_EQ(now.at(c).second, entry.second) << c;
    expectSound(db, dictionary::kTable);
}

std::u16string article(size_t length, char16_t seed) {
    std::u16string s;
    while (s.size() < length)
        s += char16_t(u'а' + (seed + s.size()) % 32);
    return s;
}

}  // namespace

// A memo grows and shrinks through every storage form and back to Null; headwords change
// under their index; the rows read back are the model's and the structures stay sound.
TEST(WriteOps, UpdatesMoveValuesBetweenStorageFormsAndKeepIndexes) {
    TempDir dir;
    auto path = createDictionary(dir, 300, 7);
    auto db = Database::open(path);
    Table def = db->table(dictionary::kTable);
    ASSERT_TRUE(db->updatable(def));
    auto model = rowsByCode(*db, def);

    const size_t sizes[] = {0, 10, 40, 100, 3000, 3900, 9000, 120000, 500, 20, 5000};
    int32_t code = 17;
    for (size_t length : sizes) {
        SCOPED_TRACE(length);
        auto& [id, row] = model.at(code);
        Value v = article(length, char16_t(length % 7));
        db->updateRow(def, id, row, {{3, v}});
        row[3] = v;
        auto now = rowsByCode(*db, def);
        EXPECT_EQ(now.at(code).second, row);
        EXPECT_EQ(now.size(), model.size());
    }
    {
        auto& [id, row] = model.at(code);
        db->updateRow(def, id, row,
                      {{3, Null{}}, {1, std::u16string(u"ӝӟӥӧӵ-новый")}, {2, Null{}}});
        row[3] = Null{};
        row[1] = std::u16string(u"ӝӟӥӧӵ-новый");
        row[2] = Null{};
    }
    // Many rows grow at once, so that rows are relocated off their pages.
    for (int32_t c = 1; c <= 300; c += 3) {
        auto& [id, row] = model.at(c);
        Value v = std::u16string(255, u'ж');
        db->updateRow(def, id, row, {{2, v}, {1, std::u16string(200, char16_t(u'а' + c % 30))}});
        row[2] = v;
        row[1] = std::u16string(200, char16_t(u'а' + c % 30));
    }
    ASSERT_NO_FATAL_FAILURE(expectRows(*db, def, model));
}

TEST(WriteOps, DeletesAndInsertsKeepCountsAutoNumbersAndIndexes) {
    TempDir dir;
    auto path = createDictionary(dir, 200, 11);
    auto db = Database::open(path);
    Table def = db->table(dictionary::kTable);
    auto model = rowsByCode(*db, def);

    for (int32_t c = 2; c <= 200; c += 2) {
        db->deleteRow(def, model.at(c).first, model.at(c).second);
        model.erase(c);
    }
    expectSound(*db, dictionary::kTable);
    for (int i = 0; i < 120; ++i) {
        Row row = {Null{}, Null{}, Null{}, std::u16string(article(size_t(i) * 37 % 5000, 3))};
        if (i % 3 == 0) row[1] = std::u16string(u"кыл") + char16_t(u'а' + i % 20);
        RowId id = db->insertRow(def, row);
        ASSERT_EQ(std::get<int32_t>(row[0]), 201 + i);
        model[201 + i] = {id, row};
    }
    ASSERT_NO_FATAL_FAILURE(expectRows(*db, def, model));

    // Everything goes, then the table fills again.
    for (const auto& [c, entry] : model)
        db->deleteRow(def, entry.first, entry.second);
    EXPECT_TRUE(rowsByCode(*db, def).empty());
    expectSound(*db, dictionary::kTable);
    Row row = {Null{}, std::u16string(u"выль"), Null{}, std::u16string(u"новый")};
    db->insertRow(def, row);
    EXPECT_EQ(std::get<int32_t>(row[0]), 321);
    expectSound(*db, dictionary::kTable);
}

// A row changed or removed by someone else since it was read is a conflict, and nothing in the
// file changes.
TEST(WriteOps, ChangedOrMissingRowIsAConflictAndChangesNothing) {
    TempDir dir;
    auto path = createDictionary(dir, 50, 3);
    auto db = Database::open(path);
    Table def = db->table(dictionary::kTable);
    auto model = rowsByCode(*db, def);
    auto stale = model.at(5);
    db->updateRow(def, stale.first, stale.second, {{3, std::u16string(u"другой процесс")}});
    auto gone = model.at(6);
    db->deleteRow(def, gone.first, gone.second);
    const std::string before = testsupport::readFile(path);

    struct Case {
        const char* what;
        std::function<void()> op;
    } cases[] = {
        {"update of a changed row",
         [&] {
             db->updateRow(def, stale.first, stale.second, {{3, Null{}}});
         }},
        {"delete of a changed row", [&] { db->deleteRow(def, stale.first, stale.second); }},
        {"update of a deleted row",
         [&] {
             db->updateRow(def, gone.first, gone.second, {{3, Null{}}});
         }},
        {"delete of a deleted row", [&] { db->deleteRow(def, gone.first, gone.second); }},
        {"a row id that was never a row",
         [&] {
             db->deleteRow(def, RowId{9999, 3}, gone.second);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.op();
            ADD_FAILURE() << "no conflict";
        } catch (const jet::Error& e) {
            EXPECT_STREQ(e.what(), TableWriter::kConflictMessage);
        }
        EXPECT_EQ(testsupport::readFile(path), before);
    }
}

// Rows relocated off their pages are changed and removed through their pointer. A pointer that
// leads to deleted data is a row gone (the conflict); one that leads to a row head is damage.
TEST(WriteOps, RelocatedRowsAreReachedThroughTheirPointer) {
    TempDir dir;
    auto path = createDictionary(dir, 120, 5);
    RowId pointerRow, target;
    {
        auto db = Database::open(path);
        Table def = db->table(dictionary::kTable);
        auto model = rowsByCode(*db, def);
        for (int32_t c = 1; c <= 120; c += 2) {
            auto& [id, row] = model.at(c);
            Value v = std::u16string(255, u'ж');
            db->updateRow(def, id, row, {{2, v}, {1, std::u16string(200, u'ё')}});
            row[2] = v;
            row[1] = std::u16string(200, u'ё');
        }
        // Every relocated row once more (its data moves again or is rewritten in place), and
        // some removed.
        def = db->table(dictionary::kTable);
        const PageFile& file = DatabaseInternals::file(*db);
        std::vector<uint8_t> image(kPageSize);
        std::vector<int32_t> relocated;
        for (uint32_t page : readUsageMap(file, DatabaseInternals::definition(def).ownedPagesMap)) {
            file.readPage(page, image.data());
            DataPageView view(ByteView(image.data(), kPageSize));
            for (uint16_t slot = 0; slot < view.rowCount(); ++slot) {
                if ((view.slot(slot) & kSlotDeleted) != kSlotPointer) continue;
                for (const auto& [code, entry] : model)
                    if (entry.first == RowId{page, uint8_t(slot)}) relocated.push_back(code);
                if (relocated.size() == 1 && target.page == 0) {
                    pointerRow = RowId{page, uint8_t(slot)};
                    target = RowId::unpack(view.row(slot).u32(0));
                }
            }
        }
        ASSERT_GE(relocated.size(), 4u) << "no rows were relocated";
        for (size_t k = 1; k < relocated.size(); ++k) {
            auto& [id, row] = model.at(relocated[k]);
            if (k % 3 == 0) {
                db->deleteRow(def, id, row);
                model.erase(relocated[k]);
            } else {
                db->updateRow(def, id, row, {{3, std::u16string(u"снова")}});
                row[3] = std::u16string(u"снова");
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectRows(*db, db->table(dictionary::kTable), model));
        EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
    }
    const std::string sound = testsupport::readFile(path);
    struct Case {
        const char* what;
        uint16_t flags;  // the target slot's flags
        bool conflict;   // else damage
    } cases[] = {{"data deleted", kSlotDeleted, true}, {"a row head", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = sound;
        uint8_t* page = reinterpret_cast<uint8_t*>(bytes.data()) + size_t(target.page) * kPageSize;
        uint8_t* word = page + datapage::slotAt(target.slot);
        storeLE16(word, uint16_t((ByteView(word, 2).u16(0) & kSlotOffsetMask) | c.flags));
        testsupport::writeFile(path, bytes);
        auto db = Database::open(path);
        Table def = db->table(dictionary::kTable);
        const Row expected = db->readAll(def).front();  // any row; the change must not happen
        try {
            db->updateRow(def, pointerRow, expected, {{3, Null{}}});
            ADD_FAILURE() << "the change was made";
        } catch (const Error& e) {
            if (c.conflict)
                EXPECT_STREQ(e.what(), TableWriter::kConflictMessage);
            else
                EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
        }
        EXPECT_EQ(testsupport::readFile(path), bytes);
    }
}

// Values that do not fit, duplicates in a unique index and Nulls in a required index are
// refused before anything is written.
TEST(WriteOps, RefusedValuesChangeNothing) {
    TempDir dir;
    auto path = (dir / "t.vrk").string();
    NewTable t{u"T",
               {{u"id", ColumnType::Long, 0, true},
                {u"name", ColumnType::Text, 10},
                {u"n", ColumnType::Integer}},
               {{u"PrimaryKey", {{u"id"}}, true},
                {u"name", {{u"name"}}, false, true},
                {u"n", {{u"n", false}}, false, false, false, true}}};
    std::vector<Row> rows = {{Null{}, std::u16string(u"один"), int16_t(1)},
                             {Null{}, std::u16string(u"два"), int16_t(2)}};
    createDatabase(path, {t}, {createfixtures::rowsOf(rows)});
    auto db = Database::open(path);
    Table def = db->table(u"t");
    auto model = rowsByCode(*db, def);
    const std::string before = testsupport::readFile(path);

    struct Case {
        const char* what;
        Row row;
    } cases[] = {
        {"duplicate in a unique index (case folded)",
         {Null{}, std::u16string(u"ОДИН"), int16_t(3)}},
        {"text longer than the column", {Null{}, std::u16string(11, u'ы'), int16_t(3)}},
        {"wrong type", {Null{}, int32_t(5), int16_t(3)}},
        {"Null in a required index", {Null{}, std::u16string(u"три"), Null{}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(db->insertRow(def, c.row), jet::Error);
        EXPECT_EQ(testsupport::readFile(path), before);
    }
    auto& first = model.begin()->second;
    EXPECT_THROW(db->updateRow(def, first.first, first.second, {{1, std::u16string(u"два")}}),
                 jet::Error);
    EXPECT_THROW(db->updateRow(def, first.first, first.second, {{0, int32_t(77)}}), jet::Error);
    EXPECT_EQ(testsupport::readFile(path), before);
    EXPECT_TRUE(db->columnAccess(def, 2).required);
    EXPECT_FALSE(db->columnAccess(def, 0).updatable);
    EXPECT_TRUE(db->columnAccess(def, 1).updatable);
}

// A file whose text columns use a sort order without known codes (a Russian Access writes
// 1049): the program's own changes need no text key and work; one that would, fails cleanly.
TEST(WriteOps, UnknownSortOrderAllowsTheProgramsOwnChanges) {
    TempDir dir;
    auto path = createDictionary(dir, 60, 5);
    {
        // Set the sort order of the two text columns to 1049 in the table definition.
        auto db = Database::open(path);
        Table def = db->table(dictionary::kTable);
        auto file = PageFile::open(path, false);
        std::string bytes = testsupport::readFile(path);
        size_t tdef = size_t(DatabaseInternals::definition(def).tdefPage) * kPageSize;
        size_t columns = tdef + 0x3F + 12 * DatabaseInternals::definition(def).realIndexes.size();
        for (size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].type == ColumnType::Text) {
                bytes[columns + 25 * i + 0x0B] = 0x19;
                bytes[columns + 25 * i + 0x0C] = 0x04;
            }
        testsupport::writeFile(path, bytes);
    }
    auto db = Database::open(path);
    Table def = db->table(dictionary::kTable);
    ASSERT_EQ(def.columnIndex(dictionary::kUdm), int(dictionary::kUdmAt));
    ASSERT_EQ(def.columns[1].sortOrder, 0x0419);
    auto model = rowsByCode(*db, def);

    auto& [id, row] = model.at(10);
    db->updateRow(def, id, row, {{3, std::u16string(u"новая статья")}});
    db->deleteRow(def, model.at(11).first, model.at(11).second);
    Row fresh = {Null{}, Null{}, Null{}, std::u16string(u"статья без слова")};
    db->insertRow(def, fresh);
    EXPECT_EQ(rowsByCode(*db, def).size(), 60u);

    const std::string before = testsupport::readFile(path);
    Row keyed = {Null{}, std::u16string(u"кыл"), Null{}, Null{}};
    try {
        db->insertRow(def, keyed);
        ADD_FAILURE() << "a key of an unknown sort order was computed";
    } catch (const UnsupportedSortOrder& e) {
        EXPECT_NE(std::string(e.what()).find("1049"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::readFile(path), before);
}

TEST(WriteOps, ReadOnlyFileIsNotUpdatable) {
    TempDir dir;
    auto path = createDictionary(dir, 10, 1);
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    auto db = Database::open(path);
    Table def = db->table(dictionary::kTable);
    EXPECT_FALSE(db->updatable(def));
    EXPECT_FALSE(db->columnAccess(def, 3).updatable);
    Row row = {Null{}, Null{}, Null{}, std::u16string(u"x")};
    EXPECT_THROW(db->insertRow(def, row), jet::Error);
}

// A global free-pages map kept as a reference map whose slots hold values that are no page
// (Access leaves e.g. 0xFFFFFF80 there): those slots are empty for the checker, the reader and
// the allocator alike. Slot 0 names a real bitmap page, so pages freed by deletes are found
// there and taken again by inserts.
TEST(WriteOps, GlobalMapSlotsThatAreNoPageAreEmpty) {
    TempDir dir;
    auto path = createDictionary(dir, 60, 9);
    std::string bytes = testsupport::readFile(path);
    ASSERT_EQ(bytes.size() % kPageSize, 0u);
    const uint32_t bitmapPage = uint32_t(bytes.size() / kPageSize);
    {
        // The map is row 0 of page 1; rewrite it in place as a reference map.
        char* page1 = bytes.data() + kPageSize;
        uint16_t offset;
        std::memcpy(&offset, page1 + datapage::slotAt(0), 2);
        offset &= kSlotOffsetMask;
        const size_t length = kPageSize - offset;
        ASSERT_GE(length, 13u);
        std::vector<uint8_t> record(length, 0);
        record[0] = 0x01;
        storeLE32(record.data() + 1, bitmapPage);
        for (size_t at = 5; at + 4 <= length; at += 4)
            storeLE32(record.data() + at, 0xFFFFFF80u);
        std::memcpy(page1 + offset, record.data(), length);
        std::string bitmap(kPageSize, '\0');
        bitmap[0] = 0x05;
        bitmap[1] = 0x01;
        bytes += bitmap;
    }
    testsupport::writeFile(path, bytes);

    auto db = Database::open(path);
    EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
    Table def = db->table(dictionary::kTable);
    auto model = rowsByCode(*db, def);
    ASSERT_EQ(model.size(), 60u);

    // Long articles go and come: their pages are released into the map and taken back.
    for (int32_t code = 1; code <= 10; ++code) {
        auto& [id, row] = model.at(code);
        Value v = article(9000, char16_t(code));
        db->updateRow(def, id, row, {{3, v}});
        row[3] = v;
    }
    for (int32_t code = 1; code <= 10; ++code) {
        auto& [id, row] = model.at(code);
        db->updateRow(def, id, row, {{3, Null{}}});
        row[3] = Null{};
    }
    const auto freed = readUsageMap(jet::DatabaseInternals::file(*db), RowId{1, 0}.packed(), true);
    EXPECT_FALSE(freed.empty()) << "no page was released into the map";
    const uint32_t pagesBefore = jet::DatabaseInternals::file(*db).pageCount();
    Row row = {Null{}, std::u16string(u"ӧвӧл"), Null{}, article(9000, u'ы')};
    RowId id = db->insertRow(def, row);
    model[std::get<int32_t>(row[0])] = {id, row};
    EXPECT_EQ(jet::DatabaseInternals::file(*db).pageCount(), pagesBefore)
        << "freed pages were not reused";
    ASSERT_NO_FATAL_FAILURE(expectRows(*db, def, model));
    EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
}
