// The compiled grammar file against what can happen to a file: missing, cut short, another
// kind, another version, damaged inside. Each gives morph::Error with a clear message; nothing
// reads outside the file.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "MorphTestSupport.h"
#include "morph/MorphError.h"
#include "morph/format/CompiledFile.h"
#include "morph/format/Layout.h"

namespace fs = std::filesystem;
using morph::format::CompiledFile;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string errorOf(const std::string& bytes) {
    try {
        morph::Analyzer a = morph::Analyzer::fromFile(CompiledFile::fromBytes(bytes, "udm.morph"));
        a.analyze("гуртъёсазы");
    } catch (const morph::Error& e) {
        return e.what();
    }
    return "";
}

const std::string& realBytes() {
    static const std::string bytes = readAll(morphtest::compiledFile());
    return bytes;
}

TEST(CompiledFile, OpensTheBuiltGrammar) {
    auto f = CompiledFile::open(morphtest::compiledFile());
    EXPECT_EQ(f->size(), fs::file_size(morphtest::compiledFile()));
    EXPECT_GT(f->lexemes.size(), 50000u);
}

TEST(CompiledFile, MissingFileOrFolderIsAnError) {
    morphtest::TempDir dir;
    EXPECT_THROW(CompiledFile::open(dir.path() / "udm.morph"), morph::Error);
    EXPECT_THROW(CompiledFile::open(dir.path()), morph::Error);
}

TEST(CompiledFile, TruncatedFileIsAnError) {
    const std::string& full = realBytes();
    for (size_t keep : {size_t(0), size_t(7), size_t(63), size_t(64), size_t(200), full.size() / 2,
                        full.size() - 1}) {
        std::string message = errorOf(full.substr(0, keep));
        EXPECT_TRUE(message.find("truncated") != std::string::npos ||
                    message.find("too short") != std::string::npos)
            << keep << " bytes: " << message;
    }
    // The same through the file system.
    morphtest::TempDir dir;
    std::ofstream(dir.path() / "udm.morph", std::ios::binary) << full.substr(0, full.size() / 3);
    EXPECT_THROW(CompiledFile::open(dir.path() / "udm.morph"), morph::Error);
}

TEST(CompiledFile, ForeignFileOrOtherVersionIsAnError) {
    std::string other = realBytes();
    std::memcpy(other.data(), "SQLite f", 8);
    EXPECT_NE(errorOf(other).find("not a compiled grammar"), std::string::npos);

    std::string newer = realBytes();
    uint32_t version = morph::format::kVersion + 1;
    std::memcpy(newer.data() + 8, &version, 4);
    EXPECT_NE(errorOf(newer).find("version"), std::string::npos);
}

TEST(CompiledFile, SectionOutsideTheFileIsAnError) {
    std::string bytes = realBytes();
    // The first section entry's offset, past the end.
    uint64_t far = bytes.size() + 8;
    std::memcpy(bytes.data() + sizeof(morph::format::Header) + 8, &far, 8);
    EXPECT_NE(errorOf(bytes).find("outside the file"), std::string::npos) << errorOf(bytes);
}

// Bytes changed anywhere: the reader throws morph::Error or reads on, never outside the file
// (the sanitizer build checks the latter).
TEST(CompiledFile, DamagedBytesGiveErrorsNotCrashes) {
    const std::string& original = realBytes();
    const char* words[] = {"гуртъёсазы", "лыдӟиськиз", "ӟеч-а", "дышетскисьёслы",
                           "Ижкарысь",   "абдранэз",   "уг",    "синмын"};
    std::mt19937 random(20261215);
    size_t errors = 0;
    for (int round = 0; round < 60; ++round) {
        std::string bytes = original;
        // Sometimes the tables after the header, sometimes anywhere.
        size_t from = round % 2 ? 0 : sizeof(morph::format::Header);
        size_t span = round % 3 ? bytes.size() - from : 4096;
        for (int k = 0; k < 40; ++k)
            bytes[from + random() % span] ^= char(1 + random() % 255);
        try {
            morph::Analyzer a =
                morph::Analyzer::fromFile(CompiledFile::fromBytes(bytes, "udm.morph"));
            for (const char* w : words) {
                a.analyze(w, morph::Spelling::NoDiacritics);
                a.analyze(w);
            }
        } catch (const morph::Error& e) {
            ++errors;
            EXPECT_NE(std::string(e.what()).find("udm.morph"), std::string::npos) << e.what();
        }
    }
    SUCCEED() << errors << " of 60 damaged files were refused";
}

TEST(CompiledFile, BuildIsReproducible) {
    // The grammar compiled again from the same sources gives the same bytes as the build's.
    EXPECT_TRUE(morphtest::compileDir(morphtest::sourceDir()) == realBytes());
}

}  // namespace
