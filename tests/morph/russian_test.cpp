// Readings in Russian grammatical terms.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "MorphTestSupport.h"
#include "morph/Abbreviations.h"
#include "morph/Russian.h"
#include "morph/format/CompiledFile.h"

namespace {

morph::Reading reading(std::vector<std::string> tags, size_t formTagsAt) {
    morph::Reading r;
    r.pos = tags.at(0);
    r.tags = std::move(tags);
    r.formTagsAt = formTagsAt;
    return r;
}

TEST(Russian, DescribesFormsInAFixedOrder) {
    struct Case {
        std::vector<std::string> tags;
        size_t formTagsAt;
        const char* expected;
    } cases[] = {
        {{"N", "pl", "loc", "3pl"}, 1, "сущ., мн. ч., местный падеж, притяж. 3 л. мн. ч."},
        {{"N", "anim", "hum", "sg", "1sg", "gen"},
         3,
         "сущ., ед. ч., родительный падеж, притяж. 1 л. ед. ч."},
        {{"V", "I", "tr", "3", "sg", "pst"}, 3, "гл., прош. вр., 3 л. ед. ч."},
        {{"V", "I", "tr", "3", "pl", "prs", "neg"}, 3, "гл., наст. вр., отриц., 3 л. мн. ч."},
        {{"V", "I", "tr", "pass", "ptcp", "act", "pl", "dat"},
         3,
         "гл., возвр.-страд., причастие, действ., мн. ч., дательный падеж"},
        {{"V", "I", "tr", "ptcp", "prs", "pass"}, 3, "гл., причастие, страд., наст. вр."},
        {{"V", "I", "tr", "cvb", "gen"}, 3, "гл., деепричастие"},
        {{"V", "II", "evid", "1", "sg"}, 2, "гл., заглазное прош. вр., 1 л. ед. ч."},
        {{"ADJ", "comp"}, 1, "прил., сравн. ст."},
        {{"N", "rus", "case_comp", "pl_comp", "pl", "acc"}, 2, "сущ., мн. ч., винительный падеж"},
        // A pronoun's own case and number are its form's; its person is no possessor.
        {{"PRO", "1sg", "nom"}, 3, "мест., именительный падеж, 1 л. ед. ч."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(morph::describe(reading(c.tags, c.formTagsAt)), c.expected);
}

// vrk lookup finds a lemma's entry by the part of speech its article names: the converter that
// writes the articles (tools/lexicon/lexicon_tsv.py) and the analyser must abbreviate alike.
TEST(Russian, PartsOfSpeechAsTheDictionaryAbbreviatesThem) {
    std::ifstream converter(std::filesystem::path(TOLVARIN_SOURCE_DIR) /
                            "tools/lexicon/lexicon_tsv.py");
    ASSERT_TRUE(converter) << "the lexicon converter is missing";
    const std::regex entry(R"re(^\s*"([A-Z]+)": "([^"]+)",$)re");
    bool inTable = false;
    size_t seen = 0;
    for (std::string line; std::getline(converter, line);) {
        if (line.starts_with("PARTS_OF_SPEECH = {")) {
            inTable = true;
        } else if (inTable && line == "}") {
            break;
        } else if (std::smatch m; inTable && std::regex_match(line, m, entry)) {
            EXPECT_EQ(morph::partOfSpeechName(m[1].str()), m[2].str()) << m[1];
            ++seen;
        }
    }
    EXPECT_GE(seen, 16u) << "the converter's table of parts of speech was not found";
}

TEST(Russian, EveryTagOfTheGrammarHasARussianTerm) {
    auto file = morph::format::CompiledFile::open(morphtest::compiledFile());
    for (size_t i = 1; i < file->tags.size(); ++i) {
        std::string tag(file->string(file->tags[i]));
        std::string_view name = morph::tagName(tag);
        EXPECT_FALSE(name.empty()) << tag;
        for (char c : name)
            EXPECT_FALSE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << tag << ": " << name;
    }
}

TEST(Russian, SummaryNamesTheDerivedLexeme) {
    morph::Reading r = reading({"V", "II", "intr", "vn", "sg", "nom"}, 3);
    r.lemma = "абдраны";
    r.derivedLemma = "абдран";
    EXPECT_EQ(morph::summary(r),
              "абдран ← абдраны (гл., отглаг. сущ., ед. ч., именительный падеж)");
}

// The dictionary's articles name a form by these: each case its own term, none of them a label
// an article has for something else (перех. is the transitive verb's), and every one the short
// form of the term a reading gives.
TEST(Russian, AbbreviationsTellTheCasesApart) {
    std::set<std::string> seen;
    for (const char* tag : {"nom", "gen", "acc", "abl", "dat", "ins", "car", "adv", "loc", "ill",
                            "el", "egr", "prol", "term", "app"}) {
        const std::string a(morph::abbreviation(tag));
        EXPECT_TRUE(a.ends_with(" п.")) << tag << ": " << a;
        EXPECT_TRUE(seen.insert(a).second) << tag << ": " << a << " twice";
        const std::string stem = a.substr(0, a.find('.'));
        EXPECT_TRUE(std::string(morph::tagName(tag)).starts_with(stem)) << tag << ": " << a;
        EXPECT_NE(a.substr(0, a.find(' ')), "перех.") << tag;
    }
    EXPECT_EQ(morph::abbreviation("with_dat"), "упр. дат. п.");
    EXPECT_EQ(morph::abbreviation("3sg"), "3 л. ед. ч.");
    EXPECT_EQ(morph::abbreviation("pass"), morph::tagName("pass"));
    EXPECT_EQ(morph::abbreviation("anim"), "");
}

}  // namespace
