#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/index/IndexKey.h"
#include "jet/index/IndexPage.h"
#include "jet/index/IndexTree.h"
#include "jet/pager/PageFile.h"
#include "tests/jet/RowIndexEntries.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

using namespace jet;

namespace {

namespace fs = std::filesystem;

// Index of the first difference, for a readable failure.
size_t firstDifference(const std::vector<IndexEntry>& a, const std::vector<IndexEntry>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

// Real Access files: every index of every table (system tables included) holds exactly the
// entries that the key encoder computes from the table's rows, and its tree is sound. Every
// file has entries to compare (its catalog's indexes at least), so empty readings fail.
TEST(IndexSamples, EntriesMatchTheRows) {
    REQUIRE_SHARED("jet-samples/files");
    const fs::path folder = *testsupport::sharedDir() / "jet-samples" / "files";
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().extension() == ".mdb" && f.path().filename() != "jet3V1997.mdb")
            files.push_back(f.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    size_t indexes = 0, entries = 0, nonEmpty = 0;
    for (const fs::path& file : files) {
        OpenOptions options;
        options.readOnly = true;
        if (file.filename() == "passwordV2000.mdb") options.password = u"password";
        const std::unique_ptr<Database> db = Database::open(file.string(), options);
        size_t fileEntries = 0;
        for (const CatalogEntry& object : db->catalog()) {
            if (object.type != kObjectTypeTable) continue;
            const Table table = db->tableAt(uint32_t(object.id), object.name);
            const TableDef& def = DatabaseInternals::definition(table);
            for (size_t i = 0; i < def.realIndexes.size(); ++i) {
                const RealIndexDef& index = def.realIndexes[i];
                const std::string where = file.filename().string() + " " + text::toUtf8(def.name) +
                                          " index " + std::to_string(i);
                const std::vector<IndexEntry> expected =
                    jettest::rowIndexEntries(*db, table, index);
                const std::vector<IndexEntry> stored =
                    readIndexEntries(jet::DatabaseInternals::file(*db), index.rootPage);
                EXPECT_EQ(stored.size(), expected.size()) << where;
                EXPECT_TRUE(stored == expected)
                    << where << ": first difference at entry " << firstDifference(stored, expected);
                EXPECT_EQ(verifyIndexTree(jet::DatabaseInternals::file(*db), index.rootPage),
                          std::vector<std::string>{})
                    << where;
                ++indexes;
                entries += stored.size();
                nonEmpty += !stored.empty();
                fileEntries += std::min(stored.size(), expected.size());
            }
        }
        EXPECT_GT(fileEntries, 0u) << file.filename() << ": no index entries compared";
    }
    std::printf("checked %zu indexes (%zu with entries, %zu entries) in %zu files\n", indexes,
                nonEmpty, entries, files.size());
}

}  // namespace
