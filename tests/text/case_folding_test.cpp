// One letter, one fold: the window's filter, vrk lookup and the editions' index keys treat every
// code point alike.
#include <gtest/gtest.h>

#include <string>

#include "morph/Analyzer.h"
#include "platform/db/LikePattern.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "tools/vrk/PublishText.h"

namespace {

std::u16string unitsOf(char32_t c) {
    if (c < 0x10000) return std::u16string(1, char16_t(c));
    return {char16_t(0xD800 + ((c - 0x10000) >> 10)), char16_t(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

// What vrk lookup reads a character as, where its spelling rules rather than the case fold
// decide: stress marks dropped, the Latin letters keyboards offer for ӧ and ӥ, hyphens.
const char* spelling(char32_t c) {
    switch (c) {
        case 0x0300:
        case 0x0301:
            return "";
        case U'Ö':
        case U'ö':
            return "ӧ";
        case U'Ï':
        case U'ï':
            return "ӥ";
        case 0x2010:
        case 0x2011:
            return "-";
        default:
            return nullptr;
    }
}

TEST(CaseFolding, FilterLookupAndEditionsFoldEveryCodePointAlike) {
    size_t folded = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::u16string u = unitsOf(c);
        // The editions' key (the dictd index) and vrk lookup's.
        const std::string edition = vrk::publishing::lowerUtf8(u);
        const std::string lookup = morph::normalizedSpelling(text::toUtf8(u));
        const char* spelt = spelling(c);
        EXPECT_EQ(lookup, spelt ? std::string(spelt) : edition) << std::hex << uint32_t(c);
        // The filter matches the character and what the others fold it to, and no neighbour
        // that folds otherwise.
        const std::u16string f = *text::toUtf16(edition);
        const db::LikePattern equal = db::LikePattern::equalTo(u, false);
        EXPECT_TRUE(equal.matches(f)) << std::hex << uint32_t(c);
        EXPECT_TRUE(db::LikePattern::equalTo(f, false).matches(u)) << std::hex << uint32_t(c);
        if (c >= 0x10000) continue;  // no path folds past the BMP; U+10000 up by the pair
        for (int step : {-80, -32, -1, 1, 32, 80}) {
            const char32_t n = c + step;
            if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) continue;
            const std::u16string other = unitsOf(n);
            EXPECT_EQ(equal.matches(other), vrk::publishing::lowerUtf8(other) == edition)
                << std::hex << uint32_t(c) << " " << uint32_t(n);
        }
        folded += f != u;
    }
    EXPECT_EQ(folded, 292u);  // the capitals of Latin, Greek and Cyrillic
}

// Where the three tables of before disagreed, the one table's answer.
TEST(CaseFolding, LettersTheOldTablesTreatedApart) {
    struct Case {
        char16_t capital, small;
    };
    const Case cases[] = {
        {u'Ÿ', u'ÿ'},                              // not Ź: Access gives Ÿ ÿ one key, Ź another
        {u'Ā', u'ā'}, {u'Ł', u'ł'}, {u'Ž', u'ž'},  // Latin Extended-A
        {u'Α', u'α'}, {u'Ϋ', u'ϋ'},                // Greek
        {u'Ӏ', u'ӏ'}, {u'Ԁ', u'ԁ'}, {u'Ԯ', u'ԯ'},  // Cyrillic: palochka, the supplement
        {u'Ӝ', u'ӝ'}, {u'Ё', u'ё'}, {u'Я', u'я'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::foldCase(c.capital), c.small) << text::toUtf8(std::u16string(1, c.capital));
        EXPECT_EQ(text::foldCase(c.small), c.small);
    }
    EXPECT_EQ(text::foldCase(u'ı'), u'ı');  // dotless i, and İ, fold to nothing simple
    EXPECT_EQ(text::foldCase(u'İ'), u'İ');
    EXPECT_TRUE(text::equalsIgnoreCase(u"СЛОВАРЬ", u"словарь"));
    EXPECT_FALSE(text::equalsIgnoreCase(u"Ÿ", u"Ź"));
}

}  // namespace
