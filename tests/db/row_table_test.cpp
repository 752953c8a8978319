// The in-memory table and its text arenas: contents through every way the memory grows,
// moves and shrinks, and the engine's hint for reserving room.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Error.h"
#include "platform/db/JetStore.h"
#include "platform/db/RowTable.h"
#include "platform/db/TextArena.h"
#include "tests/db/DbTestSupport.h"

namespace {

constexpr size_t kPageUnits = 4096 / sizeof(char16_t);

char16_t unitAt(size_t i) {
    return char16_t(0x20 + (i * 7919) % 0xD000);
}

void appendPattern(db::TextArena& arena, size_t units, size_t chunk) {
    std::u16string buffer;
    for (size_t done = 0; done < units;) {
        const size_t n = std::min(chunk, units - done);
        buffer.clear();
        for (size_t i = 0; i < n; ++i)
            buffer.push_back(unitAt(arena.size() + i));
        arena.append(buffer.data(), n);
        done += n;
    }
}

// The first unit that differs from the pattern, or size() when all match.
size_t firstMismatch(const db::TextArena& arena) {
    for (size_t i = 0; i < arena.size(); ++i)
        if (arena.data()[i] != unitAt(i)) return i;
    return arena.size();
}

// Row `i` of the RowTable cases: Null and empty texts, articles of many lengths.
std::vector<jet::Value> sampleRow(size_t i) {
    std::u16string word = u"сл";
    word.push_back(char16_t(u'а' + i % 30));
    if (i % 7 == 0) word.clear();
    const jet::Value article =
        i % 11 == 0 ? jet::Value(jet::Null{})
                    : jet::Value(std::u16string(i % 97 + 1, char16_t(u'а' + i % 32)));
    return {int32_t(i), word, article, 0.5 * double(i)};
}

}  // namespace

TEST(TextArena, KeepsItsTextThroughGrowingMovingShrinkingAndCopying) {
    struct Case {
        const char* what;
        size_t reserve;  // units reserved before the first append
        size_t units;
        size_t chunk;
    };
    const Case cases[] = {
        {"small chunks across pages", 0, 20'000, 3},
        {"past the huge page size, growing", 0, 3'000'000, 997},
        {"reserved exactly", 3'000'000, 3'000'000, 1000},
        {"reserved too little", 100, 1'500'000, 4096},
        {"reserved far too much", size_t(1) << 30, 700'000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::TextArena arena;
        arena.reserve(c.reserve);
        const char16_t* reserved = arena.data();
        appendPattern(arena, c.units, c.chunk);
        ASSERT_EQ(arena.size(), c.units);
        EXPECT_EQ(firstMismatch(arena), c.units);
        if (c.reserve >= c.units) {
            EXPECT_EQ(arena.data(), reserved) << "moved within its room";
        }

        arena.shrinkToFit();
        EXPECT_EQ(firstMismatch(arena), c.units);
        EXPECT_GE(arena.capacity(), arena.size());
        EXPECT_LT(arena.capacity() - arena.size(), kPageUnits);

        // Growing again after the shrink, then a copy that must not share memory.
        appendPattern(arena, 5000, 5000);
        db::TextArena copy = arena;
        const char16_t other = u'#';
        copy.append(&other, 1);
        EXPECT_EQ(firstMismatch(arena), c.units + 5000);
        EXPECT_EQ(arena.size(), c.units + 5000);
        EXPECT_EQ(copy.data()[c.units + 5000], u'#');
        EXPECT_NE(copy.data(), arena.data());
    }
}

TEST(TextArena, MoveEmptiesTheSourceAndImpossibleRoomLeavesItIntact) {
    db::TextArena arena;
    appendPattern(arena, 10'000, 10'000);
    db::TextArena moved = std::move(arena);
    EXPECT_EQ(arena.size(), 0u);
    EXPECT_EQ(arena.data(), nullptr);
    EXPECT_EQ(firstMismatch(moved), 10'000u);

    EXPECT_THROW(moved.reserve(size_t(1) << 62), std::bad_alloc);
    EXPECT_EQ(firstMismatch(moved), 10'000u);
    moved.shrinkToFit();
    arena = std::move(moved);
    EXPECT_EQ(firstMismatch(arena), 10'000u);

    db::TextArena empty;
    empty.shrinkToFit();
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_EQ(db::TextArena(empty).size(), 0u);
}

TEST(RowTable, ValuesSurviveEveryReserveHintAndLaterChanges) {
    struct Case {
        const char* what;
        size_t rows;
        size_t textUnits;
    };
    const size_t kRows = 3000;
    const Case cases[] = {
        {"no hint", 0, 0},
        {"hints too small", 10, 100},
        {"rows exact, text bounded by a file size", kRows, 40'000'000},
        {"stale row count far too high", 1'000'000, 1'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::RowTable rows({jet::ColumnType::Long, jet::ColumnType::Text, jet::ColumnType::Memo,
                           jet::ColumnType::Double});
        rows.reserve(c.rows, c.textUnits);
        for (size_t i = 0; i < kRows; ++i)
            rows.append({uint32_t(1 + i / 50), uint8_t(i % 50)}, sampleRow(i));
        rows.shrinkToFit();

        ASSERT_EQ(rows.rowCount(), kRows);
        for (size_t i = 0; i < kRows; ++i)
            ASSERT_EQ(rows.values(i), sampleRow(i)) << "row " << i;
        EXPECT_EQ(rows.rowId(kRows - 1), (jet::RowId{uint32_t(1 + (kRows - 1) / 50), 49}));
        const db::RowTable::TextColumn memo = rows.textColumn(2);
        EXPECT_TRUE(memo.ordered);
        size_t memoUnits = 0;
        for (size_t i = 0; i < kRows; ++i)
            memoUnits += rows.text(i, 2).size();
        EXPECT_EQ(memo.arenaSize, memoUnits);
        // The room given by the hint is handed back: what is held stays near what is used.
        EXPECT_LT(rows.memoryBytes(), 2 * (rows.textBytes() + kRows * 64) + 64 * 1024);

        rows.set(5, 2, std::u16string(20'000, u'ж'));
        rows.set(6, 1, jet::Null{});
        rows.erase(0);
        EXPECT_EQ(rows.rowCount(), kRows - 1);
        EXPECT_EQ(rows.text(4, 2), std::u16string(20'000, u'ж'));
        EXPECT_TRUE(rows.isNull(5, 1));
        EXPECT_FALSE(rows.textColumn(2).ordered);
        for (size_t i = 7; i < kRows; ++i)
            ASSERT_EQ(rows.values(i - 1), sampleRow(i)) << "row " << i;
    }
}

TEST(JetStore, SizeHintHasTheRowCountAndBoundsEveryTextColumn) {
    testsupport::TempDir dir;
    const std::string file = (dir / "udm.vrk").string();
    std::vector<std::vector<std::string>> entries;
    for (int i = 0; i < 40; ++i) {  // plain Latin text: the file's most compact form
        std::string word = "w";
        word += std::to_string(i);
        entries.push_back({word, "", std::string(size_t(200 + 37 * i), 'a')});
    }
    const std::string problem = dbtest::makeDictionary(file, entries);
    ASSERT_EQ(problem, std::string());

    db::StoreOptions options;
    options.dataSource = file;
    options.readOnly = true;
    const std::unique_ptr<db::RecordSource> source =
        db::JetStore::open(options)->openTable(dictionary::kTable);
    const db::RecordSource::SizeHint hint = source->sizeHint();
    std::vector<size_t> units(source->columns().size(), 0);
    size_t rows = 0;
    source->scan([&](jet::RowId, std::vector<jet::Value>& values) {
        ++rows;
        for (size_t i = 0; i < values.size(); ++i)
            if (const auto* text = std::get_if<std::u16string>(&values[i]))
                units[i] += text->size();
        return true;
    });
    EXPECT_EQ(rows, entries.size());
    EXPECT_EQ(hint.rows, rows);
    for (size_t total : units)
        EXPECT_LE(total, hint.textUnits);
}
