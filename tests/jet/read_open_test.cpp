// Opening files: what is refused and with which message, and when a file opens read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "jet/Database.h"
#include "jet/Error.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

using namespace jet;
namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

std::string sampleBytes(const std::string& name) {
    return readFile(*testsupport::sharedDir() / "jet-samples/files" / name);
}

// The message open() fails with, or "" when it opens.
std::string openError(const fs::path& path, const std::u16string& password = {}) {
    try {
        OpenOptions o;
        o.password = password;
        Database::open(path.string(), o);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

}  // namespace

TEST(OpenDatabase, RefusedFilesGiveTheirMessage) {
    REQUIRE_SHARED("jet-samples/files");
    TempDir dir;
    const std::string empty = sampleBytes("emptyV2000.mdb");
    auto patched = [&](size_t offset, const std::string& bytes) {
        std::string b = empty;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // %s stands for the absolute path
    };
    const std::string unrecognized = "Unrecognized database format '%s'.";
    const Case cases[] = {
        {"empty.vrk", "", unrecognized.c_str()},
        {"cut-header.vrk", empty.substr(0, 2000), unrecognized.c_str()},
        {"two-pages.vrk", empty.substr(0, 8192), unrecognized.c_str()},
        {"foreign.vrk", std::string(20000, 'x'), unrecognized.c_str()},
        {"jet3.mdb", sampleBytes("jet3V1997.mdb"), unrecognized.c_str()},
        {"ace.accdb", patched(4, std::string("Standard ACE DB\0\x02", 17)), unrecognized.c_str()},
        {"version0.mdb", patched(0x14, std::string(1, '\0')), unrecognized.c_str()},
        {"bad-magic.mdb", patched(4, "Standard Jex DB"), unrecognized.c_str()},
        // Pages encoded with keys made from a password, by other Jet programs.
        {"other-encoding.mdb", patched(0x298, "\x06"),
         "The database '%s' is encoded in a way this program cannot read; it cannot be "
         "opened."},
        {"no-catalog.mdb", patched(2 * 4096, std::string(1, '\x01')),
         "The database file '%s' is damaged: page 2 should hold a table definition but has "
         "page type 1"},
    };
    for (const auto& c : cases) {
        fs::path p = dir / c.name;
        writeFile(p, c.bytes);
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, p.string());
        EXPECT_EQ(openError(p), expected) << c.name;
    }
}

TEST(OpenDatabase, MissingFilesAndFoldersAreNamedWithTheirAbsolutePath) {
    TempDir dir;
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    std::string relative = openError("missing.vrk");
    std::string inMissingFolder = openError("no/such/folder/udm.vrk");
    std::string folder = openError(".");
    fs::current_path(old);
    EXPECT_EQ(relative, "Could not find file '" + (dir / "missing.vrk").string() + "'.");
    EXPECT_EQ(inMissingFolder,
              "Could not find file '" + (dir / "no/such/folder/udm.vrk").string() + "'.");
    EXPECT_NE(folder.find(dir.path().string()), std::string::npos) << folder;
}

TEST(OpenDatabase, PasswordIsCheckedExactly) {
    REQUIRE_SHARED("jet-samples/files");
    fs::path pw = *testsupport::sharedDir() / "jet-samples/files/passwordV2000.mdb";
    fs::path none = *testsupport::sharedDir() / "jet-samples/files/emptyV2000.mdb";
    struct Case {
        fs::path file;
        std::u16string password;
        std::string message;
    };
    const Case cases[] = {
        {pw, u"", "Not a valid password."},
        {pw, u"wrong", "Not a valid password."},
        {pw, u"PASSWORD", "Not a valid password."},
        {pw, u"password2", "Not a valid password."},
        {pw, u"password", ""},
        {none, u"anything", ""},  // a file without a password ignores one given
    };
    for (const auto& c : cases)
        EXPECT_EQ(openError(c.file, c.password), c.message) << text::toUtf8(c.password);
    OpenOptions o;
    o.password = u"password";
    EXPECT_EQ(Database::open(pw.string(), o)->userTables().size(), 1u);
}

TEST(OpenDatabase, ReadOnlyFilesAndFoldersOpenReadOnly) {
    REQUIRE_SHARED("jet-samples/files");
    TempDir dir;
    fs::path file = dir / "a.vrk";
    writeFile(file, sampleBytes("testV2000.mdb"));
    EXPECT_TRUE(Database::open(file.string())->writable());
    OpenOptions readOnly;
    readOnly.readOnly = true;
    EXPECT_FALSE(Database::open(file.string(), readOnly)->writable());

    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(Database::open(file.string())->writable());
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(Database::open(file.string())->writable());

    fs::permissions(dir.path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto db = Database::open(file.string());
    EXPECT_FALSE(db->writable());
    EXPECT_EQ(db->userTables().size(), 4u);  // reading works all the same
}

TEST(OpenDatabase, UnreadableFileIsNamed) {
    REQUIRE_SHARED("jet-samples/files");
    testsupport::WithoutFileOverride guard;
    if (!guard.effective()) GTEST_SKIP() << "root without the power to give up file overrides";
    TempDir dir;
    fs::path file = dir / "secret.vrk";
    writeFile(file, sampleBytes("emptyV2000.mdb"));
    fs::permissions(file, fs::perms::none);
    EXPECT_EQ(openError(file), "Cannot open the file '" + file.string() +
                                   "': you do not have permission to read it.");
}
