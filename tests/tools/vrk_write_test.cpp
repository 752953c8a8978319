// vrk update and insert given what a person gets wrong on purpose or by mistake: a @PATH that
// is no readable file, a column given twice or set and nulled, the AutoNumber set on insert.
// Each is refused with a clear message and leaves the file as it was; @@ stores a leading @.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tools/VrkTestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;
using vrktest::kTableName;
using vrktest::vrk;

// Each line gives Udm, rus and memo; the entries get the codes 1 and 2, in this order.
std::string makeTwoEntryDictionary(const TempDir& dir) {
    return vrktest::createDictionary(dir,
                                     "кыл\tслово\tкыл сущ. слово\n"
                                     "ву\tвода\tву сущ. вода\n");
}

// The whole table as JSON lines, used as a picture of its content before and after a command.
// EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
std::string exportedRows(const std::string& path) {
    RunResult r = vrk({"export", path, kTableName});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(VrkWrite, RefusedArgumentsChangeNothing) {
    TempDir dir;
    const std::string path = makeTwoEntryDictionary(dir);
    const std::string before = exportedRows(path);
    fs::create_directory(dir / "folder");
    const std::string folder = (dir / "folder").string(), missing = (dir / "none.txt").string();
    // Both command lines are complete and meet an existing table, and the condition matches an
    // entry, so a refusal comes from what a case adds.
    const std::vector<std::string> update = {"update", path, kTableName, "--where", "Udm=кыл"};
    const std::vector<std::string> insert = {"insert", path, kTableName, "--set", "Udm=тол"};
    struct Case {
        std::vector<std::string> command, more;
        int exitCode;
        std::string message;
    };
    // An unreadable file is a failure at run time and exits with 1; a contradictory command line
    // exits with 2. Column names are compared without regard to case, so memo and MEMO are one
    // column, and the message quotes both as typed.
    const Case cases[] = {
        {update, {"--set", "memo=@" + folder}, 1, "cannot read '" + folder + "': it is a folder"},
        {insert, {"--set", "memo=@" + folder}, 1, "cannot read '" + folder + "': it is a folder"},
        {update,
         {"--set", "memo=@" + missing},
         1,
         "cannot read '" + missing + "': No such file or directory"},
        {update,
         {"--set", "memo=a", "--set", "MEMO=b"},
         2,
         "column memo is given twice (--set memo and --set MEMO); give each column once"},
        {update,
         {"--set", "memo=a", "--null", "memo"},
         2,
         "column memo is given twice (--set memo and --null memo); give each column once"},
        {insert,
         {"--set", "Код=5"},
         2,
         "column Код is an AutoNumber: insert gives the new row the next number itself; leave "
         "out --set Код"},
        {insert,
         {"--null", "Код"},
         2,
         "column Код is an AutoNumber: insert gives the new row the next number itself; leave "
         "out --null Код"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.command;
        args.insert(args.end(), c.more.begin(), c.more.end());
        RunResult r = vrk(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Text after the first line, such as a usage hint, is allowed.
        EXPECT_TRUE(r.err.starts_with("vrk: " + c.message + "\n")) << r.err;
        EXPECT_EQ(r.out, "");
        // Checked after every case, so a command that wrote something before refusing fails under
        // its own message.
        EXPECT_EQ(exportedRows(path), before);
    }
}

TEST(VrkWrite, ValuesFromFilesAndALeadingAt) {
    TempDir dir;
    const std::string path = makeTwoEntryDictionary(dir);
    // The file has bare LF line ends; the export below expects them as CR LF, the form in which
    // breaks are stored.
    testsupport::writeFile(dir / "article.txt", "ву сущ.\n1) вода\n2) река");
    RunResult r = vrk({"update", path, kTableName, "--where", "Udm=ву", "--set",
                       "memo=@" + (dir / "article.txt").string(), "--set", "rus=@@вода"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Refused although Udm is valid. The next insert still gets number 3, so the refused one used
    // none up.
    r = vrk({"insert", path, kTableName, "--set", "Udm=@@home", "--set", "memo=@"});
    ASSERT_EQ(r.exitCode, 1);  // "@" alone names no file
    r = vrk({"insert", path, kTableName, "--set", "Udm=@@home", "--set", "memo=@@"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // insert prints the code of the new row.
    EXPECT_EQ(r.out, "3\n");
    // The first row is untouched, since the condition matched the second alone; rus was not given
    // on insert and is null.
    EXPECT_EQ(exportedRows(path),
              "{\"Код\":1,\"Udm\":\"кыл\",\"rus\":\"слово\",\"memo\":\"кыл сущ. слово\"}\n"
              "{\"Код\":2,\"Udm\":\"ву\",\"rus\":\"@вода\",\"memo\":\"ву сущ.\\r\\n1) "
              "вода\\r\\n2) река\"}\n"
              "{\"Код\":3,\"Udm\":\"@home\",\"rus\":null,\"memo\":\"@\"}\n");
}

}  // namespace
