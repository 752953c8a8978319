// vrk check on crafted files: what is a note and what a problem; relocated row data that no row
// leads to; the password accepted by every command.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/format/Format.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/DataPageWriter.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/VrkTestSupport.h"
#include "text/Utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::run;
using testsupport::RunResult;
using testsupport::TempDir;
using vrktest::kTableName;
using vrktest::vrk;

// A dictionary of five entries made by vrk create.
std::string makeFiveEntryDictionary(const TempDir& dir) {
    return vrktest::createDictionary(dir,
                                     "ӝуж\tвысокий\tӝуж прил. высокий\n"
                                     "кыл\tслово\tкыл сущ. слово\n"
                                     "ву\tвода\t\n"
                                     "гурт\tдеревня\tгурт сущ. деревня, село\n"
                                     "лымы\tснег\tлымы сущ. снег\n");
}

struct TableAt {
    uint32_t tdefPage = 0;
    std::vector<uint32_t> dataPages;
};

TableAt tableAt(const std::string& path) {
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open(path, o);
    const jet::TableDef def = jet::DatabaseInternals::tableDef(*db, dictionary::kTable);
    return {def.tdefPage,
            jet::readUsageMap(*jet::DatabaseInternals::of(*db).file, def.ownedPagesMap)};
}

uint8_t* pageOf(std::string& bytes, uint32_t page) {
    return reinterpret_cast<uint8_t*>(bytes.data()) + size_t(page) * jet::kPageSize;
}

}  // namespace

// Access lets a table's stored row count drift from its rows; every reader goes by the rows.
// vrk check says so in a note and still calls the file sound.
TEST(VrkCheck, DriftedRowCountIsANoteNotAProblem) {
    TempDir dir;
    const std::string path = makeFiveEntryDictionary(dir);
    const TableAt table = tableAt(path);
    std::string bytes = testsupport::readFile(path);
    const uint32_t drifted = 8;
    std::memcpy(pageOf(bytes, table.tdefPage) + 0x10, &drifted, 4);
    testsupport::writeFile(path, bytes);

    RunResult r = vrk({"check", path});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "note: '" + kTableName +
                         "': the definition counts 8 rows, the table holds 5\n" + path +
                         ": sound\n");
    EXPECT_EQ(r.err, "");
}

// Relocated row data that no row pointer leads to (a write cut short by another program leaves
// it) is no row: check reports it, and export, which lists rows where their data lies, shows
// each row once, whether the orphan is a whole copy of a row or torn.
TEST(VrkCheck, OrphanedRowDataIsReportedAndNotExported) {
    TempDir dir;
    const std::string path = makeFiveEntryDictionary(dir);
    const RunResult clean = vrk({"export", path, kTableName});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const TableAt table = tableAt(path);
    ASSERT_FALSE(table.dataPages.empty());
    const uint32_t page = table.dataPages.front();
    const std::string original = testsupport::readFile(path);

    std::vector<uint8_t> copyOfFirstRow;
    {
        const uint8_t* image = pageOf(const_cast<std::string&>(original), page);
        jet::DataPageView view(jet::ByteView(image, jet::kPageSize));
        jet::ByteView row = view.row(0);
        copyOfFirstRow.assign(row.data(), row.data() + row.size());
    }
    const struct {
        const char* what;
        std::vector<uint8_t> orphan;
    } cases[] = {
        {"a whole row", copyOfFirstRow},
        {"torn", {0x01, 0x02, 0x03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        auto slot = jet::datapage::addRow(pageOf(bytes, page),
                                          jet::ByteView(c.orphan.data(), c.orphan.size()),
                                          jet::kSlotNotHead);
        ASSERT_TRUE(slot.has_value());
        testsupport::writeFile(path, bytes);

        RunResult check = vrk({"check", path});
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_EQ(check.out, "'" + kTableName + "': row " + std::to_string(page) + ":" +
                                 std::to_string(*slot) +
                                 " holds relocated row data that no row points to\n");
        RunResult exported = vrk({"export", path, kTableName});
        EXPECT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_EQ(exported.out, clean.out);
    }
}

// --password is taken by every command, before or after its name, as "--password PW" or
// "--password=PW".
TEST(VrkCheck, EveryCommandTakesThePassword) {
    REQUIRE_SHARED("jet-samples/files/passwordV2000.mdb");
    TempDir dir;
    const std::string path = (dir / "pw.mdb").string();
    fs::copy_file(*testsupport::sharedDir() / "jet-samples/files/passwordV2000.mdb", path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<std::vector<std::string>> commands = {
        {"tables", path},
        {"schema", path, "Table1"},
        {"export", path, "Table1"},
        {"check", path},
        {"insert", path, "Table1", "--set", "Data=Four"},
        {"update", path, "Table1", "--where", "Data=Four", "--set", "Data=Five"},
        {"delete", path, "Table1", "--where", "Data=Five"},
    };
    for (const auto& command : commands) {
        for (int form = 0; form < 3; ++form) {
            std::vector<std::string> args = command;
            if (form == 0) args.insert(args.end(), {"--password", "password"});
            if (form == 1) args.push_back("--password=password");
            if (form == 2) args.insert(args.begin(), {"--password", "password"});
            if (command[0] != "insert" && command[0] != "update" && command[0] != "delete") {
                RunResult r = vrk(args);
                EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(args) << r.err;
                continue;
            }
            if (form != 0) continue;  // each change once
            RunResult r = vrk(args);
            EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(args) << r.err;
            RunResult refused = vrk(command);
            EXPECT_EQ(refused.exitCode, 1) << testing::PrintToString(command);
            EXPECT_EQ(refused.err, "vrk: Not a valid password.\n");
        }
    }
    RunResult check = vrk({"check", path, "--password", "password"});
    EXPECT_EQ(check.out, path + ": sound\n");
    RunResult rows = vrk({"export", path, "Table1", "--password=password"});
    EXPECT_EQ(rows.out,
              "{\"ID\":1,\"Data\":\"One\"}\n{\"ID\":2,\"Data\":\"Two\"}\n"
              "{\"ID\":3,\"Data\":\"Three\"}\n");
    RunResult missing = vrk({"check", path, "--password"});
    EXPECT_EQ(missing.exitCode, 2);
    // create makes files without a password: it refuses one rather than ignore it.
    testsupport::writeFile(dir / "in.tsv", "ву\tвода\t\n");
    RunResult create = vrk({"create", (dir / "new.vrk").string(), "--from",
                            (dir / "in.tsv").string(), "--password", "x"});
    EXPECT_EQ(create.exitCode, 2);
    EXPECT_NE(create.err.find("--password does not apply"), std::string::npos) << create.err;
    EXPECT_FALSE(fs::exists(dir / "new.vrk"));
}
