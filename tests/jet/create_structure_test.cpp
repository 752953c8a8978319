// A created database against the blank database Access 2000 makes: the same catalog core, the
// same system tables (columns and indexes), the same permissions and database properties.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/create/Creator.h"
#include "jet/pager/HeaderMask.h"
#include "jet/pager/PageFile.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

namespace {

using namespace jet;
using testsupport::TempDir;

const char16_t* const kCore[] = {
    u"Tables",          u"Databases", u"Relationships", u"MSysDb",
    u"MSysObjects",     u"MSysACEs",  u"MSysQueries",   u"MSysRelationships",
    u"DataAccessPages", u"Forms",     u"Modules",       u"Reports",
    u"Scripts",         u"SysRel",    u"SummaryInfo",   u"UserDefined"};
const char16_t* const kSystemTables[] = {u"MSysObjects", u"MSysACEs", u"MSysQueries",
                                         u"MSysRelationships"};
constexpr int16_t kDocumentType = int16_t(0x800B);

class CreateStructureTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_SHARED("jet-samples/files/emptyV2000.mdb");
        OpenOptions readOnly;
        readOnly.readOnly = true;
        reference_ = Database::open(
            (*testsupport::sharedDir() / "jet-samples/files/emptyV2000.mdb").string(), readOnly);
        const auto entries = createfixtures::makeDictionary(3, 7);
        CreateOptions options;
        options.creationDate = 45000.25;
        createDatabase((dir_ / "new.vrk").string(), {dictionary::newTable()},
                       {createfixtures::dictionarySource(entries)}, options);
        created_ = Database::open((dir_ / "new.vrk").string(), readOnly);
    }

    static std::map<std::u16string, CatalogEntry> byName(const Database& db) {
        std::map<std::u16string, CatalogEntry> m;
        for (CatalogEntry& e : db.catalog())
            m[e.name] = e;
        return m;
    }

    // Rows of a system table keyed by the catalog name of the object in column 0.
    static std::vector<std::vector<Value>> rowsOf(const Database& db, const char16_t* table) {
        return db.readAll(db.table(table));
    }

    TempDir dir_;
    std::unique_ptr<Database> reference_, created_;
};

TEST_F(CreateStructureTest, CatalogHoldsTheCommonCoreAndTheUserTable) {
    auto want = byName(*reference_);
    auto got = byName(*created_);
    std::set<std::u16string> expectedNames(std::begin(kCore), std::end(kCore));
    expectedNames.insert(dictionary::kTable);
    std::set<std::u16string> names;
    for (const auto& [name, e] : got)
        names.insert(name);
    EXPECT_EQ(names, expectedNames);

    for (const char16_t* name : kCore) {
        SCOPED_TRACE(text::toUtf8(name));
        ASSERT_TRUE(want.count(name) && got.count(name));
        const CatalogEntry& w = want[name];
        const CatalogEntry& g = got[name];
        EXPECT_EQ(g.type, w.type);
        EXPECT_EQ(g.flags, w.flags);
        EXPECT_EQ(g.parentId, w.parentId);
        // Documents are numbered after the containers; Access has one more document before.
        if (w.type == kDocumentType)
            EXPECT_EQ(uint32_t(g.id) >> 24, 0x80u);
        else
            EXPECT_EQ(g.id, w.id);
    }
    const CatalogEntry& table = got[dictionary::kTable];
    EXPECT_EQ(table.type, kObjectTypeTable);
    EXPECT_EQ(table.parentId, kTablesContainerId);
    EXPECT_EQ(table.flags, 0u);
    EXPECT_TRUE(table.isUserTable());
    ASSERT_EQ(created_->userTables().size(), 1u);
}

TEST_F(CreateStructureTest, SystemTablesHaveTheSameColumnsAndIndexes) {
    for (const char16_t* name : kSystemTables) {
        SCOPED_TRACE(text::toUtf8(name));
        const Table wTable = reference_->table(name);
        const TableDef& w = DatabaseInternals::definition(wTable);
        const Table gTable = created_->table(name);
        const TableDef& g = DatabaseInternals::definition(gTable);
        EXPECT_EQ(g.tableType, w.tableType);
        EXPECT_EQ(g.maxColumns, w.maxColumns);
        EXPECT_EQ(g.varColumnSlots, w.varColumnSlots);
        ASSERT_EQ(g.columns.size(), w.columns.size());
        for (size_t i = 0; i < w.columns.size(); ++i) {
            const ColumnDef& a = w.columns[i];
            const ColumnDef& b = g.columns[i];
            SCOPED_TRACE(text::toUtf8(a.name));
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.rawType, a.rawType);
            EXPECT_EQ(b.number, a.number);
            EXPECT_EQ(b.flags, a.flags);
            EXPECT_EQ(b.extraFlags, a.extraFlags);
            EXPECT_EQ(b.length, a.length);
            EXPECT_EQ(b.varIndex, a.varIndex);
            EXPECT_EQ(b.sortOrder, a.sortOrder);
            EXPECT_EQ(b.sortVersion, a.sortVersion);
            if (a.fixed()) {
                EXPECT_EQ(b.fixedOffset, a.fixedOffset);
            }
            EXPECT_EQ(b.lvOwnedMap != 0, a.lvOwnedMap != 0);
        }
        ASSERT_EQ(g.realIndexes.size(), w.realIndexes.size());
        for (size_t i = 0; i < w.realIndexes.size(); ++i) {
            const RealIndexDef& a = w.realIndexes[i];
            const RealIndexDef& b = g.realIndexes[i];
            EXPECT_EQ(b.flags, a.flags);
            ASSERT_EQ(b.columns.size(), a.columns.size());
            for (size_t k = 0; k < a.columns.size(); ++k) {
                EXPECT_EQ(b.columns[k].columnNumber, a.columns[k].columnNumber);
                EXPECT_EQ(b.columns[k].ascending, a.columns[k].ascending);
            }
        }
        ASSERT_EQ(g.logicalIndexes.size(), w.logicalIndexes.size());
        for (const LogicalIndexDef& a : w.logicalIndexes) {
            auto it = std::find_if(g.logicalIndexes.begin(), g.logicalIndexes.end(),
                                   [&](const LogicalIndexDef& l) { return l.name == a.name; });
            ASSERT_NE(it, g.logicalIndexes.end()) << text::toUtf8(a.name);
            EXPECT_EQ(it->number, a.number);
            EXPECT_EQ(it->realIndex, a.realIndex);
            EXPECT_EQ(it->type, a.type);
            EXPECT_EQ(it->cascadeUpdates, a.cascadeUpdates);
            EXPECT_EQ(it->cascadeDeletes, a.cascadeDeletes);
        }
    }
}

TEST_F(CreateStructureTest, OwnersPermissionsAndDatabasePropertiesMatch) {
    auto ids = [](const Database& db) {
        std::map<int32_t, std::u16string> m;
        for (const CatalogEntry& e : db.catalog())
            m[e.id] = e.name;
        return m;
    };
    // (object, account, rights, inheritable) for the two-byte account ids; Access also grants
    // its workgroup's Admins group (a long id), which a new file cannot know.
    using Ace = std::tuple<std::u16string, Bytes, int32_t, bool>;
    auto aces = [&](const Database& db) {
        auto names = ids(db);
        std::set<Ace> s;
        for (const auto& row : rowsOf(db, u"MSysACEs")) {
            const Bytes& sid = std::get<Bytes>(row[1]);
            const std::u16string& object = names[std::get<int32_t>(row[0])];
            if (sid.size() == 2 && object != u"MSysAccessObjects" && object != dictionary::kTable)
                s.insert({object, sid, std::get<int32_t>(row[2]), std::get<bool>(row[3])});
        }
        return s;
    };
    EXPECT_EQ(aces(*created_), aces(*reference_));

    auto catalogColumn = [&](const Database& db, size_t column) {
        std::map<std::u16string, Value> m;
        for (const auto& row : rowsOf(db, u"MSysObjects"))
            m[std::get<std::u16string>(row[2])] = row[column];
        return m;
    };
    auto wantOwner = catalogColumn(*reference_, 6);
    auto gotOwner = catalogColumn(*created_, 6);
    for (const char16_t* name : kCore)
        EXPECT_EQ(gotOwner[name], wantOwner[name]) << text::toUtf8(name);
    // MSysDb carries AccessVersion "08.50": the property blob is the very same.
    EXPECT_EQ(catalogColumn(*created_, 14)[u"MSysDb"], catalogColumn(*reference_, 14)[u"MSysDb"]);
}

TEST_F(CreateStructureTest, HeaderPage) {
    uint8_t page[kPageSize];
    jet::DatabaseInternals::file(*created_).readPage(0, page);
    applyHeaderMask(page);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 4)), "Standard Jet DB");
    EXPECT_EQ(page[0x14], 0x01);
    EXPECT_EQ(ByteView(page, kPageSize).u32(0x3E), 0u);  // not encrypted
    EXPECT_EQ(ByteView(page, kPageSize).u16(0x3C), 1252);
    EXPECT_EQ(ByteView(page, kPageSize).u16(0x6E), 0x0409);
    EXPECT_EQ(page[0x71], 0x00);
    EXPECT_EQ(ByteView(page, kPageSize).f64(0x72), 45000.25);
    // The empty password, masked with the creation day.
    for (size_t i = 0; i < 40; i += 4)
        EXPECT_EQ(ByteView(page, kPageSize).u32(0x42 + i), 45000u);
    EXPECT_EQ(created_->defaultSortOrder(), 0x0409);

    jet::DatabaseInternals::file(*created_).readPage(0,
                                                     page);  // outside the masked window: as stored
    EXPECT_EQ(ByteView(page, kPageSize).u32(0x98), 0x0654u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 0x9C)), "4.0");
    for (size_t slot = 0xE00; slot < kPageSize; slot += 2) {
        ASSERT_EQ(page[slot], 0x00) << slot;
        ASSERT_EQ(page[slot + 1], 0x01) << slot;
    }
}

}  // namespace
