// The compiled grammar file against what can happen to a file: missing, cut short, another
// kind, another version, not a file, damaged inside. Each gives morph::Error with a clear
// message; damage is refused when the file opens; damage made to fit the checksum is still
// caught, never reads outside the file and never runs long.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <random>

#include "MorphTestSupport.h"
#include "morph/MorphError.h"
#include "morph/format/Checksum.h"
#include "morph/format/CompiledFile.h"
#include "morph/format/Layout.h"

namespace fs = std::filesystem;
using morph::format::CompiledFile;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string errorOf(const std::string& bytes, const char* word = "гуртъёсазы") {
    try {
        morph::Analyzer a = morph::Analyzer::fromFile(CompiledFile::fromBytes(bytes, "udm.morph"));
        a.analyze(word);
        a.analyze(word, morph::Spelling::NoDiacritics);
    } catch (const morph::Error& e) {
        return e.what();
    }
    return "";
}

// Damage made to fit: the checks behind the checksum.
std::string sealed(std::string bytes) {
    morph::format::sealChecksum(bytes);
    return bytes;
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

// Only a regular file is opened: a folder, a device or a pipe is refused before anything is
// read, and a pipe without a writer does not block the open (it did).
TEST(CompiledFile, MissingFileOrNoFileIsAnError) {
    morphtest::TempDir dir;
    const fs::path fifo = dir.path() / "fifo.morph";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<fs::path, const char*> cases[] = {
        {dir.path() / "udm.morph", "No such file"},
        {dir.path(), "folder"},
        {"/dev/null", "device"},
        {fifo, "pipe"},
    };
    for (const auto& [path, why] : cases) {
        const fs::path file = path;
        auto opening = std::async(std::launch::async, [file] {
            try {
                CompiledFile::open(file);
            } catch (const morph::Error& e) {
                return std::string(e.what());
            }
            return std::string();
        });
        if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open go on, so that the test ends.
            std::ofstream writer(fifo);
            ADD_FAILURE() << path << " blocked the open";
        }
        std::string message = opening.get();
        EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        EXPECT_NE(message.find(why), std::string::npos) << message;
    }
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

    // A file far larger than a grammar is refused before its checksum is summed (a sparse one).
    morphtest::TempDir dir;
    const fs::path big = dir.path() / "big.morph";
    std::ofstream(big, std::ios::binary) << realBytes().substr(0, sizeof(morph::format::Header));
    fs::resize_file(big, morph::format::kMaxFileSize + 8);
    try {
        CompiledFile::open(big);
        ADD_FAILURE() << "opened";
    } catch (const morph::Error& e) {
        EXPECT_NE(std::string(e.what()).find("more than any grammar has"), std::string::npos)
            << e.what();
    }
}

TEST(CompiledFile, SectionOutsideTheFileIsAnError) {
    std::string bytes = realBytes();
    // The first section entry's offset, past the end.
    uint64_t far = bytes.size() + 8;
    std::memcpy(bytes.data() + sizeof(morph::format::Header) + 8, &far, 8);
    EXPECT_NE(errorOf(sealed(bytes)).find("outside the file"), std::string::npos)
        << errorOf(sealed(bytes));
}

const char* const kWords[] = {"гуртъёсазы", "лыдӟиськиз", "ӟеч-а", "дышетскисьёслы",
                              "Ижкарысь",   "абдранэз",   "уг",    "синмын"};

// `count` bytes changed at random, sometimes in the tables after the header, sometimes anywhere.
std::string damaged(std::mt19937& random, int round, int count) {
    std::string bytes = realBytes();
    size_t from = round % 2 ? 0 : sizeof(morph::format::Header);
    size_t span = round % 3 ? bytes.size() - from : 4096;
    for (int k = 0; k < count; ++k)
        bytes[from + random() % span] ^= char(1 + random() % 255);
    return bytes;
}

// Every damaged file is refused when it opens, with its name and what is wrong.
TEST(CompiledFile, DamagedFilesAreRefused) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 60; ++round) {
        std::string bytes = damaged(random, round, 1 + round % 40);
        std::string message = errorOf(bytes);
        EXPECT_EQ(message.rfind("udm.morph is ", 0), 0u)
            << "round " << round << ": " << (message.empty() ? "not refused" : message);
    }
}

// The same damage made to fit the checksum: the reader throws morph::Error or reads on, never
// outside the file (the sanitizer build checks that).
TEST(CompiledFile, DamageBehindAFittingChecksumGivesErrorsNotCrashes) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 60; ++round) {
        std::string bytes = sealed(damaged(random, round, 40));
        try {
            morph::Analyzer a =
                morph::Analyzer::fromFile(CompiledFile::fromBytes(bytes, "udm.morph"));
            for (const char* w : kWords) {
                a.analyze(w, morph::Spelling::NoDiacritics);
                a.analyze(w);
            }
        } catch (const morph::Error& e) {
            EXPECT_NE(std::string(e.what()).find("udm.morph"), std::string::npos) << e.what();
        }
    }
}

// Damage found by trying on purpose: a tag stretched to 65,282 characters overflowed the stack
// of the pattern matcher; a paradigm table moved made one word take 12.7 s and answer
// nonsense; a bit of the alphabet or of the section table gave wrong answers without a word.
// Each is refused as it stands, and made to fit the checksum it ends in morph::Error or in
// readings, within the word's budget.
TEST(CompiledFile, DamageFoundOnPurposeIsRefused) {
    const std::string& original = realBytes();
    morph::format::Header header;
    std::memcpy(&header, original.data(), sizeof header);
    size_t alphabet = 0;
    for (uint32_t i = 0; i < header.sectionCount; ++i) {
        morph::format::SectionEntry e;
        std::memcpy(&e, original.data() + sizeof header + i * sizeof e, sizeof e);
        if (e.id == morph::format::kAlphabet) alphabet = e.offset;
    }
    ASSERT_NE(alphabet, 0u);
    size_t te = alphabet;
    while (te < original.size() && std::memcmp(original.data() + te, "\x42\x04\0\0", 4) != 0)
        te += 4;
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, uint8_t>> bytes;  // place, value; value 0: flip bit 0
        const char* word;
    };
    const Case cases[] = {
        {"a tag stretched", {{665, 0xff}}, "мынӥсько"},
        {"the paradigms moved", {{337, 0x92}, {734, 0x18}}, "лыдӟиськомы"},
        {"т read as у", {{te, 0}}, "гурдъёсазы"},
        {"the section table", {{336, 0x68}}, "гуртъёсазы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        for (auto [at, value] : c.bytes) {
            ASSERT_LT(at, bytes.size());
            bytes[at] = value ? char(value) : char(bytes[at] ^ 1);
        }
        ASSERT_NE(bytes, original);
        EXPECT_NE(errorOf(bytes, c.word).find("udm.morph is damaged: its bytes do not match"),
                  std::string::npos)
            << errorOf(bytes, c.word);
        std::string message = errorOf(sealed(bytes), c.word);
        EXPECT_TRUE(message.empty() || message.rfind("udm.morph is ", 0) == 0) << message;
    }
}

// Work without end, as a damaged file can ask for it (every flexion going on into 65,535
// paradigms): the word's budget runs out, and that is an error naming the file, never a silent
// "no reading".
TEST(CompiledFile, ExhaustedWordBudgetIsAnError) {
    std::string bytes = realBytes();
    morph::format::Header header;
    std::memcpy(&header, bytes.data(), sizeof header);
    morph::format::SectionEntry lists{}, flexes{};
    for (uint32_t i = 0; i < header.sectionCount; ++i) {
        morph::format::SectionEntry e;
        std::memcpy(&e, bytes.data() + sizeof header + i * sizeof e, sizeof e);
        if (e.id == morph::format::kU16) lists = e;
        if (e.id == morph::format::kFlexes) flexes = e;
    }
    ASSERT_GT(lists.size, 2u * 0xFFFF);
    // The last 65,535 lists entries name paradigm 1; every flexion goes on to all of them.
    const uint32_t first = uint32_t(lists.size / 2 - 0xFFFF);
    for (uint32_t k = 0; k < 0xFFFF; ++k) {
        const uint16_t one = 1;
        std::memcpy(bytes.data() + lists.offset + 2 * (first + k), &one, 2);
    }
    for (uint64_t at = flexes.offset; at < flexes.offset + flexes.size;
         at += sizeof(morph::format::Flex)) {
        morph::format::Flex fx;
        std::memcpy(&fx, bytes.data() + at, sizeof fx);
        fx.flags |= morph::format::kContinues;
        fx.links = first;
        fx.linkCount = 0xFFFF;
        std::memcpy(bytes.data() + at, &fx, sizeof fx);
    }
    const std::string message = errorOf(sealed(bytes), "дышетскисьёслы");
    EXPECT_NE(message.find("udm.morph is damaged: reading the word дышетскисьёслы took more than "
                           "500000 steps"),
              std::string::npos)
        << message;
}

TEST(CompiledFile, BuildIsReproducible) {
    // The grammar compiled again from the same sources gives the same bytes as the build's.
    EXPECT_TRUE(morphtest::compileDir(morphtest::sourceDir()) == realBytes());
}

}  // namespace
