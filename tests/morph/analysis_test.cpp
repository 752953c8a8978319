// Real Udmurt forms and their lemmas, read with the grammar the build compiles. Each expected
// reading was checked against paradigms.txt: the flexion chain that spells the form and the tags
// it carries.

#include <gtest/gtest.h>

#include <algorithm>

#include "MorphTestSupport.h"
#include "morph/Russian.h"

using morph::Spelling;

namespace {

struct Form {
    const char* word;
    Spelling spelling;
    const char* lemma;
    const char* pos;
    std::vector<std::string> tags;  // the form's tags, in any order, among the reading's
};

void PrintTo(const Form& f, std::ostream* os) {
    *os << f.word << (f.spelling == Spelling::Strict ? "" : " (no diacritics)") << " → " << f.lemma;
}

bool hasReading(const morph::Analysis& a, const Form& f) {
    for (const morph::Reading& r : a.readings) {
        if (r.lemma != f.lemma || r.pos != f.pos) continue;
        auto form = r.formTags();
        bool all = std::all_of(f.tags.begin(), f.tags.end(), [&](const std::string& t) {
            return std::find(form.begin(), form.end(), t) != form.end();
        });
        if (all) return true;
    }
    return false;
}

std::string shown(const morph::Analysis& a) {
    std::string s;
    for (const morph::Reading& r : a.readings)
        s += "\n  " + r.lemma + " " + r.gramm();
    return s.empty() ? " (none)" : s;
}

const Spelling S = Spelling::Strict;
const Spelling N = Spelling::NoDiacritics;

const Form kForms[] = {
    // Noun cases, no possessor: гурт 'village' (Noun-num-consonant → Noun-case).
    {"гурт", S, "гурт", "N", {"sg", "nom"}},
    {"гуртлэн", S, "гурт", "N", {"gen"}},
    {"гуртэз", S, "гурт", "N", {"acc"}},
    {"гуртлэсь", S, "гурт", "N", {"abl"}},
    {"гуртлы", S, "гурт", "N", {"dat"}},
    {"гуртэн", S, "гурт", "N", {"ins"}},
    {"гурттэк", S, "гурт", "N", {"car"}},
    {"гуртъя", S, "гурт", "N", {"adv"}},
    {"гуртын", S, "гурт", "N", {"loc"}},
    {"гуртэ", S, "гурт", "N", {"ill"}},
    {"гуртысь", S, "гурт", "N", {"el"}},
    {"гуртысен", S, "гурт", "N", {"egr"}},
    {"гуртэтӥ", S, "гурт", "N", {"prol"}},
    {"гуртозь", S, "гурт", "N", {"term"}},
    {"гуртлань", S, "гурт", "N", {"app"}},
    // With possessors (Noun-case-poss-*).
    {"гуртэ", S, "гурт", "N", {"1sg", "nom"}},
    {"гуртэд", S, "гурт", "N", {"2sg"}},
    {"гуртэз", S, "гурт", "N", {"3sg", "nom"}},
    {"гуртмы", S, "гурт", "N", {"1pl"}},
    {"гуртды", S, "гурт", "N", {"2pl"}},
    {"гуртсы", S, "гурт", "N", {"3pl"}},
    {"гуртамы", S, "гурт", "N", {"loc", "1pl"}},
    {"корказы", S, "корка", "N", {"ill", "3pl"}},
    {"анаелэн", S, "анай", "N", {"1sg", "gen"}},
    {"ӧссэ", S, "ӧс", "N", {"acc", "3sg"}},
    // Plural, alone and with case and possessor.
    {"гуртъёс", S, "гурт", "N", {"pl", "nom"}},
    {"нылпиослы", S, "нылпи", "N", {"pl", "dat"}},
    {"гуртъёсазы", S, "гурт", "N", {"pl", "loc", "3pl"}},
    {"пиналъёслэн", S, "пинал", "N", {"pl", "gen"}},
    // Verbs, first conjugation (лыдӟыны 'read'): tenses and persons.
    {"лыдӟисько", S, "лыдӟыны", "V", {"prs", "1", "sg"}},
    {"лыдӟиськод", S, "лыдӟыны", "V", {"prs", "2", "sg"}},
    {"лыдӟе", S, "лыдӟыны", "V", {"prs", "3", "sg"}},
    {"лыдӟиськом", S, "лыдӟыны", "V", {"prs", "1", "pl"}},
    {"лыдӟо", S, "лыдӟыны", "V", {"prs", "3", "pl"}},
    {"лыдӟо", S, "лыдӟыны", "V", {"fut", "1", "sg"}},
    {"лыдӟозы", S, "лыдӟыны", "V", {"fut", "3", "pl"}},
    {"лыдӟи", S, "лыдӟыны", "V", {"pst", "1", "sg"}},
    {"лыдӟиз", S, "лыдӟыны", "V", {"pst", "3", "sg"}},
    {"лыдӟизы", S, "лыдӟыны", "V", {"pst", "3", "pl"}},
    {"лыдӟем", S, "лыдӟыны", "V", {"evid", "3", "sg"}},
    {"лыдӟы", S, "лыдӟыны", "V", {"imp", "sg"}},
    // Second conjugation (малпаны 'think').
    {"малпа", S, "малпаны", "V", {"prs", "3", "sg"}},
    {"малпаз", S, "малпаны", "V", {"pst", "3", "sg"}},
    {"малпало", S, "малпаны", "V", {"prs", "3", "pl"}},
    // Negation: the auxiliary and the verb's negative forms.
    {"уг", S, "уг", "V", {}},
    {"лыдӟы", S, "лыдӟыны", "V", {"prs", "neg", "3", "sg"}},
    {"лыдӟе", S, "лыдӟыны", "V", {"pst", "neg", "pl"}},
    {"малпа", S, "малпаны", "V", {"fut", "neg", "sg"}},
    // Derived verbs: passive -ськ-, iterative -л-.
    {"лыдӟиськиз", S, "лыдӟыны", "V", {"pass", "pst", "3", "sg"}},
    {"гожтылӥз", S, "гожтыны", "V", {"iter", "pst", "3", "sg"}},
    // Infinitive, participles, converbs.
    {"лыдӟыны", S, "лыдӟыны", "V", {"inf"}},
    {"лыдӟись", S, "лыдӟыны", "V", {"ptcp", "act"}},
    {"лыдӟем", S, "лыдӟыны", "V", {"ptcp", "pst"}},
    {"лыдӟымтэ", S, "лыдӟыны", "V", {"ptcp", "neg"}},
    {"лыдӟымон", S, "лыдӟыны", "V", {"ptcp", "prs", "pass"}},
    {"лыдӟоно", S, "лыдӟыны", "V", {"deb"}},
    {"дышетскисьёслы", S, "дышетыны", "V", {"pass", "ptcp", "act", "pl", "dat"}},
    {"лыдӟыса", S, "лыдӟыны", "V", {"cvb"}},
    {"лыдӟытэк", S, "лыдӟыны", "V", {"cvb", "neg"}},
    {"лыдӟыку", S, "лыдӟыны", "V", {"cvb", "simult"}},
    {"лыдӟытозь", S, "лыдӟыны", "V", {"cvb", "lim"}},
    // Stem alternations: a second stem (быръ-, синм-), a soft sign the flexion adds (пин.[ь]).
    {"быръе", S, "бырйыны", "V", {"prs", "3", "sg"}},
    {"бырйиз", S, "бырйыны", "V", {"pst", "3", "sg"}},
    {"синмын", S, "син", "N", {"loc"}},
    {"пинь", S, "пинь", "N", {"nom"}},
    {"пиньёсыз", S, "пинь", "N", {"pl", "acc"}},
    // Adjectives and the comparative.
    {"бадӟымгес", S, "бадӟым", "ADJ", {"comp"}},
    // Written without diacritics: и о ж з ч е for ӥ ӧ ӝ ӟ ӵ ё.
    {"зеч", N, "ӟеч", "ADJ", {}},
    {"лыдзиз", N, "лыдӟыны", "V", {"pst", "3", "sg"}},
    {"гуртъесазы", N, "гурт", "N", {"pl", "loc", "3pl"}},
    {"осэз", N, "ӧс", "N", {"acc"}},
    {"гожтылиз", N, "гожтыны", "V", {"iter", "pst"}},
    {"чуказе", N, "ӵуказе", "ADV", {}},
    {"жытазе", N, "ӝытазе", "ADV", {}},
    // With them, the same mode still reads the standard spelling.
    {"ӟеч", N, "ӟеч", "ADJ", {}},
    {"гуртъёсазы", N, "гурт", "N", {"pl", "loc", "3pl"}},
    // Capitals read as lower case; a proper name keeps its capital.
    {"Гуртъёсазы", S, "гурт", "N", {"pl", "loc", "3pl"}},
    {"ИЖЫН", S, "Иж", "N", {"loc"}},
    {"Ижкарысь", S, "Ижкар", "N", {"el"}},
};

class RealForms : public ::testing::TestWithParam<Form> {};

TEST_P(RealForms, ReadsAsItsLemma) {
    const Form& f = GetParam();
    morph::Analysis a = morphtest::udmurt().analyze(f.word, f.spelling);
    EXPECT_TRUE(hasReading(a, f)) << f.word << " should read as " << f.lemma << " " << f.pos
                                  << "; readings:" << shown(a);
}

INSTANTIATE_TEST_SUITE_P(Udmurt, RealForms, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return "form" + std::to_string(info.index); });

TEST(RealForms, DiacriticFreeSpellingsNeedTheirMode) {
    // The strict mode reads the standard spelling only, and says which spelling it read.
    for (const char* word : {"зеч", "лыдзиз", "гуртъесазы", "осэз"})
        EXPECT_TRUE(morphtest::udmurt().analyze(word, Spelling::Strict).readings.empty()) << word;
    morph::Analysis a = morphtest::udmurt().analyze("лыдзиз", Spelling::NoDiacritics);
    ASSERT_FALSE(a.readings.empty());
    EXPECT_EQ(a.readings[0].form, "лыдӟиз");
}

TEST(RealForms, SpellingsForMatchingHeadwords) {
    EXPECT_EQ(morph::normalizedSpelling("Ӟе\u0301ч-А"), "ӟеч-а");
    EXPECT_EQ(morph::normalizedSpelling("КöНЯ"), "кӧня");
    EXPECT_EQ(morph::withoutDiacritics("Ӟечбуресь, ӝыт, ӵукна, ӧвӧл, ӥд, ёл"),
              "Зечбуресь, жыт, чукна, овол, ид, ел");
}

TEST(RealForms, ReadingCarriesLemmaPosAndTagsInOrder) {
    morph::Analysis a = morphtest::udmurt().analyze("гуртъёсазы");
    ASSERT_FALSE(a.readings.empty());
    const morph::Reading& r = a.readings[0];
    EXPECT_EQ(r.lemma, "гурт");
    EXPECT_EQ(r.pos, "N");
    EXPECT_EQ(r.gramm(), "N,pl,loc,3pl");
    EXPECT_EQ(r.formTagsAt, 1u);
    EXPECT_EQ(r.gloss, "STEM-PL-LOC-P.3PL");
    EXPECT_EQ(r.segmented, "гурт-ъёс-а-зы");
    EXPECT_EQ(morph::summary(r), "гурт (сущ., мн. ч., местный падеж, притяж. 3 л. мн. ч.)");
}

TEST(RealForms, WordsOutsideTheGrammarHaveNoReading) {
    for (const char* word : {"", "   ", "1964", "lexicon", "гуртъёсазызызы", "ыыыы", "-", "гурт—"})
        EXPECT_FALSE(morphtest::udmurt().analyze(word, Spelling::NoDiacritics).found()) << word;
}

TEST(RealForms, PunctuationAroundAWordIsNotPartOfIt) {
    EXPECT_EQ(morphtest::readings(morphtest::udmurt(), "(гуртын),"),
              morphtest::readings(morphtest::udmurt(), "гуртын"));
}

TEST(RealForms, HyphenatedWordIsWholeWhenTheLexiconHasIt) {
    morph::Analysis a = morphtest::udmurt().analyze("Якшур-Бӧдьяын");
    EXPECT_TRUE(a.parts.empty());
    ASSERT_FALSE(a.readings.empty());
    EXPECT_EQ(a.readings[0].lemma, "Якшур-Бӧдья");
}

TEST(RealForms, HyphenatedWordOtherwiseReadsPartByPart) {
    // ӟеч-а 'well?': the adjective and the question particle, no lexeme as a whole.
    morph::Analysis a = morphtest::udmurt().analyze("ӟеч-а");
    EXPECT_TRUE(a.readings.empty());
    ASSERT_EQ(a.parts.size(), 2u);
    EXPECT_EQ(a.parts[0].text, "ӟеч");
    EXPECT_EQ(a.parts[1].text, "а");
    EXPECT_TRUE(a.found());
    EXPECT_FALSE(morphtest::udmurt().analyze("ӟеч-ыыыы").found());
}

TEST(RealForms, DerivedLexemeOfALexicalRule) {
    // udm_lexrules_N.txt: the verbal noun of абдраны is the lexeme абдран.
    morph::Analysis a = morphtest::udmurt().analyze("абдранэз");
    auto it = std::find_if(a.readings.begin(), a.readings.end(),
                           [](const morph::Reading& r) { return r.derivedLemma == "абдран"; });
    ASSERT_NE(it, a.readings.end()) << "readings:" << shown(a);
    EXPECT_EQ(it->lemma, "абдраны");
    EXPECT_EQ(it->derivedPos, "N");
    EXPECT_NE(it->derivedTranslation.find("удивление"), std::string::npos);
}

TEST(RealForms, Utf16InputReadsAsUtf8) {
    EXPECT_EQ(morphtest::readings(morphtest::udmurt(), "гуртъёсазы"), [] {
        std::vector<std::string> out;
        for (const morph::Reading& r :
             morphtest::udmurt().analyze(std::u16string_view(u"ГУРТЪЁСАЗЫ")).readings)
            out.push_back(r.lemma + " " + r.gramm());
        return out;
    }());
}

TEST(RealForms, GeneratedFormsReadBackAsTheirLexeme) {
    const morph::Analyzer& a = morphtest::udmurt();
    morph::Analysis gurt = a.analyze("гурт");
    auto lexeme = std::find_if(gurt.readings.begin(), gurt.readings.end(),
                               [](const morph::Reading& r) { return r.gramm() == "N,sg,nom"; });
    ASSERT_NE(lexeme, gurt.readings.end());
    size_t count = 0;
    bool sawLocative = false;
    a.forms(
        lexeme->lexeme,
        [&](const morph::GeneratedForm& g) {
            ++count;
            if (g.form == "гуртъёсазы") {
                sawLocative = true;
                EXPECT_EQ(g.tags[g.formTagsAt], "pl");
            }
            morph::Analysis back = a.analyze(g.form);
            bool same =
                std::any_of(back.readings.begin(), back.readings.end(),
                            [&](const morph::Reading& r) { return r.lexeme == lexeme->lexeme; });
            EXPECT_TRUE(same) << g.form;
            return true;
        },
        6);
    EXPECT_GT(count, 100u);
    EXPECT_TRUE(sawLocative);
}

// The generator of chosen categories gives what forms() gives for them, in the same order, for
// lexemes of several paradigms met one after another (its walks are kept per paradigm); a
// category no form has gives nothing.
TEST(RealForms, FormGeneratorGivesTheChosenCategoriesOfForms) {
    const morph::Analyzer& a = morphtest::udmurt();
    const std::vector<std::string> wanted = {"",         "pl,loc,3pl", "sg,ill",
                                             "3,sg,pst", "cvb,gen",    "no,such"};
    morph::FormGenerator generator(a, wanted, 8);
    auto spelt = [](const morph::GeneratedForm& g) {
        std::string s = g.form + " " + g.derivedLemma;
        for (const std::string& t : g.tags)
            s += "," + t;
        return s;
    };
    size_t seen = 0;
    for (const char* word : {"гурт", "мыныны", "гуртъёс", "ӟеч", "лыдӟыны", "корка", "вуыны"})
        for (const morph::Reading& r : a.analyze(word).readings) {
            SCOPED_TRACE(std::string(word) + " " + r.gramm());
            std::vector<std::string> want, got;
            a.forms(
                r.lexeme,
                [&](const morph::GeneratedForm& g) {
                    std::string tags;
                    for (size_t i = g.formTagsAt; i < g.tags.size(); ++i)
                        tags += (i > g.formTagsAt ? "," : "") + g.tags[i];
                    if (std::find(wanted.begin(), wanted.end(), tags) != wanted.end())
                        want.push_back(spelt(g));
                    return true;
                },
                8);
            generator.forms(r.lexeme, [&](const morph::GeneratedForm& g) {
                got.push_back(spelt(g));
                return true;
            });
            EXPECT_EQ(got, want);
            seen += got.size();
        }
    EXPECT_GT(seen, 20u);
}

}  // namespace
