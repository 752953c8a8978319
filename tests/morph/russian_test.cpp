// Readings in Russian grammatical terms.

#include <gtest/gtest.h>

#include "MorphTestSupport.h"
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

TEST(Russian, PartsOfSpeechAsTheDictionaryAbbreviatesThem) {
    const std::pair<const char*, const char*> expected[] = {
        {"N", "сущ."},
        {"V", "гл."},
        {"ADJ", "прил."},
        {"ADV", "нареч."},
        {"IMIT", "подраж."},
        {"PRO", "мест."},
        {"ADVPRO", "мест. нареч."},
        {"ADJPRO", "мест. прил."},
        {"PART", "част."},
        {"INTRJ", "межд."},
        {"POST", "послел."},
        {"NUM", "числ."},
        {"CNJ", "союз"},
        {"PREDIC", "предик."},
        {"PARENTH", "вводн. сл."},
        {"PREP", "предл."},
    };
    for (const auto& [pos, name] : expected)
        EXPECT_EQ(morph::partOfSpeechName(pos), name) << pos;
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

}  // namespace
