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

// Text and pattern as long and as deep as a damaged file can make them: the machine keeps its
// own stack, so a long text runs in the budget given and a deep pattern is refused, neither of
// them deepens the call stack (both crashed a Release build before).
TEST(Regex, LongTextsAndDeepPatternsDoNotDeepenTheStack) {
    const std::u32string text(300000, U'a');
    morph::Budget budget(100'000'000);
    EXPECT_TRUE(morph::Regex::fromUtf8("^(.(?!rel_n))*$").search(text, budget));
    EXPECT_TRUE(morph::Regex::fromUtf8("^(?:a|b)*?$").search(text, budget));
    EXPECT_FALSE(morph::Regex::fromUtf8("^((?<!NUM).)*b$").search(text, budget));

    for (const std::string& deep :
         {std::string(100000, '('), std::string(5000, '(') + "a" + std::string(5000, ')'),
          "(?=" + std::string(3000, '(') + std::string(3000, ')') + ")"}) {
        try {
            morph::Regex::fromUtf8(deep);
            ADD_FAILURE() << deep.size() << " characters of nested groups were taken";
        } catch (const morph::Error& e) {
            EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos) << e.what();
        }
    }
    // As deep as allowed works.
    std::string nested = std::string(morph::Regex::kMaxNesting, '(') + "a" +
                         std::string(morph::Regex::kMaxNesting, ')') + "$";
    EXPECT_TRUE(morph::Regex::fromUtf8(nested).search(U"ba"));
}

// A search that runs out of steps is an error, never a silent "no match".
TEST(Regex, ExhaustedBudgetIsAnError) {
    morph::Regex re = morph::Regex::fromUtf8("^(a|aa)*[cd]");
    std::u32string text(40, U'a');
    EXPECT_THROW(re.search(text), morph::BudgetExhausted);
    morph::Budget small(1000);
    EXPECT_THROW(re.search(text, small), morph::BudgetExhausted);
    // Spent across searches: one budget bounds all of them.
    morph::Budget shared(200);
    morph::Regex cheap = morph::Regex::fromUtf8("b");
    EXPECT_THROW(for (int i = 0; i < 100; ++i) cheap.search(U"aaaaaaaaaaaaaaaaaaaaaaaa", shared),
                 morph::BudgetExhausted);
}

// What a message shows of a pattern: no control characters, not the whole of a long one.
TEST(Regex, MessagesShowPatternsSafely) {
    try {
        morph::Regex(U"\x1b[31m" + std::u32string(500, U'x') + U"(");
        FAIL();
    } catch (const morph::Error& e) {
        std::string m = e.what();
        EXPECT_EQ(m.find('\x1b'), std::string::npos) << m;
        EXPECT_LT(m.size(), 200u) << m;
        EXPECT_NE(m.find("\\x1b"), std::string::npos) << m;
    }
}

}  // namespace
