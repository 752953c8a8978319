// Row encoding: rows of real Access files come out byte for byte, and values that do not fit
// their columns are refused with a message naming the column.

#include <gtest/gtest.h>

#include <filesystem>

#include "jet/Database.h"
#include "jet/DatabaseImpl.h"
#include "jet/Error.h"
#include "jet/lval/LongValueField.h"
#include "jet/pager/DataPageView.h"
#include "jet/pager/PageFile.h"
#include "jet/row/RowDecoder.h"
#include "jet/row/RowEncoder.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

namespace {

using namespace jet;
namespace fs = std::filesystem;

// Every row of every sample table: decode it, encode the values again (handing the stored
// long-value fields back in) and compare with the stored bytes. Access sometimes leaves a gap
// before a row's trailer (rows updated in place) or stale bytes of deleted columns and of
// null fixed values in place; such rows must still decode the same.
TEST(RowEncoder, ReproducesRowsOfAccessFiles) {
    REQUIRE_SHARED("jet-samples/files");
    size_t identical = 0, gapped = 0;  // rows reproduced exactly / rows with stale bytes
    for (const auto& f : fs::directory_iterator(*testsupport::sharedDir() / "jet-samples/files")) {
        const std::string name = f.path().filename().string();
        if (name.find("V2000") == std::string::npos) continue;
        SCOPED_TRACE(name);
        OpenOptions o;
        o.readOnly = true;
        o.password = u"password";
        std::unique_ptr<Database> db;
        try {
            db = Database::open(f.path().string(), o);
        } catch (const Error&) {
            o.password.clear();
            db = Database::open(f.path().string(), o);
        }
        for (const CatalogEntry& e : db->catalog()) {
            if (e.type != kObjectTypeTable || e.parentId != kTablesContainerId) continue;
            const Table table = db->tableAt(uint32_t(e.id), e.name);
            const TableDef& def = DatabaseInternals::definition(table);
            bool unknownType = false;
            for (const ColumnDef& c : def.columns)
                if (c.rawType > uint8_t(ColumnType::Numeric) || c.rawType == 0x0D ||
                    c.rawType == 0x0E)
                    unknownType = true;
            if (unknownType) continue;  // MSysAccessObjects' opaque column
            SCOPED_TRACE(text::toUtf8(def.name));
            RowEncoder encoder(def);
            RowDecoder decoder(def, jet::DatabaseInternals::file(*db));
            std::vector<uint8_t> buffer, encoded;
            std::vector<Value> again;
            db->scan(table, [&](RowId id, std::vector<Value>& values) {
                uint16_t slot = 0;
                const ByteView stored =
                    readRowAt(jet::DatabaseInternals::file(*db), id.packed(), buffer, &slot);
                if (slot & kSlotPointer) return true;  // relocated: the data lives elsewhere
                if (stored.u16(0) != def.maxColumns) return true;  // written before a change
                // The stored fields of long values, found through the row's own trailer.
                std::vector<std::vector<uint8_t>> fields(def.columns.size());
                const size_t maskSize = (size_t(def.maxColumns) + 7) / 8;
                const size_t n = stored.u16(stored.size() - maskSize - 2);
                for (size_t i = 0; i < def.columns.size(); ++i) {
                    const ColumnDef& c = def.columns[i];
                    if (!c.longValue() || isNull(values[i]) || c.varIndex >= n) continue;
                    const size_t at = stored.size() - maskSize - 4 - 2 * size_t(c.varIndex);
                    const size_t start = stored.u16(at), end = stored.u16(at - 2);
                    const ByteView field = stored.sub(start, end - start);
                    fields[i].assign(field.data(), field.data() + field.size());
                }
                encoder.encode(values, fields, encoded);
                if (encoded.size() == stored.size() &&
                    std::equal(encoded.begin(), encoded.end(), stored.data())) {
                    ++identical;
                } else {
                    EXPECT_LE(encoded.size(), stored.size())
                        << "row " << id.page << "/" << int(id.slot);
                    decoder.decode(ByteView(encoded.data(), encoded.size()), again);
                    EXPECT_EQ(again, values) << "row " << id.page << "/" << int(id.slot);
                    ++gapped;
                }
                return true;
            });
        }
    }
    EXPECT_GT(identical, 1000u) << gapped << " rows differ in unused bytes";
    EXPECT_LT(gapped, identical / 10) << identical << " rows are identical";
}

TableDef smallTable() {
    TableDef def;
    def.name = u"T";
    auto col = [](const char16_t* name, ColumnType type, uint16_t number, uint16_t length,
                  uint8_t flags) {
        ColumnDef c;
        c.name = name;
        c.type = type;
        c.rawType = uint8_t(type);
        c.number = number;
        c.length = length;
        c.flags = flags;
        return c;
    };
    def.columns = {
        col(u"n", ColumnType::Long, 0, 4, 0x03), col(u"t", ColumnType::Text, 1, 10, 0x02),
        col(u"b", ColumnType::Binary, 2, 4, 0x02), col(u"m", ColumnType::Memo, 3, 0, 0x02)};
    def.columns[1].varIndex = 0;
    def.columns[2].varIndex = 1;
    def.columns[3].varIndex = 2;
    def.maxColumns = 4;
    def.varColumnSlots = 3;
    return def;
}

TEST(RowEncoder, LayoutOfASmallRow) {
    const TableDef def = smallTable();
    const auto field = inlineLongValueField({0x41, 0x00});
    const std::vector<uint8_t> row = RowEncoder(def).encode(
        {int32_t(0x01020304), std::u16string(u"ab"), Null{}, std::u16string(u"A")},
        {{}, {}, {}, field});
    const std::vector<uint8_t> expected = {
        0x04, 0x00,                                            // column count
        0x04, 0x03, 0x02, 0x01,                                // n
        0x61, 0x00, 0x62, 0x00,                                // t ("ab" is too short to compress)
        0x02, 0x00, 0x00, 0x80, 0,    0,    0, 0, 0, 0, 0, 0,  // m: inline descriptor
        0x41, 0x00,                                            //    and its payload
        0x18, 0x00,                                            // end of the variable data
        0x0A, 0x00, 0x0A, 0x00, 0x06, 0x00,                    // offsets of slots 2, 1, 0
        0x03, 0x00,                                            // variable slots
        0x0B};                                                 // null mask: n, t, m present
    EXPECT_EQ(row, expected);
}

TEST(RowEncoder, RefusesValuesThatDoNotFit) {
    const TableDef def = smallTable();
    const std::vector<uint8_t> memo = inlineLongValueField({0x41, 0x00});
    struct Case {
        std::vector<Value> row;
        const char* message;
    };
    const Case cases[] = {
        {{std::u16string(u"1"), Null{}, Null{}, Null{}},
         "Column 'n' expects a Long Integer value."},
        {{Null{}, std::u16string(u"abcdef"), Null{}, Null{}},
         "The value of column 't' is too long: 6 UTF-16 units (characters; two for one beyond "
         "U+FFFF), at most 5."},
        {{Null{}, Null{}, Bytes(5, 0), Null{}},
         "The value of column 'b' has 5 bytes; the column holds 4."},
        {{Null{}, Null{}, Null{}, Bytes{1}}, "Column 'm' expects a Memo value."},
        {{Null{}, Null{}, Null{}}, "A row of table 'T' needs 4 values, not 3."},
        {{Null{}, Null{}, Null{}, std::u16string(u"x")}, "Column 'm' has no stored long value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            RowEncoder(def).encode(c.row);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(RowEncoder, RefusesRowsLongerThanAPageAllows) {
    TableDef def;
    def.name = u"Wide";
    for (uint16_t i = 0; i < 9; ++i) {
        ColumnDef c;
        c.name = u"c" + text::toUtf16(std::to_string(i)).value();
        c.type = ColumnType::Text;
        c.rawType = uint8_t(ColumnType::Text);
        c.number = i;
        c.varIndex = i;
        c.length = 510;
        c.flags = kColumnUpdatable;
        def.columns.push_back(c);
    }
    def.maxColumns = def.varColumnSlots = 9;
    std::vector<Value> row(9, std::u16string(223, u'ж'));  // 4,040 bytes in all
    EXPECT_EQ(RowEncoder(def).encode(row).size(), 4040u);
    row[8] = std::u16string(255, u'ж');  // 4,104 bytes
    EXPECT_THROW(RowEncoder(def).encode(row), Error);
}

TEST(RowEncoder, LongValueFormsAndFields) {
    EXPECT_EQ(longValueFormFor(0), LongValueForm::Inline);
    EXPECT_EQ(longValueFormFor(64), LongValueForm::Inline);
    EXPECT_EQ(longValueFormFor(65), LongValueForm::SingleRow);
    EXPECT_EQ(longValueFormFor(3816), LongValueForm::SingleRow);
    EXPECT_EQ(longValueFormFor(3817), LongValueForm::Chain);
    EXPECT_EQ(storedLongValueField(LongValueForm::SingleRow, 696, RowId{0x3B, 0}),
              (std::vector<uint8_t>{0xB8, 0x02, 0x00, 0x40, 0x00, 0x3B, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(storedLongValueField(LongValueForm::Chain, 22970, RowId{0x35, 0}, 0x9862F404),
              (std::vector<uint8_t>{0xBA, 0x59, 0, 0, 0x00, 0x35, 0, 0, 0x04, 0xF4, 0x62, 0x98}));
    ColumnDef memo;
    memo.name = u"m";
    memo.type = ColumnType::Memo;
    memo.extraFlags = kColumnCompressedUnicode;
    EXPECT_EQ(encodeLongValuePayload(memo, std::u16string(u"abc")),
              (std::vector<uint8_t>{0xFF, 0xFE, 'a', 'b', 'c'}));
}

}  // namespace
