// vrk create: TSV in, dictionary file out; bad input names its line and leaves no file.

#include <gtest/gtest.h>

#include <filesystem>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/VrkTestSupport.h"
#include "text/Utf8.h"

namespace {

namespace fs = std::filesystem;
using jet::Null;
using jet::Value;
using testsupport::run;
using testsupport::TempDir;
using vrktest::vrk;

std::vector<std::string> folderContents(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::vector<Value>> readDictionary(const fs::path& file) {
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open(file.string(), o);
    return db->readAll(db->table(dictionary::kTable));
}

Value text(const char16_t* s) {
    return Value(std::u16string(s));
}

TEST(VrkCreate, StoresEntriesAsWritten) {
    TempDir dir;
    const std::string tsv =
        "ӝуж\tвысокий, \"большой\"\tӝуж прил.\\n1) высокий\\n2) большой\n"
        "ӟеч\t\tтаб\\tи \\\\ обратная черта\\r\n"
        "кӧн\tсколько\t\n";
    testsupport::writeFile(dir / "in.tsv", tsv);
    const auto r =
        run({vrk(), "create", (dir / "d.vrk").string(), "--from", (dir / "in.tsv").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Created '" + (dir / "d.vrk").string() + "' with 3 entries.\n");
    const std::vector<std::vector<Value>> want = {
        {int32_t(1), text(u"ӝуж"), text(u"высокий, \"большой\""),
         text(u"ӝуж прил.\r\n1) высокий\r\n2) большой")},
        {int32_t(2), text(u"ӟеч"), Null{}, text(u"таб\tи \\ обратная черта\r")},
        {int32_t(3), text(u"кӧн"), text(u"сколько"), Null{}},
    };
    EXPECT_EQ(readDictionary(dir / "d.vrk"), want);

    // The same entries with CR LF line ends and a byte order mark, from standard input.
    std::string crlf = "\xEF\xBB\xBF";
    for (char c : tsv)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto fromStdin = run({vrk(), "create", (dir / "e.vrk").string(), "--from", "-"}, crlf);
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(readDictionary(dir / "e.vrk"), want);
}

TEST(VrkCreate, BadLinesAreReportedAndLeaveNoFile) {
    std::string longWord;
    for (int i = 0; i < 256; ++i)
        longWord += "ӧ";
    std::string longGloss;
    for (int i = 0; i < 300; ++i)
        longGloss += "ж";
    std::string emoji;  // 128 characters, 256 UTF-16 units
    for (int i = 0; i < 128; ++i)
        emoji += "😀";
    const std::string units =
        " UTF-16 units long; at most 255 are allowed (Access counts UTF-16 units: a character "
        "beyond U+FFFF, such as an emoji, takes two)";
    struct Case {
        std::string tsv;
        std::string message;
    };
    const Case cases[] = {
        {"a\tb\n", "line 1: expected 3 tab-separated fields (udm, rus, article), found 2"},
        {"a\tb\tc\nx\ty\tz\tw\n",
         "line 2: expected 3 tab-separated fields (udm, rus, article), found 4"},
        {"a\tb\tc\n\nd\te\tf\n",
         "line 2: expected 3 tab-separated fields (udm, rus, article), found 1"},
        {"a\tb\tc\r\nd\te\tf\r\ng\th\r\n",
         "line 3: expected 3 tab-separated fields (udm, rus, article), found 2"},
        {"a\tb\tc\nd\te\tf\n" + longWord + "\tb\tc\n", "line 3: the udm field is 256" + units},
        {"a\t" + longGloss + "\tc\n", "line 1: the rus field is 300" + units},
        {emoji + "\tb\tc\n", "line 1: the udm field is 256" + units},
        {"a\tb\tc\xff\n", "line 1: the article field is not valid UTF-8"},
        {"a\tb\tc\nd\\x\te\tf\n",
         "line 2: unknown escape '\\x' in the udm field (only \\n, \\r, \\t and \\\\ are "
         "allowed)"},
        {"a\tb\\ж\tc\n",
         "line 1: unknown escape '\\ж' in the rus field (only \\n, \\r, \\t and \\\\ are "
         "allowed)"},
        // The byte after the backslash is not text: it is named, not echoed.
        {"a\tb\\\xff\tc\n",
         "line 1: unknown escape (a backslash, then the byte 0xFF) in the rus field (only \\n, "
         "\\r, \\t and \\\\ are allowed)"},
        {"a\tb\tc\\\n", "line 1: the article field ends with a lone backslash"},
        // A byte order mark only before the first line (a later one: files joined).
        {"a\tb\tc\n\xEF\xBB\xBF"
         "d\te\tf\n",
         "line 2: starts with a byte order mark (U+FEFF), which only the first line may have"},
        {"a\tb\tc\n\t\t\n", "line 2: every field is empty"},
        // What export writes: the header names the fields.
        {"Код\tUdm\trus\tmemo\n1\ta\tb\tc\n2\td\te\n",
         "line 3: expected 4 tab-separated fields (Код, Udm, rus, memo), found 3"},
        {"udm\tкод\nx\ta\n", "line 2: the код field is not a number from 1 to 2147483647"},
        {"Код\tUdm\trus\tmemo\n\t\t\t\n", "line 2: every field is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        testsupport::writeFile(dir / "in.tsv", c.tsv);
        const auto r =
            run({vrk(), "create", (dir / "d.vrk").string(), "--from", (dir / "in.tsv").string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vrk: " + (dir / "in.tsv").string() + ": " + c.message + "\n");
        EXPECT_EQ(folderContents(dir.path()), std::vector<std::string>{"in.tsv"});
    }
}

// What export writes of a dictionary, read back: the header row names the fields, the codes
// are kept (an empty one numbered), any order of the columns.
TEST(VrkCreate, ReadsTheColumnsTheFirstLineNames) {
    TempDir dir;
    testsupport::writeFile(dir / "in.tsv",
                           "\xEF\xBB\xBFmemo\tКОД\tudm\n"
                           "кыл сущ.\\r\\nслово\t7\tкыл\n"
                           "\t\tву\n"
                           "тол сущ.\t3\t\n");
    const auto r =
        run({vrk(), "create", (dir / "d.vrk").string(), "--from", (dir / "in.tsv").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::vector<Value>> want = {
        {int32_t(7), text(u"кыл"), Null{}, text(u"кыл сущ.\r\r\nслово")},
        {int32_t(8), text(u"ву"), Null{}, Null{}},
        {int32_t(3), Null{}, Null{}, text(u"тол сущ.")},
    };
    EXPECT_EQ(readDictionary(dir / "d.vrk"), want);
}

// What cannot be read as TSV says why.
TEST(VrkCreate, InputThatIsNoReadableFile) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path from;
        std::string message;
    };
    const Case cases[] = {
        {dir / "folder",
         "cannot read '" + (dir / "folder").string() + "': it is a folder, not a TSV file"},
        {dir / "none.tsv",
         "cannot open '" + (dir / "none.tsv").string() + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto r = run({vrk(), "create", (dir / "d.vrk").string(), "--from", c.from.string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vrk: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(dir / "d.vrk"));
    }
}

TEST(VrkCreate, ReplacesAFileOnlyWithForce) {
    TempDir dir;
    testsupport::writeFile(dir / "in.tsv", "a\tb\tc\n");
    testsupport::writeFile(dir / "d.vrk", "keep me");
    const std::vector<std::string> args = {vrk(), "create", (dir / "d.vrk").string(), "--from",
                                           (dir / "in.tsv").string()};
    auto r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vrk: The file '" + (dir / "d.vrk").string() + "' already exists.\n");
    EXPECT_EQ(testsupport::readFile(dir / "d.vrk"), "keep me");

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    r = run(forced);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readDictionary(dir / "d.vrk").size(), 1u);
    EXPECT_EQ(folderContents(dir.path()), (std::vector<std::string>{"d.vrk", "in.tsv"}));
}

TEST(VrkCreate, UsageErrorsAndHelp) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* expected;  // start of stdout (0) or stderr (others)
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: vrk create FILE --from TSV [--force]\n"},
        {{}, 2, "vrk: create: needs FILE and --from TSV"},
        {{"d.vrk"}, 2, "vrk: create: needs FILE and --from TSV"},
        {{"d.vrk", "--from"}, 2, "vrk: --from needs a file name"},
        {{"d.vrk", "--from", "x", "--fast"},
         2,
         "vrk: unknown option '--fast'\nUsage: vrk create FILE --from TSV [--force]\n"},
        {{"d.vrk", "e.vrk", "--from", "x"}, 2, "vrk: create: unexpected argument 'e.vrk'"},
        {{(dir / "d.vrk").string(), "--from", (dir / "none.tsv").string()},
         1,
         "vrk: cannot open '"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {vrk(), "create"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = run(argv);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).starts_with(c.expected)) << r.out << r.err;
    }
    EXPECT_TRUE(folderContents(dir.path()).empty());
}

// A build sets SOURCE_DATE_EPOCH to get the same file each time: that moment, not the clock, is
// the creation date in the catalog. A value that is not a count of seconds is refused.
TEST(VrkCreate, SourceDateEpochIsTheCreationDate) {
    TempDir dir;
    testsupport::writeFile(dir / "in.tsv", "ӟеч\tхороший\tӟеч прил. хороший\n");
    auto create = [&](const std::string& name, const std::string& epoch) {
        return run({"env", "SOURCE_DATE_EPOCH=" + epoch, vrk(), "create", (dir / name).string(),
                    "--from", (dir / "in.tsv").string()});
    };
    // 2026-12-15 00:00 UTC, an OLE date of 46371 days.
    ASSERT_EQ(create("a.vrk", "1797292800").exitCode, 0);
    ASSERT_EQ(create("b.vrk", "1797292800").exitCode, 0);
    EXPECT_EQ(testsupport::readFile(dir / "a.vrk"), testsupport::readFile(dir / "b.vrk"));
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open((dir / "a.vrk").string(), o);
    const jet::Table objects = db->table(u"MSysObjects");
    const int created = objects.columnIndex(u"DateCreate");
    ASSERT_GE(created, 0);
    const auto rows = db->readAll(objects);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows)
        EXPECT_EQ(row[created], Value(jet::DateTime{46371.0}));

    for (const std::string bad : {"", "soon", "-1", "1797292800.5", "999999999999"}) {
        SCOPED_TRACE(bad);
        const auto r = create("c.vrk", bad);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "vrk: create: SOURCE_DATE_EPOCH must be a number of seconds since 1970, "
                  "not '" +
                      bad + "'\n");
    }
    EXPECT_EQ(folderContents(dir.path()), (std::vector<std::string>{"a.vrk", "b.vrk", "in.tsv"}));
}

TEST(VrkCreate, EmptyInputMakesAnEmptyDictionary) {
    TempDir dir;
    testsupport::writeFile(dir / "in.tsv", "");
    const auto r =
        run({vrk(), "create", (dir / "d.vrk").string(), "--from", (dir / "in.tsv").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(readDictionary(dir / "d.vrk").empty());
}

}  // namespace
