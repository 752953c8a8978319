#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "jet/index/GeneralLegacy.h"
#include "jet/index/IndexKey.h"
#include "text/CaseFolding.h"

using namespace jet;

namespace {

std::string spacedHex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

ColumnDef column(ColumnType type, uint16_t number, std::u16string name = u"C") {
    ColumnDef c;
    c.name = std::move(name);
    c.type = type;
    c.number = number;
    if (type == ColumnType::Text || type == ColumnType::Memo) c.sortOrder = kSortGeneral;
    return c;
}

// Key of a one-column index over a column of the given type.
std::string keyOf(ColumnType type, Value v, bool ascending = true, uint8_t scale = 0) {
    TableDef def;
    def.columns.push_back(column(type, 0));
    def.columns.back().scale = scale;
    RealIndexDef index;
    index.columns.push_back({0, ascending});
    return spacedHex(encodeIndexKey(def, index, {std::move(v)}));
}

struct TextCase {
    std::u16string text;
    const char* key;  // after the flag byte
};

TEST(GeneralLegacyText, AscendingKeys) {
    const std::u16string tooLong(300, u'a');
    const TextCase cases[] = {
        {u"a", "4a 01 00"},
        {u"A", "4a 01 00"},  // case folded
        {u"abcdefg", "4a 4c 4d 4f 51 53 55 01 00"},
        {u"a b", "4a 07 4c 01 00"},
        {u"a  ", "4a 01 00"},  // trailing spaces do not count
        {u"", "01 00"},
        {u"\u00c4", "4a 01 13 00"},
        {u"\u00fcmlaut", "6f 60 5e 4a 6f 6d 01 13 00"},
        {u"-1", "38 01 01 01 01 80 07 06 82 00"},
        {u"\u00c4-", "4a 01 13 01 01 01 80 0b 06 82 00"},  // unprintable after an extra byte
        {u"-\u00c4", "4a 01 13 01 01 01 80 07 06 82 00"},
        {u"\u041c\u0438\u0440", "79 43 79 3b 79 48 01 00"},  // Мир
        {u"\u043c\u0438\u0440", "79 43 79 3b 79 48 01 00"},  // мир
        {u"\u0451\u0436", "79 36 79 38 01 13 00"},           // ёж
        {u"\u04dd\u04e7", "01 00"},                          // ӝӧ are ignored
        {u"\u0434\u04dd\u0443", "79 33 79 4d 01 00"},        // дӝу = ду
        {u"a\u02b9", "4a 01 0e 00"},                         // modifier on a placeholder
        {u"\u02b9-", "01 0c 01 01 01 80 07 06 82 00"},       // leading modifier
        {u"\u3041", "7f 02 01 01 01 a0 ff 02 80 ff 80 00"},  // crazy code 2
        {u"\u3042", "7f 02 01 01 01 ff 02 80 ff 80 00"},     // trailing 3s are dropped
        {u"\u3041\u3042\u3041\u3041", "7f 02 7f 02 7f 02 7f 02 01 01 01 ae a0 ff 02 80 ff 80 00"},
        {u"a\U0001F600b", "4a 4c 01 00"},  // characters outside the BMP are ignored
        {u"a\xD800", "4a 01 00"},          // so is a lone surrogate
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(spacedHex(encodeGeneralLegacyText(c.text, true)), c.key)
            << "case " << (&c - cases);
    EXPECT_EQ(encodeGeneralLegacyText(tooLong, true),
              encodeGeneralLegacyText(tooLong.substr(0, 255), true));
    EXPECT_EQ(encodeGeneralLegacyText(std::u16string(255, u'a') + u"zzz", true),
              encodeGeneralLegacyText(tooLong, true));
}

std::string compactHex(const std::vector<uint8_t>& bytes) {
    std::string s = spacedHex(bytes);
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Characters that sort as several letters (ß as ss, æ, ĳ, ﬃ, ...) take a position per sort unit
// in the extra bytes and in the offsets of unprintable characters, but only until the extra
// section begins: after that each is one position, like any other character. The first two
// keys are Access's own, from an index of a real Access 2000 file; the others follow from the
// rule, one character of each kind the code table holds: two letters (æ, ahead of the accents
// and after them), three (ﬃ), a two-byte unit and a letter (ﬅ = ſt), two two-byte units
// (Hebrew װ), and an international one with an extra byte per unit (ǆ = d + ž).
TEST(GeneralLegacyText, ExpandingCharacterPositions) {
    const TextCase cases[] = {
        {u"NuNuCa Nu\u00df-Nougat-Creme",
         "62 6f 62 6f 4d 4a 07 62 6f 6b 6b 62 64 6f 55 4a 6d 4d 69 51 60 51 01 01 01 01 80 33 06 "
         "82 80 4b 06 82 00"},
        {u"Plutzer Lebensmittelgro\u00dfm\u00e4rkte AG",
         "66 5e 6f 6d 78 51 69 07 5e 51 4c 51 62 6b 60 59 6d 6d 51 5e 55 69 64 6b 6b 60 4a 69 5c "
         "6d 51 07 4a 55 01 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 "
         "02 02 02 13 00"},
        {u"\u00e6\u00e4", "4a 51 4a 01 02 02 13 00"},
        {u"\u00e5\u00e6\u00e7", "4a 4a 51 4d 01 1a 02 1c 00"},
        {u"\ufb03-x", "53 53 59 75 01 01 01 01 80 13 06 82 00"},
        {u"\ufb05-", "6c 06 6d 01 01 01 01 80 0f 06 82 00"},
        {u"\u05f0-", "79 99 79 99 01 01 01 01 80 0f 06 82 00"},
        {u"\u01c6b-\u00e4", "4f 78 4c 4a 01 02 14 02 13 01 01 01 80 13 06 82 00"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(spacedHex(encodeGeneralLegacyText(c.text, true)), c.key)
            << "case " << (&c - cases);
    EXPECT_EQ(generalLegacyCode(u'a').units, 1);
    EXPECT_EQ(generalLegacyCode(u'\u042f').units, 1);  // Я: one unit of two bytes
    EXPECT_EQ(generalLegacyCode(u'\u00bc').units, 1);  // ¼
    EXPECT_EQ(generalLegacyCode(u'\u00df').units, 2);
    EXPECT_EQ(generalLegacyCode(u'\ufb03').units, 3);
}

// Access 2003's key of a Text value holding U+0001 to U+00FF in order, from a real file: its
// accents begin at ª, so Æ, Þ, ß, æ and þ that follow are one position each.
TEST(GeneralLegacyText, LatinOneRowMatchesAccess) {
    std::u16string text;
    for (char16_t c = 0x0001; c <= 0x00FF; ++c)
        text += c;
    const char* const stored =
        "0803080408050806080707090a0c0e10121416182c1a1c1e36383a3c3e404244464820222e303224264a4c4d"
        "4f51535557595b5c5e6062646668696b6d6f717375767827292a2b022b032b074a4c4d4f51535557595b5c5e"
        "6062646668696b6d6f71737576782b092b0b2b0d2b0f08022b1034a634a734a834a92b1134aa2b1234ab4a33"
        "0534ac34ad2b1334ae33043a3c2b1434af34b034b12b153864330737123716371a2b164a4a4a4a4a4a4a514d"
        "51515151595959594f6264646464643309646f6f6f6f766d576b6b4a4a4a4a4a4a4a514d5151515159595959"
        "4f626464646464330a646f6f6f6f766d57760102020202020202020202020202020202020202020202020202"
        "0202020202020202020202020202020202020202020202020202020202020202020202020202020202020202"
        "0202020202020202020202020202020202020202020202020202020202020202020202020202020302020202"
        "020202020202020202020302020202020f0e1219131a021c0f0e12130f0e121368190f0e12191302210f0e12"
        "130e02020f0e1219131a021c0f0e12130f0e121368190f0e12191302210f0e12130e02130101018007060380"
        "07060480070605800706068007060780070608800706098007060a801b060b801b060c801b060d801b060e80"
        "1b060f801b0610801b0611801b0612801b0613801b0614801b0615801b0616801b0617801b0618801b061980"
        "1b061a801b061b801b061c80370680804b0682818f061d818f061e818f061f818f0620818f0621818f062281"
        "8f0623818f0624818f0625818f0626818f0627818f0628818f0629818f062a818f062b818f062c818f062d81"
        "8f062e818f062f818f0630818f0631818f0632818f0633818f0634818f0635818f0636818f0637818f063881"
        "8f0639818f063a818f063b818f063c818f063d81c3068300";
    EXPECT_EQ(compactHex(encodeGeneralLegacyText(text, true)), stored);
}

TEST(GeneralLegacyText, DescendingInvertsAndEndsWithTwoTerminators) {
    EXPECT_EQ(spacedHex(encodeGeneralLegacyText(u"a", false)), "b5 fe ff 00");
    EXPECT_EQ(spacedHex(encodeGeneralLegacyText(u"\u00c4", false)), "b5 fe ec ff 00");
    EXPECT_EQ(spacedHex(encodeGeneralLegacyText(u"", false)), "fe ff 00");
}

TEST(GeneralLegacyText, CodeTableCoversEveryUnit) {
    // Spot checks of the generated table at run boundaries and both ends of the range.
    EXPECT_EQ(generalLegacyCode(0x0000).kind, GeneralLegacyKind::Ignored);
    EXPECT_EQ(generalLegacyCode(u'0').bytes[0], 0x36);
    EXPECT_EQ(generalLegacyCode(u'z').bytes[0], 0x78);
    const GeneralLegacyCode ya = generalLegacyCode(u'\u042f');  // Я
    EXPECT_EQ(ya.size, 2);
    EXPECT_EQ(ya.bytes[0], 0x79);
    EXPECT_EQ(ya.bytes[1], 0x5c);
    EXPECT_EQ(generalLegacyCode(u'\u0401').kind, GeneralLegacyKind::International);  // Ё
    EXPECT_EQ(generalLegacyCode(0xDBFF).kind, GeneralLegacyKind::Ignored);
    int expanding = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const GeneralLegacyCode c = generalLegacyCode(char16_t(u));
        const bool hasBytes = c.kind != GeneralLegacyKind::Ignored;
        ASSERT_EQ(hasBytes, c.size > 0) << std::hex << u;
        // Inline codes split into whole units, and an international code has an extra byte
        // for each of them.
        const bool inlineBytes = c.kind == GeneralLegacyKind::Simple ||
                                 c.kind == GeneralLegacyKind::International ||
                                 c.kind == GeneralLegacyKind::InternationalExt;
        if (!inlineBytes) continue;
        ASSERT_GE(c.units, 1) << std::hex << u;
        ASSERT_LE(c.units, c.size) << std::hex << u;
        if (c.kind == GeneralLegacyKind::International) {
            ASSERT_EQ(c.extraSize, c.units) << std::hex << u;
        }
        if (c.units > 1) ++expanding;
    }
    EXPECT_EQ(expanding, 35) << "characters that sort as several letters";
}

// The case folding the engine matches names by (and the filter, vrk lookup and the editions
// use) against the keys Access writes: a letter and what it folds to have one key, but for the
// letters listed, which Access's order keeps apart or does not know.
TEST(GeneralLegacyText, CaseFoldingJoinsOnlyWhatTheKeysJoin) {
    auto key = [](char16_t u) { return encodeGeneralLegacyText(std::u16string_view(&u, 1), true); };
    std::vector<uint32_t> apart;
    size_t folded = 0;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const char16_t f = text::foldCase(char16_t(u));
        if (f == u) continue;
        ++folded;
        if (key(char16_t(u)) != key(f)) apart.push_back(u);
    }
    // Ѣ ѣ and Ҷ ҷ have keys of their own; ӏ, Ӏ's small letter, has none (it came after Jet 4).
    EXPECT_EQ(apart, (std::vector<uint32_t>{0x0462, 0x04B6, 0x04C0}));
    EXPECT_EQ(folded, 292u);
}

struct KeyCase {
    const char* name;
    ColumnType type;
    Value value;
    bool ascending;
    const char* key;
};

TEST(IndexKey, ColumnEncodings) {
    Guid guid;
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = uint8_t(i);
    Decimal oneAndHalf{false, 4, 1, {0, 0, 0, 15}};  // 1.5, rescaled to the column's scale 2
    Decimal minusOneAndHalf = oneAndHalf;
    minusOneAndHalf.negative = true;
    const std::string zeros = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    const std::string ones = "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff";
    const KeyCase cases[] = {
        {"null asc", ColumnType::Long, Null{}, true, "00"},
        {"null desc", ColumnType::Long, Null{}, false, "ff"},
        {"long 1", ColumnType::Long, int32_t(1), true, "7f 80 00 00 01"},
        {"long -1", ColumnType::Long, int32_t(-1), true, "7f 7f ff ff ff"},
        {"long 19 desc", ColumnType::Long, int32_t(19), false, "80 7f ff ff ec"},
        {"long 4813 desc", ColumnType::Long, int32_t(4813), false, "80 7f ff ed 32"},
        {"integer 1", ColumnType::Integer, int16_t(1), true, "7f 80 01"},
        {"integer -2 desc", ColumnType::Integer, int16_t(-2), false, "80 80 01"},
        {"currency 1", ColumnType::Currency, Currency{10000}, true, "7f 80 00 00 00 00 00 27 10"},
        {"byte 5", ColumnType::Byte, uint8_t(5), true, "7f 05"},
        {"byte 5 desc", ColumnType::Byte, uint8_t(5), false, "80 fa"},
        {"double 1", ColumnType::Double, 1.0, true, "7f bf f0 00 00 00 00 00 00"},
        {"double -1", ColumnType::Double, -1.0, true, "7f 40 0f ff ff ff ff ff ff"},
        {"double 1 desc", ColumnType::Double, 1.0, false, "80 40 0f ff ff ff ff ff ff"},
        {"double -1 desc", ColumnType::Double, -1.0, false, "80 bf f0 00 00 00 00 00 00"},
        {"single 1", ColumnType::Single, 1.0f, true, "7f bf 80 00 00"},
        {"date", ColumnType::DateTime, DateTime{2.5}, true, "7f c0 04 00 00 00 00 00 00"},
        {"yes", ColumnType::Boolean, true, true, "7f 00"},
        {"no", ColumnType::Boolean, false, true, "7f ff"},
        {"yes desc", ColumnType::Boolean, true, false, "80 ff"},
        {"yes/no null", ColumnType::Boolean, Null{}, true, "7f ff"},
        {"guid", ColumnType::Guid, guid, true,
         "7f 03 02 01 00 05 04 07 06 09 08 09 0a 0b 0c 0d 0e 0f 08"},
        {"binary", ColumnType::Binary, Bytes{1, 2, 3}, true, "7f 01 02 03 00 00 00 00 00 03"},
        {"binary desc", ColumnType::Binary, Bytes{1, 2, 3}, false, "80 fe fd fc ff ff ff ff ff fc"},
        {"binary 9 desc", ColumnType::Binary, Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1}, false,
         "80 ff ff ff ff ff ff ff ff 09 fe ff ff ff ff ff ff ff fe"},
        {"text", ColumnType::Text, std::u16string(u"a"), true, "7f 4a 01 00"},
        {"memo desc", ColumnType::Memo, std::u16string(u"a"), false, "80 b5 fe ff 00"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(keyOf(c.type, c.value, c.ascending), c.key) << c.name;

    EXPECT_EQ(keyOf(ColumnType::Numeric, oneAndHalf, true, 2), "7f ff " + zeros + " 96");
    EXPECT_EQ(keyOf(ColumnType::Numeric, minusOneAndHalf, true, 2), "7f 00 " + ones + " 69");
    EXPECT_EQ(keyOf(ColumnType::Numeric, oneAndHalf, false, 2), "80 ff " + ones + " 69");
    EXPECT_EQ(keyOf(ColumnType::Numeric, minusOneAndHalf, false, 2), "80 00 " + zeros + " 96");
}

TEST(IndexKey, ColumnsInIndexOrderMatchTheCatalogExample) {
    // MSysObjects' ParentIdName index: ParentId (Long), then Name (Text).
    TableDef def;
    def.name = u"MSysObjects";
    def.columns = {column(ColumnType::Text, 3, u"Name"), column(ColumnType::Long, 7, u"ParentId")};
    RealIndexDef index;
    index.columns = {{7, true}, {3, true}};
    const std::vector<Value> row = {std::u16string(u"Table1"), int32_t(0x0F000001)};
    EXPECT_EQ(spacedHex(encodeIndexKey(def, index, row)),
              "7f 8f 00 00 01 7f 6d 4a 4c 5e 51 38 01 00");
}

TEST(IndexKey, RefusesWhatItCannotEncode) {
    TableDef def;
    def.name = u"Words";
    def.columns = {column(ColumnType::Text, 0, u"Word"), column(ColumnType::Ole, 1, u"Picture")};
    def.columns[0].sortOrder = 1049;
    RealIndexDef udm;
    udm.columns = {{0, true}};

    try {
        encodeIndexKey(def, udm, {std::u16string(u"\u0434\u0443"), Null{}});
        FAIL() << "no exception";
    } catch (const UnsupportedSortOrder& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot compute the index key of column 'Word': its sort order 1049 is not "
                     "supported.");
    }
    // A null needs no sort order.
    EXPECT_EQ(spacedHex(encodeIndexKey(def, udm, {Null{}, Null{}})), "00");
    EXPECT_FALSE(sortOrderSupported(1049, 0));
    EXPECT_FALSE(sortOrderSupported(kSortGeneral, 1));
    EXPECT_TRUE(sortOrderSupported(kSortGeneral, 0));

    RealIndexDef picture;
    picture.columns = {{1, true}};
    EXPECT_THROW(encodeIndexKey(def, picture, {Null{}, Bytes{1}}), Error);
    def.columns[0].sortOrder = kSortGeneral;
    EXPECT_THROW(encodeIndexKey(def, udm, {int32_t(1), Null{}}), Error);  // wrong value type
    RealIndexDef missing;
    missing.columns = {{9, true}};
    EXPECT_THROW(encodeIndexKey(def, missing, {Null{}, Null{}}), CorruptError);
}

}  // namespace
