// Decoding of text, rows, long values and usage maps from hand-made bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jet/Error.h"
#include "jet/lval/LongValueReader.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"
#include "jet/pager/UsageMap.h"
#include "jet/row/RowDecoder.h"
#include "jet/text/StoredText.h"

using namespace jet;

namespace {

using ByteList = std::vector<uint8_t>;

ByteView view(const ByteList& b) {
    return ByteView(b.data(), b.size());
}

// Pages in memory; page 0 is left empty.
class MemoryPages : public PageSource {
public:
    explicit MemoryPages(size_t count) : pages_(count, ByteList(kPageSize, 0)) {}
    void readPage(uint32_t page, uint8_t* out) const override {
        if (page >= pages_.size()) throw CorruptError("page past the end");
        std::memcpy(out, pages_[page].data(), kPageSize);
    }
    uint32_t pageCount() const override { return uint32_t(pages_.size()); }
    ByteList& page(uint32_t n) { return pages_[n]; }

    // Lays out a data page: rows packed down from the end, slot words with optional flags.
    void dataPage(uint32_t n, uint32_t owner, const std::vector<ByteList>& rows,
                  const std::vector<uint16_t>& flags = {}) {
        ByteList& p = pages_[n];
        std::fill(p.begin(), p.end(), 0);
        p[0] = 0x01;
        p[1] = 0x01;
        storeLE32(&p[4], owner);
        storeLE16(&p[0x0C], uint16_t(rows.size()));
        size_t end = kPageSize;
        for (size_t i = 0; i < rows.size(); ++i) {
            size_t start = end - rows[i].size();
            std::memcpy(&p[start], rows[i].data(), rows[i].size());
            storeLE16(&p[0x0E + 2 * i], uint16_t(start | (i < flags.size() ? flags[i] : 0)));
            end = start;
        }
    }

private:
    std::vector<ByteList> pages_;
};

constexpr uint32_t kLval = datapage::kLongValueOwner;

ByteList le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
ByteList concat(std::initializer_list<ByteList> parts) {
    ByteList out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
ByteList descriptor(uint32_t lengthAndFlags, uint32_t pointer) {
    return concat({le32(lengthAndFlags), le32(pointer), le32(0)});
}

}  // namespace

TEST(TextDecoding, StoredFormsDecodeToTheirText) {
    struct Case {
        const char* what;
        ByteList stored;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain UTF-16", {0x61, 0, 0x1C, 0x04}, u"aМ"},
        {"plain, odd trailing byte ignored", {0x61, 0, 0x62}, u"a"},
        {"empty", {}, u""},
        {"compressed", {0xFF, 0xFE, 0x61, 0x62, 0x63}, u"abc"},
        {"compressed, marker only", {0xFF, 0xFE}, u""},
        {"compressed Latin-1", {0xFF, 0xFE, 0xE4, 0xE4}, u"ää"},
        {"toggled to UTF-16 and back", {0xFF, 0xFE, 0x61, 0x00, 0x1C, 0x04, 0x00, 0x62}, u"aМb"},
        {"ends in UTF-16 mode", {0xFF, 0xFE, 0x61, 0x00, 0x1C, 0x04, 0x38, 0x04}, u"aМи"},
        {"lone byte after a toggle dropped", {0xFF, 0xFE, 0x00, 0x1C, 0x04, 0x41}, u"М"},
        {"double toggle is no character", {0xFF, 0xFE, 0x61, 0x00, 0x00, 0x62}, u"ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeText(view(c.stored)), c.text) << c.what;
        std::u16string reused = u"previous content that is longer";
        decodeText(view(c.stored), reused);
        EXPECT_EQ(reused, c.text) << c.what << " (into an existing string)";
    }
}

namespace {

// Table1 of the Access sample testV2000: 9 columns, A and B variable.
TableDef sampleTable() {
    TableDef t;
    t.tdefPage = 24;
    t.maxColumns = 9;
    t.varColumnSlots = 2;
    auto col = [&](const char16_t* name, ColumnType type, uint16_t number, bool fixed,
                   uint16_t offset, uint16_t length, uint16_t varIndex = 0) {
        ColumnDef c;
        c.name = name;
        c.type = type;
        c.rawType = uint8_t(type);
        c.number = number;
        c.flags = uint8_t(kColumnUpdatable | (fixed ? kColumnFixed : 0));
        c.fixedOffset = offset;
        c.length = length;
        c.varIndex = varIndex;
        t.columns.push_back(c);
    };
    col(u"A", ColumnType::Text, 0, false, 0, 100, 0);
    col(u"B", ColumnType::Text, 1, false, 0, 200, 1);
    col(u"C", ColumnType::Byte, 2, true, 0, 1);
    col(u"D", ColumnType::Integer, 3, true, 1, 2);
    col(u"E", ColumnType::Long, 4, true, 3, 4);
    col(u"F", ColumnType::Double, 5, true, 7, 8);
    col(u"G", ColumnType::DateTime, 6, true, 15, 8);
    col(u"H", ColumnType::Currency, 7, true, 23, 8);
    col(u"I", ColumnType::Boolean, 8, true, 0, 1);
    return t;
}

// Row 0 of that table as Access wrote it, including the 2-byte gap before the EOD word.
const ByteList kSampleRow = {
    0x09, 0x00, 0x02, 0xde, 0x00, 0x55, 0x43, 0xde, 0x13, 0x7b, 0x14, 0xae, 0x47, 0xe1, 0xc8,
    0x7b, 0x40, 0x00, 0x00, 0x00, 0x00, 0x40, 0xa7, 0xda, 0x40, 0xb8, 0x88, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xff, 0xfe, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x00, 0x69,
    0x00, 0x6a, 0x00, 0x6b, 0x00, 0x6c, 0x00, 0x6d, 0x00, 0x6e, 0x00, 0x6f, 0x00, 0x70, 0x00,
    0x00, 0x00, 0x3c, 0x00, 0x2a, 0x00, 0x21, 0x00, 0x02, 0x00, 0xff, 0x01};

}  // namespace

TEST(RowDecoding, AccessRowDecodesEveryType) {
    TableDef t = sampleTable();
    MemoryPages pages(1);
    RowDecoder decoder(t, pages);
    std::vector<Value> v;
    decoder.decode(view(kSampleRow), v);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], Value(std::u16string(u"abcdefg")));
    EXPECT_EQ(v[1], Value(std::u16string(u"hijklmnop")));
    EXPECT_EQ(v[2], Value(uint8_t(2)));
    EXPECT_EQ(v[3], Value(int16_t(222)));
    EXPECT_EQ(v[4], Value(int32_t(333333333)));
    EXPECT_EQ(v[5], Value(444.555));
    EXPECT_EQ(v[6], Value(DateTime{27293.0}));
    EXPECT_EQ(v[7], Value(Currency{35000}));
    EXPECT_EQ(v[8], Value(true));
}

TEST(RowDecoding, RowsWrittenBeforeColumnsWereAddedHaveNulls) {
    TableDef t = sampleTable();
    MemoryPages pages(1);
    RowDecoder decoder(t, pages);
    // 3 columns, 1 variable slot; the mask claims column 1 too, but its slot is not in the row.
    ByteList row = {0x03, 0x00, 0x07, 0x78, 0x00, 0x05, 0x00, 0x03, 0x00, 0x01, 0x00, 0x07};
    std::vector<Value> v(9, Value(std::u16string(u"stale")));
    decoder.decode(view(row), v);
    EXPECT_EQ(v[0], Value(std::u16string(u"x")));
    EXPECT_TRUE(isNull(v[1]));
    EXPECT_EQ(v[2], Value(uint8_t(7)));
    for (size_t i = 3; i < 8; ++i)
        EXPECT_TRUE(isNull(v[i])) << i;
    EXPECT_EQ(v[8], Value(false));
}

TEST(RowDecoding, SelectedColumnsOnly) {
    TableDef t = sampleTable();
    MemoryPages pages(1);
    RowDecoder decoder(t, pages);
    std::vector<bool> wanted(9, false);
    wanted[4] = true;
    decoder.select(wanted);
    std::vector<Value> v;
    decoder.decode(view(kSampleRow), v);
    EXPECT_EQ(v[4], Value(int32_t(333333333)));
    EXPECT_TRUE(isNull(v[0]));
    EXPECT_TRUE(isNull(v[8]));
}

TEST(RowDecoding, ImpossibleRowsThrowCorruptError) {
    TableDef t = sampleTable();
    MemoryPages pages(1);
    struct Case {
        const char* what;
        std::function<void(ByteList&)> damage;
    };
    const Case cases[] = {
        {"too short for its null mask", [](ByteList& r) { r.resize(1); }},
        {"column count beyond the row",
         [](ByteList& r) {
             r[0] = 0xFF;
             r[1] = 0x7F;
         }},
        {"variable count beyond the row", [](ByteList& r) { r[68] = 0xFF; }},
        {"variable offset past the data", [](ByteList& r) { r[64] = 0x50; }},
        {"variable offsets reversed", [](ByteList& r) { r[66] = 0x30; }},
        {"fixed column outside the row",
         [](ByteList& r) { r.erase(r.begin() + 10, r.begin() + 40); }},
    };
    for (const auto& c : cases) {
        ByteList row = kSampleRow;
        c.damage(row);
        RowDecoder decoder(t, pages);
        std::vector<Value> v;
        EXPECT_THROW(decoder.decode(view(row), v), CorruptError) << c.what;
    }
}

namespace {
TableDef memoTable() {
    TableDef t;
    t.maxColumns = 1;
    t.varColumnSlots = 1;
    ColumnDef c;
    c.name = u"Notes";
    c.type = ColumnType::Memo;
    c.rawType = uint8_t(ColumnType::Memo);
    c.flags = kColumnUpdatable;
    t.columns.push_back(c);
    return t;
}

// A row with one variable column holding `field`.
ByteList memoRow(const ByteList& field) {
    ByteList row = {0x01, 0x00};
    row.insert(row.end(), field.begin(), field.end());
    uint16_t end = uint16_t(row.size());
    row.insert(row.end(), {uint8_t(end), uint8_t(end >> 8), 0x02, 0x00, 0x01, 0x00, 0x01});
    return row;
}
}  // namespace

TEST(LongValues, InlineSingleRowAndChainRead) {
    MemoryPages pages(8);
    ByteList text = {'h', 0, 'i', 0};
    pages.dataPage(3, kLval, {ByteList{9, 9}, concat({text, ByteList{0xEE, 0xEE}})});
    pages.dataPage(5, kLval, {concat({le32(6 << 8 | 0), ByteList{1, 2, 3}})});
    pages.dataPage(6, kLval, {concat({le32(0), ByteList{4, 5, 6, 7}})});
    LongValueReader reader(pages);
    ByteList out;

    reader.read(view(concat({descriptor(0x80000000u | 2, 0), ByteList{0xAB, 0xCD}})), out);
    EXPECT_EQ(out, (ByteList{0xAB, 0xCD}));
    reader.read(view(descriptor(0x40000000u | 4, 3 << 8 | 1)), out);
    EXPECT_EQ(out, text);
    reader.read(view(descriptor(6, 5 << 8)), out);  // the chain holds 7 bytes; 6 are the value
    EXPECT_EQ(out, (ByteList{1, 2, 3, 4, 5, 6}));
}

TEST(LongValues, CompressedMemoIsDecodedAfterTheChunksAreJoined) {
    MemoryPages pages(8);
    // FF FE only at the start of the whole value; the second chunk continues in one-byte mode.
    pages.dataPage(2, kLval, {concat({le32(4 << 8), ByteList{0xFF, 0xFE, 'a', 'b'}})});
    pages.dataPage(4, kLval, {concat({le32(0), ByteList{'c', 0, 0x1C, 0x04}})});
    TableDef t = memoTable();
    RowDecoder decoder(t, pages);
    std::vector<Value> v;
    decoder.decode(view(memoRow(descriptor(8, 2 << 8))), v);
    EXPECT_EQ(v[0], Value(std::u16string(u"abcМ")));
}

TEST(LongValues, BrokenStorageThrowsCorruptError) {
    struct Case {
        const char* what;
        ByteList field;
    };
    MemoryPages pages(8);
    pages.dataPage(2, kLval, {concat({le32(2 << 8), ByteList{1, 2}})});  // points to itself
    pages.dataPage(3, kLval, {concat({le32(0), ByteList{1, 2}})});
    pages.dataPage(4, 24, {ByteList{1, 2, 3, 4}});  // a table's page
    pages.dataPage(5, kLval, {ByteList{1, 2, 3, 4}}, {kSlotDeleted});
    const Case cases[] = {
        {"chain loops", descriptor(100, 2 << 8)},
        {"chain ends early", descriptor(100, 3 << 8)},
        {"single row shorter than the length", descriptor(0x40000000u | 7, 3 << 8)},
        {"points to a table page", descriptor(0x40000000u | 4, 4 << 8)},
        {"points to a deleted row", descriptor(0x40000000u | 4, 5 << 8)},
        {"points to a missing row", descriptor(0x40000000u | 2, 3 << 8 | 7)},
        {"points past the file", descriptor(0x40000000u | 2, 99 << 8)},
        {"longer than the file", descriptor(0x3FFFFFFF, 3 << 8)},
        {"inline longer than the field", descriptor(0x80000000u | 20, 0)},
        {"both storage flags", descriptor(0xC0000002u, 3 << 8)},
        {"descriptor cut short", ByteList{0x02, 0x00}},
    };
    for (const auto& c : cases) {
        LongValueReader reader(pages);
        ByteList out;
        EXPECT_THROW(reader.read(view(c.field), out), CorruptError) << c.what;
    }
}

TEST(UsageMaps, InlineAndReferenceMapsListTheirPages) {
    MemoryPages pages(40);
    // Inline: start 16, bits 0, 3 and 9 -> pages 16, 19, 25.
    ByteList inlineMap = {0x00, 16, 0, 0, 0, 0x09, 0x02, 0x00};
    EXPECT_EQ(decodeUsageMap(view(inlineMap), pages), (std::vector<uint32_t>{16, 19, 25}));

    // Reference: slot 0 -> bitmap page 7 with bits for pages 2 and 33.
    ByteList& bitmap = pages.page(7);
    bitmap[0] = 0x05;
    bitmap[1] = 0x01;
    bitmap[4] = 0x04;
    bitmap[4 + 4] = 0x02;
    ByteList referenceMap = concat({ByteList{0x01}, le32(7), le32(0)});
    EXPECT_EQ(decodeUsageMap(view(referenceMap), pages), (std::vector<uint32_t>{2, 33}));
    // Slots that hold no page number (top bit set, as Access leaves them) are empty.
    for (uint32_t none : {0xFFFFFF80u, 0x80000000u, 0xFFFFFFFFu}) {
        ByteList withNone = concat({ByteList{0x01}, le32(7), le32(none), le32(none)});
        EXPECT_EQ(decodeUsageMap(view(withNone), pages), (std::vector<uint32_t>{2, 33}))
            << std::hex << none;
        ByteList onlyNone = concat({ByteList{0x01}, le32(none), le32(0)});
        EXPECT_EQ(decodeUsageMap(view(onlyNone), pages, true), std::vector<uint32_t>{});
    }

    // Through a row pointer: the map is row 1 of holder page 9.
    pages.dataPage(9, 0, {ByteList{0, 0, 0, 0, 0, 0}, inlineMap});
    EXPECT_EQ(readUsageMap(pages, 9 << 8 | 1), (std::vector<uint32_t>{16, 19, 25}));
    EXPECT_TRUE(readUsageMap(pages, 0).empty());
}

TEST(UsageMaps, PagesOutsideTheFileAndBadMapsThrow) {
    MemoryPages pages(20);
    ByteList pastEnd = {0x00, 16, 0, 0, 0, 0x09, 0x02};  // pages 16, 19, 25
    EXPECT_THROW(decodeUsageMap(view(pastEnd), pages), CorruptError);
    EXPECT_EQ(decodeUsageMap(view(pastEnd), pages, true), (std::vector<uint32_t>{16, 19}));

    ByteList hugeStart = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
    EXPECT_THROW(decodeUsageMap(view(hugeStart), pages), CorruptError);
    ByteList notABitmapPage = concat({ByteList{0x01}, le32(3)});
    EXPECT_THROW(decodeUsageMap(view(notABitmapPage), pages), CorruptError);
    ByteList bitmapPastEnd = concat({ByteList{0x01}, le32(300)});
    EXPECT_THROW(decodeUsageMap(view(bitmapPastEnd), pages), CorruptError);
    ByteList unknownType = {0x07, 0, 0, 0, 0};
    EXPECT_THROW(decodeUsageMap(view(unknownType), pages), CorruptError);
    EXPECT_THROW(readUsageMap(pages, 30 << 8), CorruptError);  // holder page past the end
}
