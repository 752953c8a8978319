// The Python regular expressions of the grammar: the constructs its conditions, templates and
// rules use, with the results Python's re.search gives.

#include <gtest/gtest.h>

#include "morph/MorphError.h"
#include "morph/Regex.h"
#include "text/Utf8.h"

namespace {

struct Case {
    const char* pattern;
    const char* text;
    bool found;
};

const Case kCases[] = {
    // Conditions on what precedes a flexion: the last letter before the stem marks.
    {"^.*[бвгжӟӝйкмпрфхцчӵшщаеёиӥоӧуыэюя][<>.]*$", "гурт.", false},
    {"^.*[бвгжӟӝйкмпрфхцчӵшщаеёиӥоӧуыэюя][<>.]*$", "корка.", true},
    {"^.*[^<>.ыя][<>.]*$", ".ос|ы<.>", false},
    {"^.*[^<>.ыя][<>.]*$", ".ос<.>", true},
    {"^(пот|пыр|лыкт)[.<>]*$", "пыр.", true},
    {"^(пот|пыр|лыкт)[.<>]*$", "пырт.", false},
    // Lookahead: no rel_n anywhere; lookbehind: NUM only at the end.
    {"^(.(?!rel_n))*$", "N,anim", true},
    {"^(.(?!rel_n))*$", "N,rel_n", false},
    {"^((?<!NUM).)*$", "NUM,ord", false},
    {"^((?<!NUM).)*$", "ADJ,NUM", true},
    {"^.*(?<!отказачкын)ы$", "лыдӟыны", true},
    {"^.*(?<!отказачкын)ы$", "отказачкыны", false},
    // Lexical rules search their gloss anywhere in the analysis.
    {"STEM-ITER(.(?!VN))*$", "STEM-ITER-PST-3SG", true},
    {"STEM-ITER(.(?!VN))*$", "STEM-ITER-VN-PL", false},
    {"STEM-CAUS(.(^PASS))*", "STEM-CAUS-PST", true},
    {"V,.*", "N,V,x", true},
    // A template anchored at both ends, with an alternation inside: the anchors bind only the
    // alternatives they touch.
    {"^тыр[ом].*|тыре$", "атыре", true},
    {"^тыр[ом].*|тыре$", "атыро", false},
    {"^ку(л.*)?$", "кулэ", true},
    {"^ку(л.*)?$", "куно", false},
    // Quantifiers, lazy ones, counted ones, classes and escapes.
    {"^а{2,3}$", "ааа", true},
    {"^а{2,3}$", "аааа", false},
    {"^(.*?),nom$", "N,sg,nom", true},
    {"^.*([^gl]|[^s]g|[^1-3]sg|[^p]l|[^1-3]pl),nom$", "PRO,1sg,nom", false},
    {"^.*([^gl]|[^s]g|[^1-3]sg|[^p]l|[^1-3]pl),nom$", "N,sg,nom", true},
    {"\\w+-\\d", "ар-5", true},
    {"\\bин\\b", "кин", false},
    {"a\\.b", "axb", false},
    {"", "anything", true},
};

TEST(Regex, MatchesAsPythonDoes) {
    for (const Case& c : kCases) {
        morph::Regex re = morph::Regex::fromUtf8(c.pattern);
        EXPECT_EQ(re.search(text::decode(c.text)), c.found) << c.pattern << " on " << c.text;
    }
}

TEST(Regex, RefusesWhatItDoesNotSupport) {
    for (const char* p : {"(a)\\1", "(?<=a+)b", "[a-", "(ab", "ab)", "*a", "a**", "(?#x)"})
        EXPECT_THROW(morph::Regex::fromUtf8(p), morph::Error) << p;
}

TEST(Regex, PathologicalPatternStops) {
    // Nested repeats over a long text that does not match: the search gives up instead of
    // running for ever.
    morph::Regex re = morph::Regex::fromUtf8("^(a*)*b$");
    EXPECT_FALSE(re.search(std::u32string(60, U'a')));
}

}  // namespace
