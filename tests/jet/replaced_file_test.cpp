// A database whose file another process renamed another file over, or deleted, while it was
// open: a change must not go into the unlinked old file, where nobody would see it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/create/Creator.h"
#include "jet/pager/Journal.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/support/TestSupport.h"

using namespace jet;
using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

std::string createDictionaryAt(const fs::path& path, size_t n, uint64_t seed) {
    auto entries = createfixtures::makeDictionary(n, seed);
    createDatabase(path.string(), {dictionary::newTable()},
                   {createfixtures::dictionarySource(entries)});
    return testsupport::readFile(path);
}

struct RowChange {
    const char* name;
    std::function<void(Database&, const Table&, RowId, const std::vector<Value>&)> apply;
};

TEST(ReplacedFile, ChangesAreRefusedAndNothingIsWritten) {
    const RowChange changes[] = {
        {"insert",
         [](Database& db, const Table& def, RowId, const std::vector<Value>&) {
             std::vector<Value> row{Null{}, std::u16string(u"ӝуж"), std::u16string(u"высокий"),
                                    std::u16string(u"ӝуж прил. высокий")};
             db.insertRow(def, row);
         }},
        {"update",
         [](Database& db, const Table& def, RowId id, const std::vector<Value>& row) {
             db.updateRow(def, id, row, {{3, std::u16string(u"новая статья")}});
         }},
        {"delete", [](Database& db, const Table& def, RowId id,
                      const std::vector<Value>& row) { db.deleteRow(def, id, row); }},
    };
    for (const bool renamedOver : {true, false}) {
        for (const RowChange& change : changes) {
            SCOPED_TRACE(std::string(renamedOver ? "renamed over, " : "deleted, ") + change.name);
            TempDir dir;
            const fs::path path = dir / "udm.vrk", other = dir / "other.vrk", kept = dir / "kept";
            const std::string before = createDictionaryAt(path, 40, 3);
            auto db = Database::open(path.string());
            const Table def = db->table(dictionary::kTable);
            RowId id{};
            std::vector<Value> row;
            db->scan(def, [&](RowId r, std::vector<Value>& values) {
                id = r;
                row = values;
                return false;
            });
            // Another name for the opened file, to see it after it leaves `path`.
            ASSERT_EQ(::link(path.c_str(), kept.c_str()), 0);

            std::string replacement;
            if (renamedOver) {
                replacement = createDictionaryAt(other, 5, 9);
                auto mv = testsupport::run({"mv", other.string(), path.string()});
                ASSERT_EQ(mv.exitCode, 0) << mv.err;
            } else {
                auto rm = testsupport::run({"rm", path.string()});
                ASSERT_EQ(rm.exitCode, 0) << rm.err;
            }

            try {
                change.apply(*db, def, id, row);
                ADD_FAILURE() << "the change was stored";
            } catch (const Error& e) {
                const std::string want = renamedOver
                                             ? "' was replaced by another file since it was opened"
                                             : "' was removed since it was opened";
                EXPECT_NE(std::string(e.what()).find("'" + path.string() + want), std::string::npos)
                    << e.what();
            }
            EXPECT_TRUE(testsupport::readFile(kept) == before) << "the old file was changed";
            if (renamedOver)
                EXPECT_TRUE(testsupport::readFile(path) == replacement)
                    << "the new file was changed";
            else
                EXPECT_FALSE(fs::exists(path));
            EXPECT_FALSE(fs::exists(Journal::pathFor(path.string())));
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            const std::vector<std::string> expected =
                renamedOver ? std::vector<std::string>{"kept", "udm.vrk"}
                            : std::vector<std::string>{"kept"};
            EXPECT_EQ(names, expected);
        }
    }
}

// Reading goes on from the file that was opened; only changes are refused.
TEST(ReplacedFile, TheOpenedFileStaysReadable) {
    TempDir dir;
    const fs::path path = dir / "udm.vrk";
    createDictionaryAt(path, 40, 3);
    auto db = Database::open(path.string());
    const Table def = db->table(dictionary::kTable);
    auto rm = testsupport::run({"rm", path.string()});
    ASSERT_EQ(rm.exitCode, 0) << rm.err;
    EXPECT_EQ(db->readAll(def).size(), 40u);
}

}  // namespace
