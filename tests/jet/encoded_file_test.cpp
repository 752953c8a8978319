// Files stored with Access's "Encode database": read, changed and checked like plain ones, with
// every page but the header kept encoded on disk, also in the rollback journal.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/check/Checker.h"
#include "jet/create/Creator.h"
#include "jet/pager/Journal.h"
#include "jet/pager/PageCodec.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/jet/EncodeFixture.h"
#include "tests/jet/FaultFileSystem.h"
#include "tests/jet/WriteFixtures.h"
#include "tests/support/TestSupport.h"

using namespace jet;
using testsupport::TempDir;
using writefixtures::rowsByCode;
using writefixtures::RowsByCode;

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kKey = 0x12345678;

std::string hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Pages 1.. of `file` as stored, or decoded with the key.
std::string pagesAfterHeader(const fs::path& file, uint32_t decodeWith = 0) {
    std::string bytes = testsupport::readFile(file).substr(kPageSize);
    for (size_t at = 0; at + kPageSize <= bytes.size(); at += kPageSize)
        applyPageCodec(decodeWith, uint32_t(at / kPageSize + 1),
                       reinterpret_cast<uint8_t*>(bytes.data() + at));
    return bytes;
}

// The same changes on any copy: a long article (long-value pages), new rows, a deletion.
void change(Database& db) {
    const Table def = db.table(dictionary::kTable);
    RowsByCode rows = rowsByCode(db, def);
    auto& [id, row] = rows.at(5);
    db.updateRow(def, id, row, {{3, std::u16string(6000, u'ӝ')}});
    for (int i = 0; i < 30; ++i) {
        std::vector<Value> added{Null{}, std::u16string(u"новый"), Null{},
                                 std::u16string(u"статья ") + char16_t(u'а' + i)};
        db.insertRow(def, added);
    }
    rows = rowsByCode(db, def);
    db.deleteRow(def, rows.at(2).first, rows.at(2).second);
}

}  // namespace

TEST(EncodedFile, PageKeyIsTheDatabaseKeyXorThePageNumber) {
    // RC4 itself: the first test vector of RFC 6229 (key 01 02 03 04 05).
    const uint8_t rfcKey[] = {1, 2, 3, 4, 5};
    uint8_t stream[16] = {};
    rc4Apply(rfcKey, sizeof rfcKey, stream, sizeof stream);
    EXPECT_EQ(hex(stream, 16), "b2396305f03dc027ccc3524a0a1118a8");

    // Page 5 under key 0x12345678: RC4 keyed by the bytes of 0x1234567D, little-endian.
    std::vector<uint8_t> page(kPageSize, 0);
    applyPageCodec(kKey, 5, page.data());
    EXPECT_EQ(hex(page.data(), 8), "8a0079e0c35408f1");
    EXPECT_EQ(hex(page.data() + kPageSize - 8, 8), "9caca0d914bac2e1");
    applyPageCodec(kKey, 5, page.data());
    EXPECT_EQ(page, std::vector<uint8_t>(kPageSize, 0));

    // The header page and a file without a key stay as they are.
    applyPageCodec(kKey, 0, page.data());
    applyPageCodec(0, 5, page.data());
    EXPECT_EQ(page, std::vector<uint8_t>(kPageSize, 0));
}

// An encoded copy and a plain copy of one dictionary take the same changes; the encoded file
// then holds, page for page, the plain file's bytes encoded.
TEST(EncodedFile, ChangesAreStoredEncodedAndReadBack) {
    TempDir dir;
    const fs::path plain = dir / "plain.vrk", encoded = dir / "encoded.vrk";
    createDatabase(plain.string(), {dictionary::newTable()},
                   {createfixtures::dictionarySource(createfixtures::makeDictionary(300, 5))});
    fs::copy_file(plain, encoded);
    encodefixture::encodeFile(encoded, kKey);
    ASSERT_TRUE(pagesAfterHeader(encoded) != pagesAfterHeader(plain));
    ASSERT_TRUE(pagesAfterHeader(encoded, kKey) == pagesAfterHeader(plain));

    auto a = Database::open(plain.string()), b = Database::open(encoded.string());
    const Table defA = a->table(dictionary::kTable), defB = b->table(dictionary::kTable);
    EXPECT_EQ(b->readAll(defB), a->readAll(defA));
    change(*a);
    change(*b);

    EXPECT_TRUE(pagesAfterHeader(encoded, kKey) == pagesAfterHeader(plain));
    EXPECT_FALSE(fs::exists(Journal::pathFor(encoded.string())));
    auto reopened = Database::open(encoded.string());
    EXPECT_EQ(reopened->readAll(reopened->table(dictionary::kTable)),
              a->readAll(a->table(dictionary::kTable)));
    EXPECT_EQ(checkDatabase(*reopened), std::vector<std::string>{});
}

// A write that fails after some pages reached the disk puts the stored (encoded) bytes back.
TEST(EncodedFile, FailedWriteIsRolledBackToTheEncodedBytes) {
    TempDir dir;
    const fs::path file = dir / "encoded.vrk";
    createDatabase(file.string(), {dictionary::newTable()},
                   {createfixtures::dictionarySource(createfixtures::makeDictionary(300, 5))});
    encodefixture::encodeFile(file, kKey);
    const std::string before = testsupport::readFile(file);
    testsupport::FaultFileSystem faults;
    int writes = 0;
    faults.beforeStep = [&](testsupport::Step step) {
        return step == testsupport::Step::PageWrite && ++writes == 3 ? EIO : 0;
    };
    auto db = Database::open(file.string(), testsupport::openThrough(faults));
    EXPECT_THROW(change(*db), Error);
    EXPECT_GE(writes, 3);
    EXPECT_TRUE(testsupport::readFile(file) == before) << "the file was not put back";
    EXPECT_FALSE(fs::exists(Journal::pathFor(file.string())));
    EXPECT_EQ(checkDatabase(*Database::open(file.string())), std::vector<std::string>{});
}
