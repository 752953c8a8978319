// The letters of Udmurt text, blanks and JSON: small rules every layer shares.
#include <gtest/gtest.h>

#include "text/Blank.h"
#include "text/JsonValue.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace {

std::string fold(const char* word, text::Fold how = text::Fold::Diacritics) {
    return text::encode(text::foldDiacritics(text::decode(word), how));
}

std::string normalized(const char* word) {
    return text::encode(text::normalize(text::decode(word)));
}

TEST(Udmurt, DiacriticFold) {
    EXPECT_EQ(fold("ӝӟӥӧӵё ӜӞӤӦӴЁ"), "жзиоче ЖЗИОЧЕ");
    EXPECT_EQ(fold("ӝӟӥӧӵё ӜӞӤӦӴЁ", text::Fold::YoOnly), "ӝӟӥӧӵе ӜӞӤӦӴЕ");
    EXPECT_EQ(fold("йöï-ä"), "йöï-ä");  // only the Udmurt letters and ё
}

TEST(Udmurt, SpellingAsTheGrammarWritesIt) {
    struct Case {
        const char* typed;
        const char* spelt;
    };
    const Case cases[] = {
        {"ЗЕЧ", "зеч"},
        {"з\u0308еч", "ӟеч"},                      // a letter and a combining diaeresis
        {"И\u0308", "ӥ"},                          // after the capital, which is folded first
        {"\u0308и", "\u0308и"},                    // a diaeresis with nothing before it stays
        {"кöт Ïж", "кӧт ӥж"},                      // Latin ö and ï as keyboards offer them
        {"гурта\u0301 гу\u0300рт", "гурта гурт"},  // stress marks
        {"ӟеч\u2010а ӟеч\u2011а", "ӟеч-а ӟеч-а"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalized(c.typed), c.spelt) << c.typed;
    EXPECT_TRUE(text::isLetter(U'Ӟ'));
    EXPECT_TRUE(text::isLetter(U'q'));
    EXPECT_FALSE(text::isLetter(U'-'));
    EXPECT_FALSE(text::isLetter(U'÷'));
}

TEST(Blanks, EachSetHoldsTheOneBefore) {
    struct Case {
        char32_t c;
        bool separating, ascii, noBreak;
    };
    const Case cases[] = {
        {U' ', true, true, true},    {U'\t', true, true, true},   {U'\n', true, true, true},
        {U'\r', true, true, true},   {U'\v', false, true, true},  {U'\f', false, true, true},
        {0xA0, false, false, true},  {U'x', false, false, false}, {0x2003, false, false, false},
        {0x85, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::isBlank(c.c), c.separating) << uint32_t(c.c);
        EXPECT_EQ(text::isBlank(c.c, text::Blanks::Ascii), c.ascii) << uint32_t(c.c);
        EXPECT_EQ(text::isBlank(c.c, text::Blanks::NoBreak), c.noBreak) << uint32_t(c.c);
    }
    EXPECT_TRUE(text::isBlank(std::u16string_view(u"")));
    EXPECT_TRUE(text::isBlank(std::u16string_view(u" \u00a0"), text::Blanks::NoBreak));
    EXPECT_FALSE(text::isBlank(std::u16string_view(u" \u00a0")));
    EXPECT_FALSE(text::isBlank(std::string_view("\xA0"), text::Blanks::NoBreak));  // a byte
}

TEST(Json, ValuesInTheDocumentsOrder) {
    const text::JsonValue v = text::parseJson(
        "\xEF\xBB\xBF{\"b\": [1, -2.5e3, true, false, null], \"a\": \"\\u0436\\ud83d\\ude00\\n\","
        " \"lone\": \"\\ud83dx\\udc00\"}");
    ASSERT_EQ(v.kind, text::JsonValue::Object);
    EXPECT_EQ(v.keys, (std::vector<std::string>{"b", "a", "lone"}));
    const text::JsonValue& b = v["b"];
    ASSERT_EQ(b.items.size(), 5u);
    EXPECT_EQ(b.items[1].text, "-2.5e3");
    EXPECT_EQ(b.items[1].number(), -2500);
    EXPECT_TRUE(b.items[2].boolean);
    EXPECT_EQ(b.items[4].kind, text::JsonValue::Null);
    EXPECT_EQ(v["a"].text, "ж\U0001F600\n");
    EXPECT_EQ(v["lone"].text, "\uFFFDx\uFFFD");
    EXPECT_EQ(v.find("c"), nullptr);
    EXPECT_THROW(v["c"], text::JsonError);
}

TEST(Json, FaultsNameTheirLine) {
    struct Case {
        const char* document;
        size_t line;
        const char* why;
    };
    const Case cases[] = {
        {"[1,\n2,\n]", 3, "unexpected character"},
        {"{\"a\" 1}", 1, "expected ':'"},
        {"\n\"a\tb\"", 2, "control character in a string"},
        {"[\"\\x\"]", 1, "bad escape"},
        {"[1] 2", 1, "text after the value"},
        {"\"abc", 1, "unterminated string"},
        {"", 1, "unexpected end"},
        {"[-]", 1, "bad number"},
    };
    for (const Case& c : cases) {
        try {
            text::parseJson(c.document);
            ADD_FAILURE() << c.document << " was read";
        } catch (const text::JsonError& e) {
            EXPECT_EQ(e.line(), c.line) << c.document;
            EXPECT_EQ(e.why(), c.why) << c.document;
        }
    }
    EXPECT_THROW(text::parseJson(std::string(100, '[') + std::string(100, ']')), text::JsonError);
}

}  // namespace
