// The indexes and page maps of a created database: every row has exactly its entry in every
// index, the trees are sound, and every page of the file belongs to exactly one structure.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/create/Creator.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexTree.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

namespace {

using namespace jet;

// A dictionary big enough for three-level index trees, and a table whose indexes are
// descending, multi-column, unique and ignore nulls.
class CreateIndexTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        entries_ = new std::vector<createfixtures::Entry>(createfixtures::makeDictionary(30000, 2));
        NewTable other;
        other.name = u"Mixed";
        other.columns = {{u"n", ColumnType::Long},
                         {u"t", ColumnType::Text, 120},
                         {u"d", ColumnType::Double},
                         {u"b", ColumnType::Boolean}};
        other.indexes = {{u"nDesc", {{u"n", false}}},
                         {u"tn", {{u"t", true}, {u"n", false}}, false, true},
                         {u"d", {{u"d", true}}, false, false, true},
                         {u"b", {{u"b", true}}}};
        mixed_ = new std::vector<std::vector<Value>>;
        createfixtures::Random r(9);
        for (int i = 0; i < 2000; ++i) {
            // Long keys that share no prefix make deep trees out of few rows.
            std::u16string t = text::toUtf16(std::to_string(i * 7919 % 10007)).value() +
                               u" длинный ключ для проверки дерева, в котором много уровней: "
                               u"корень, узлы и листья, связанные между собой";
            mixed_->push_back({int32_t(r.below(500)) - 250, t,
                               i % 7 == 0 ? Value(Null{}) : Value(double(r.below(100)) / 8),
                               i % 3 == 0});
        }
        createDatabase(
            (*dir_ / "d.vrk").string(), {dictionary::newTable(), other},
            {createfixtures::dictionarySource(*entries_), createfixtures::rowsOf(*mixed_)});
        OpenOptions o;
        o.readOnly = true;
        db_ = Database::open((*dir_ / "d.vrk").string(), o).release();
    }
    static void TearDownTestSuite() {
        delete db_;
        delete mixed_;
        delete entries_;
        delete dir_;
    }

    static std::vector<Table> allTables() {
        std::vector<Table> tables;
        for (const CatalogEntry& e : db_->catalog())
            if (e.type == kObjectTypeTable && e.parentId == kTablesContainerId)
                tables.push_back(db_->tableAt(uint32_t(e.id), e.name));
        return tables;
    }

    // Index pages reachable from the root.
    static std::set<uint32_t> treePages(uint32_t root) {
        std::set<uint32_t> seen;
        std::vector<uint32_t> todo = {root};
        uint8_t page[kPageSize];
        while (!todo.empty()) {
            const uint32_t p = todo.back();
            todo.pop_back();
            if (!seen.insert(p).second) continue;
            jet::DatabaseInternals::file(*db_).readPage(p, page);
            const IndexPage decoded = decodeIndexPage(ByteView(page, kPageSize));
            if (decoded.leaf) continue;
            for (const IndexEntry& e : decoded.entries)
                todo.push_back(e.child);
            if (decoded.tailPage) todo.push_back(decoded.tailPage);
        }
        return seen;
    }

    static testsupport::TempDir* dir_;
    static std::vector<createfixtures::Entry>* entries_;
    static std::vector<std::vector<Value>>* mixed_;
    static Database* db_;
};

testsupport::TempDir* CreateIndexTest::dir_ = nullptr;
std::vector<createfixtures::Entry>* CreateIndexTest::entries_ = nullptr;
std::vector<std::vector<Value>>* CreateIndexTest::mixed_ = nullptr;
Database* CreateIndexTest::db_ = nullptr;

TEST_F(CreateIndexTest, RowsComeBackInOrder) {
    EXPECT_EQ(db_->readAll(db_->table(dictionary::kTable)),
              createfixtures::dictionaryRows(*entries_));
    EXPECT_EQ(db_->readAll(db_->table(u"Mixed")), *mixed_);
}

TEST_F(CreateIndexTest, EveryRowHasExactlyItsEntryInEveryIndex) {
    size_t indexes = 0;
    for (const Table& table : allTables()) {
        const TableDef& def = DatabaseInternals::definition(table);
        std::vector<std::vector<IndexEntry>> expected(def.realIndexes.size());
        db_->scan(table, [&](RowId id, std::vector<Value>& row) {
            for (size_t r = 0; r < def.realIndexes.size(); ++r)
                if (indexIncludesRow(def, def.realIndexes[r], row))
                    expected[r].push_back({encodeIndexKey(def, def.realIndexes[r], row), id, 0});
            return true;
        });
        for (size_t r = 0; r < def.realIndexes.size(); ++r) {
            SCOPED_TRACE(text::toUtf8(def.name) + " index " + std::to_string(r));
            const RealIndexDef& index = def.realIndexes[r];
            std::sort(
                expected[r].begin(), expected[r].end(),
                [](const IndexEntry& a, const IndexEntry& b) { return compareEntries(a, b) < 0; });
            EXPECT_EQ(readIndexEntries(jet::DatabaseInternals::file(*db_), index.rootPage),
                      expected[r]);
            EXPECT_EQ(verifyIndexTree(jet::DatabaseInternals::file(*db_), index.rootPage),
                      std::vector<std::string>{});
            size_t distinct = 0;
            for (size_t k = 0; k < expected[r].size(); ++k)
                if (k == 0 || expected[r][k].key != expected[r][k - 1].key) ++distinct;
            EXPECT_EQ(index.uniqueEntryCount, distinct);
            EXPECT_EQ(std::set<uint32_t>(treePages(index.rootPage)), [&] {
                auto v = readUsageMap(jet::DatabaseInternals::file(*db_), index.usageMap);
                return std::set<uint32_t>(v.begin(), v.end());
            }());
            ++indexes;
        }
    }
    EXPECT_EQ(indexes, 2u + 1 + 1 + 3 + 2 + 4);
}

TEST_F(CreateIndexTest, BigIndexesAreMultiLevelTrees) {
    auto depth = [](uint32_t root) {
        int levels = 1;
        uint8_t page[kPageSize];
        for (uint32_t p = root;; ++levels) {
            jet::DatabaseInternals::file(*db_).readPage(p, page);
            const IndexPage decoded = decodeIndexPage(ByteView(page, kPageSize));
            if (decoded.leaf) return levels;
            p = decoded.entries.empty() ? decoded.tailPage : decoded.entries[0].child;
        }
    };
    const Table dictionaryTable = db_->table(dictionary::kTable);
    const TableDef& dictionary = DatabaseInternals::definition(dictionaryTable);
    EXPECT_EQ(depth(dictionary.realIndexes[0].rootPage), 2);
    EXPECT_EQ(depth(dictionary.realIndexes[1].rootPage), 2);
    EXPECT_EQ(depth(DatabaseInternals::tableDef(*db_, u"Mixed").realIndexes[1].rootPage), 3);
}

// Each page of the file is the header, the global maps, a table definition, a map holder, a
// map's bitmap page, or listed in exactly one owned-pages map; none is marked free.
TEST_F(CreateIndexTest, EveryPageBelongsToExactlyOneStructure) {
    const PageFile& file = jet::DatabaseInternals::file(*db_);
    std::map<uint32_t, std::string> owner;
    auto claim = [&](uint32_t page, const std::string& what) {
        auto [it, inserted] = owner.emplace(page, what);
        EXPECT_TRUE(inserted) << "page " << page << " is in " << it->second << " and " << what;
    };
    claim(0, "header");
    claim(1, "global maps");
    std::set<uint32_t> holders;
    std::vector<uint8_t> buffer;
    auto claimMap = [&](uint32_t pointer, const std::string& what, std::set<uint8_t> pageTypes,
                        uint32_t pageOwner) {
        holders.insert(pointer >> 8);
        const ByteView record = readRowAt(file, pointer, buffer);
        if (record.u8(0) == 1)
            for (size_t k = 1; k + 4 <= record.size(); k += 4)
                if (uint32_t p = record.u32(k)) claim(p, what + " bitmap");
        uint8_t page[kPageSize];
        for (uint32_t p : readUsageMap(file, pointer)) {
            claim(p, what);
            file.readPage(p, page);
            EXPECT_TRUE(pageTypes.count(page[0])) << what << " page " << p;
            EXPECT_EQ(ByteView(page, kPageSize).u32(4), pageOwner) << what << " page " << p;
        }
    };
    for (const Table& table : allTables()) {
        const TableDef& def = DatabaseInternals::definition(table);
        const std::string name = text::toUtf8(def.name);
        for (uint32_t p : def.tdefPages)
            claim(p, name + " definition");
        claimMap(def.ownedPagesMap, name + " rows", {0x01}, def.tdefPage);
        for (const ColumnDef& c : def.columns)
            if (c.longValue())
                claimMap(c.lvOwnedMap, name + "." + text::toUtf8(c.name), {0x01},
                         datapage::kLongValueOwner);
        for (size_t r = 0; r < def.realIndexes.size(); ++r)
            claimMap(def.realIndexes[r].usageMap, name + " index " + std::to_string(r),
                     {0x03, 0x04}, def.tdefPage);
        // Pages listed as having room are pages of the same structure.
        for (uint32_t p : readUsageMap(file, def.freeSpaceMap))
            EXPECT_EQ(owner[p], name + " rows");
    }
    for (uint32_t h : holders)
        claim(h, "map holder");
    for (uint32_t p = 0; p < file.pageCount(); ++p)
        EXPECT_TRUE(owner.count(p)) << "page " << p;
    EXPECT_EQ(owner.size(), file.pageCount());

    // The free-pages map covers the first 512 pages, all of them in use here.
    EXPECT_EQ(readUsageMap(file, RowId{1, 0}.packed(), true), std::vector<uint32_t>{});
    EXPECT_EQ(file.size(), uint64_t(file.pageCount()) * kPageSize);
}

}  // namespace
