// Damaged files: the read path must refuse them with jet::Error, never crash, hang or run away
// with memory. Bytes of the structures the reader walks are changed one at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/format/PageFormat.h"
#include "tests/support/TestSupport.h"

using namespace jet;
namespace fs = std::filesystem;

namespace {

// Opens the file and reads every table the catalog lists, system tables included.
// Returns the number of rows read.
size_t readEverything(const std::string& path) {
    auto db = Database::open(path);
    size_t rows = 0;
    for (const auto& e : db->catalog()) {
        if (e.type != 1 || e.parentId != 0x0F000001) continue;
        Table t = db->tableAt(uint32_t(e.id), e.name);
        auto count = [&](RowId, std::vector<Value>& values) {
            rows += values.size() > 0;
            return true;
        };
        db->scan(t, count);
        db->scanStored(t, count);
    }
    return rows;
}

void writeAt(int fd, size_t offset, const std::string& bytes) {
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
}

}  // namespace

TEST(CorruptFiles, DamagedSamplesAreRefusedCleanly) {
    REQUIRE_SHARED("jet-samples/files");
    const char* samples[] = {
        "emptyV2000.mdb",         "adox_jet4.mdb",
        "bigIndexTestV2000.mdb",  "compIndexTestV2000.mdb",
        "dateTestV2000.mdb",      "delColTestV2000.mdb",
        "delTestV2000.mdb",       "fixedNumericTestV2000.mdb",
        "fixedTextTestV2000.mdb", "overflowTestV2000.mdb",
        "test2V2000.mdb",         "testIndexPropertiesV2000.mdb",
    };
    constexpr int kMutationsPerFile = 350;
    std::mt19937 random(20240607);
    testsupport::TempDir dir;
    int refused = 0, read = 0;
    for (const char* name : samples) {
        const std::string original =
            testsupport::readFile(*testsupport::sharedDir() / "jet-samples/files" / name);
        // The bytes the reader looks at: headers, slot tables and rows of data pages (not
        // their free space), table definitions, usage bitmaps.
        std::vector<std::pair<size_t, size_t>> ranges;  // [from, to) in the file
        for (size_t p = 0; (p + 1) * kPageSize <= original.size(); ++p) {
            const uint8_t* page = reinterpret_cast<const uint8_t*>(original.data()) + p * kPageSize;
            size_t base = p * kPageSize;
            if (p == 0) {
                ranges.push_back({0, 0x100});
            } else if (page[0] == 0x01) {
                size_t slots = page[12] | page[13] << 8;
                size_t lowest = kPageSize;
                for (size_t i = 0; i < slots && 14 + 2 * i + 1 < kPageSize; ++i)
                    lowest = std::min<size_t>(lowest,
                                              (page[14 + 2 * i] | page[15 + 2 * i] << 8) & 0x1FFF);
                ranges.push_back({base, base + std::min<size_t>(kPageSize, 14 + 2 * slots)});
                if (lowest < kPageSize) ranges.push_back({base + lowest, base + kPageSize});
            } else if (page[0] == 0x02) {
                size_t used = kPageSize - (page[2] | page[3] << 8);
                ranges.push_back({base, base + std::min<size_t>(kPageSize, used)});
            } else if (page[0] == 0x05) {
                ranges.push_back({base, base + kPageSize});
            }
        }
        size_t total = 0;
        for (const auto& r : ranges)
            total += r.second - r.first;
        fs::path path = dir / name;
        testsupport::writeFile(path, original);
        int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        for (int m = 0; m < kMutationsPerFile; ++m) {
            size_t pick = random() % total, offset = 0;
            for (const auto& r : ranges) {
                if (pick < r.second - r.first) {
                    offset = r.first + pick;
                    break;
                }
                pick -= r.second - r.first;
            }
            // Half of the changes go to page headers and slot tables.
            if (random() % 2) offset = offset / kPageSize * kPageSize + random() % 64;
            size_t length = 1 + random() % 2;
            if (offset + length > original.size()) continue;
            std::string bytes = original.substr(offset, length);
            // Small counts, page-sized offsets and all-ones hit the limits of the checks.
            static const uint16_t interesting[] = {0,      1,      2,      0x7F,   0x80,   0xFF,
                                                   0x0FFF, 0x1000, 0x1FFF, 0x4000, 0x8000, 0xFFFF};
            switch (random() % 5) {
                case 0:
                    bytes[0] = char(bytes[0] ^ (1 << (random() % 8)));
                    break;
                case 1:
                    bytes.assign(length, '\0');
                    break;
                case 2:
                    bytes.assign(length, '\xFF');
                    break;
                case 3: {
                    uint16_t v = interesting[random() % std::size(interesting)];
                    bytes[0] = char(v);
                    if (length > 1) bytes[1] = char(v >> 8);
                    break;
                }
                default:
                    for (auto& b : bytes)
                        b = char(random());
            }
            writeAt(fd, offset, bytes);
            try {
                readEverything(path.string());
                ++read;
            } catch (const Error&) {
                ++refused;
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": bytes at " << offset << " changed: unexpected "
                              << typeid(e).name() << ": " << e.what();
            }
            writeAt(fd, offset, original.substr(offset, length));
        }
        ::close(fd);
        EXPECT_GT(readEverything(path.string()), 0u) << name << " no longer reads when restored";
    }
    // Both outcomes must occur, or the mutations missed what the reader looks at.
    EXPECT_GT(refused, 100);
    EXPECT_GT(read, 100);
    std::printf("%d damaged files refused, %d read\n", refused, read);
}
