// The uniparser grammar format on small grammars written here, one behaviour each: paradigm
// links, flexions without letters, variants, stem numbers, conditions, the recursion limit,
// lexical rules, rejected analyses, capitals, hyphens, stems with an inner slot, spelling modes.

#include <gtest/gtest.h>

#include <algorithm>

#include "MorphTestSupport.h"
#include "morph/MorphError.h"

using morph::Spelling;
using morphtest::Fixture;
using morphtest::readings;
using Readings = std::vector<std::string>;

namespace {

const char* kLexemeKar = R"(-lexeme
 lex: кар
 stem: кар.
 gramm: N
 paradigm: Noun
)";

// A noun's number links to its cases and possessors; the genitive must be followed by a
// particle, which has no empty flexion.
Fixture links() {
    return Fixture({{"paradigms.txt", R"(-paradigm: Noun
 -flex: .<.>
  gramm: sg
  paradigm: Case
  paradigm: Poss
 -flex: .ос<.>//.ёс<.>
  gramm: pl
  gloss: PL
  paradigm: Case

-paradigm: Case
 -flex: .
  gramm: nom
 -flex: .ын
  gramm: loc
  gloss: LOC
 -flex: .лэн<.>
  gramm: gen
  gloss: GEN
  paradigm: Particle

-paradigm: Poss
 -flex: .ез<.>
  gramm: 3sg
  gloss: P.3SG
  paradigm: Case

-paradigm: Particle
 -flex: .ик
  gramm: emph
  gloss: EMPH
)"},
                    {"udm_lexemes_N.txt", kLexemeKar}});
}

TEST(GrammarFormat, LinksJoinFlexionsInOrder) {
    Fixture f = links();
    EXPECT_EQ(readings(f.analyzer, "кар"), Readings{"кар N,sg,nom"});
    EXPECT_EQ(readings(f.analyzer, "карын"), Readings{"кар N,sg,loc"});
    EXPECT_EQ(readings(f.analyzer, "карез"), Readings{"кар N,sg,3sg,nom"});
    EXPECT_EQ(readings(f.analyzer, "карезын"), Readings{"кар N,sg,3sg,loc"});
    EXPECT_EQ(readings(f.analyzer, "карезлэник"), Readings{"кар N,sg,3sg,gen,emph"});
    // The plural links to the cases only.
    EXPECT_EQ(readings(f.analyzer, "каросын"), Readings{"кар N,pl,loc"});
    EXPECT_EQ(readings(f.analyzer, "каросез"), Readings{});
}

TEST(GrammarFormat, VariantsOfAFlexionAreAlternatives) {
    Fixture f = links();
    EXPECT_EQ(readings(f.analyzer, "карос"), Readings{"кар N,pl,nom"});
    EXPECT_EQ(readings(f.analyzer, "карёс"), Readings{"кар N,pl,nom"});
}

TEST(GrammarFormat, FlexionEndingInSlotNeedsAFollower) {
    Fixture f = links();
    EXPECT_EQ(readings(f.analyzer, "карлэн"), Readings{});
    EXPECT_EQ(readings(f.analyzer, "карлэник"), Readings{"кар N,sg,gen,emph"});
}

TEST(GrammarFormat, GlossAndSegmentsFollowTheFlexions) {
    Fixture f = links();
    morph::Analysis a = f.analyzer.analyze("каросын");
    ASSERT_EQ(a.readings.size(), 1u);
    EXPECT_EQ(a.readings[0].gloss, "STEM-PL-LOC");
    EXPECT_EQ(a.readings[0].segmented, "кар-ос-ын");
}

TEST(GrammarFormat, StemNumbersChooseTheStem) {
    Fixture f({{"paradigms.txt", R"(-paradigm: Verb
 -flex: <0>.ыны
  gramm: inf
 -flex: <1>.е
  gramm: prs
 -flex: .из
  gramm: pst
)"},
               {"udm_lexemes_V.txt", R"(-lexeme
 lex: бырйыны
 stem: бырй.|быръ.
 gramm: V
 paradigm: Verb

-lexeme
 lex: ваны
 stem: ва.
 gramm: V
 paradigm: Verb
)"}});
    EXPECT_EQ(readings(f.analyzer, "бырйыны"), Readings{"бырйыны V,inf"});
    EXPECT_EQ(readings(f.analyzer, "быръе"), Readings{"бырйыны V,prs"});
    EXPECT_EQ(readings(f.analyzer, "бырйе"), Readings{});
    EXPECT_EQ(readings(f.analyzer, "быръыны"), Readings{});
    // A flexion that names no stem takes any.
    EXPECT_EQ(readings(f.analyzer, "бырйиз"), Readings{"бырйыны V,pst"});
    EXPECT_EQ(readings(f.analyzer, "быръиз"), Readings{"бырйыны V,pst"});
    // With one stem the numbers do not matter.
    EXPECT_EQ(readings(f.analyzer, "вае"), Readings{"ваны V,prs"});
    EXPECT_EQ(readings(f.analyzer, "ваыны"), Readings{"ваны V,inf"});
}

// Conditions on the stem (through an empty flexion), on the preceding flexion, on the lexeme's
// tags and lemma, and on the preceding flexions' tags.
Fixture conditions() {
    return Fixture({{"paradigms.txt", R"(-paradigm: Noun
 -flex: .<.>
  gramm: sg
  paradigm: Case
 -flex: .ос<.>
  gramm: pl
  paradigm: Case

-paradigm: Case
 -flex: .
  gramm: nom
 -flex: .ез
  gramm: acc
  regex-prev: ^.*[аеёиоуыэюя][<>.]*$
 -flex: .эз
  gramm: acc
  regex-prev: ^.*[^аеёиоуыэюя<>.][<>.]*$
 -flex: .ты
  gramm: acc
  regex-prev-gramm: ^.*pl.*$
 -flex: .сын
  gramm: period
  regex-gramm: ,time_meas
 -flex: .н
  gramm: dms
  regex-lex: ^В
)"},
                    {"udm_lexemes_N.txt", R"(-lexeme
 lex: кар
 stem: кар.
 gramm: N
 paradigm: Noun

-lexeme
 lex: ана
 stem: ана.
 gramm: N
 paradigm: Noun

-lexeme
 lex: ар
 stem: ар.
 gramm: N,time_meas
 paradigm: Noun

-lexeme
 lex: Вася
 stem: вася.
 gramm: N,PN,persn
 paradigm: Noun
)"}});
}

TEST(GrammarFormat, ConditionOnTheStemThroughAnEmptyFlexion) {
    Fixture f = conditions();
    EXPECT_EQ(readings(f.analyzer, "анаез"), Readings{"ана N,sg,acc"});
    EXPECT_EQ(readings(f.analyzer, "анаэз"), Readings{});
    EXPECT_EQ(readings(f.analyzer, "карэз"), Readings{"кар N,sg,acc"});
    EXPECT_EQ(readings(f.analyzer, "карез"), Readings{});
}

TEST(GrammarFormat, ConditionOnThePrecedingFlexion) {
    Fixture f = conditions();
    // After -ос, which ends in a consonant, whatever the stem ends in.
    EXPECT_EQ(readings(f.analyzer, "анаосэз"), Readings{"ана N,pl,acc"});
    EXPECT_EQ(readings(f.analyzer, "анаосез"), Readings{});
}

TEST(GrammarFormat, ConditionOnThePrecedingTags) {
    Fixture f = conditions();
    EXPECT_EQ(readings(f.analyzer, "каросты"), Readings{"кар N,pl,acc"});
    EXPECT_EQ(readings(f.analyzer, "карты"), Readings{});
}

TEST(GrammarFormat, ConditionsOnTheLexemesTagsAndLemma) {
    Fixture f = conditions();
    EXPECT_EQ(readings(f.analyzer, "арсын"), Readings{"ар N,time_meas,sg,period"});
    EXPECT_EQ(readings(f.analyzer, "карсын"), Readings{});
    EXPECT_EQ(readings(f.analyzer, "васян"), Readings{"Вася N,PN,persn,sg,dms"});
    EXPECT_EQ(readings(f.analyzer, "анан"), Readings{});
}

TEST(GrammarFormat, AFlexionRepeatsAtMostTwice) {
    Fixture f({{"paradigms.txt", R"(-paradigm: Loop
 -flex: .ка<.>
  gramm: rep
  paradigm: Loop
 -flex: .
  gramm: end
)"},
               {"udm_lexemes_N.txt", R"(-lexeme
 lex: ук
 stem: ук.
 gramm: N
 paradigm: Loop
)"}});
    EXPECT_EQ(readings(f.analyzer, "ук"), Readings{"ук N,end"});
    EXPECT_EQ(readings(f.analyzer, "укка"), Readings{"ук N,rep,end"});
    EXPECT_EQ(readings(f.analyzer, "уккака"), Readings{"ук N,rep,end"});
    EXPECT_EQ(readings(f.analyzer, "уккакака"), Readings{});
}

// A verb with a verbal noun; a lexical rule gives the verbal noun a lexeme of its own.
Fixture rules(const std::string& badAnalyses) {
    return Fixture({{"paradigms.txt", R"(-paradigm: Verb
 -flex: .ыны
  gramm: inf
  gloss: INF
 -flex: .он<.>
  gramm: vn
  gloss: VN
  paradigm: Case
 -flex: .
  gramm: imp

-paradigm: Case
 -flex: .
  gramm: nom
 -flex: .эз
  gramm: acc
  gloss: ACC

-paradigm: Noun
 -flex: .
  gramm: nom
)"},
                    {"udm_lexemes_V.txt", R"(-lexeme
 lex: лыдӟыны
 stem: лыдӟ.
 gramm: V,tr
 paradigm: Verb

-lexeme
 lex: толыны
 stem: тол.
 gramm: V
 paradigm: Verb
)"},
                    {"udm_lexemes_N.txt", R"(-lexeme
 lex: тол
 stem: тол.
 gramm: N
 paradigm: Noun
)"},
                    {"udm_lexrules_N.txt", R"(-lex_rule
 -search
  lex: лыдӟыны
  gramm: V,.*
  gloss: STEM-VN.*
 -add
  lex2: лыдӟон
  trans_ru2: чтение
)"},
                    {"udm_lexrules_V.txt", R"(-lex_rule
 -search
  stem: лыдӟ.
  gramm: V,.*
  gloss: STEM-ITER.*
 -add
  trans_ru2: почитывать
)"},
                    {"bad_analyses.txt", badAnalyses}});
}

TEST(GrammarFormat, LexicalRuleGivesADerivedLexeme) {
    Fixture f = rules("[]");
    morph::Analysis a = f.analyzer.analyze("лыдӟонэз");
    ASSERT_EQ(a.readings.size(), 1u);
    EXPECT_EQ(a.readings[0].lemma, "лыдӟыны");
    EXPECT_EQ(a.readings[0].derivedLemma, "лыдӟон");
    EXPECT_EQ(a.readings[0].derivedPos, "N");
    EXPECT_EQ(a.readings[0].derivedTranslation, "чтение");
    // Neither rule fits the infinitive.
    EXPECT_EQ(readings(f.analyzer, "лыдӟыны"), Readings{"лыдӟыны V,tr,inf"});
    // Generated forms name the derived lexeme too.
    std::vector<std::string> forms;
    f.analyzer.forms(a.readings[0].lexeme, [&](const morph::GeneratedForm& g) {
        forms.push_back(g.form + (g.derivedLemma.empty() ? "" : " +" + g.derivedLemma));
        return true;
    });
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(forms,
              (std::vector<std::string>{"лыдӟ", "лыдӟон +лыдӟон", "лыдӟонэз +лыдӟон", "лыдӟыны"}));
}

TEST(GrammarFormat, RejectedAnalysesAreLeftOut) {
    Fixture f = rules(R"([
  {"wf": "лыдӟонэз", "gramm": ".*acc.*"},
  {"wf": "тол", "gramm": "N"},
  {"remove": {"lemma": "толыны"}, "if_exists": {"lemma": "тол"}}
])");
    EXPECT_EQ(readings(f.analyzer, "лыдӟонэз"), Readings{});
    EXPECT_EQ(readings(f.analyzer, "лыдӟон"), Readings{"лыдӟыны V,tr,vn,nom +лыдӟон"});
    // A template matches a whole value: "N" is not "N,nom".
    // The verb's reading goes only where the noun's is there too.
    EXPECT_EQ(readings(f.analyzer, "тол"), Readings{"тол N,nom"});
    EXPECT_EQ(readings(f.analyzer, "толыны"), Readings{"толыны V,inf"});
}

// Proper names, a hyphenated lexeme, a stem with an inner slot, letters with diacritics.
Fixture words() {
    return Fixture({{"paradigms.txt", R"(-paradigm: Noun
 -flex: .
  gramm: nom
 -flex: .ын
  gramm: loc
 -flex: .ез
  gramm: acc
 -flex: .гес
  gramm: comp
)"},
                    {"udm_lexemes_N.txt", R"(-lexeme
 lex: Ижкар
 stem: ижкар.
 gramm: N,PN,topn
 paradigm: Noun

-lexeme
 lex: кар
 stem: кар.
 gramm: N
 paradigm: Noun

-lexeme
 lex: тодон-валан
 stem: тодон-валан.
 gramm: N
 paradigm: Noun

-lexeme
 lex: маке
 stem: ма.ке
 gramm: PRO
 paradigm: Noun

-lexeme
 lex: ӟеч
 stem: ӟеч.
 gramm: ADJ
 paradigm: Noun
)"}});
}

TEST(GrammarFormat, CapitalsReadAsLowerCaseAndNamesKeepTheirs) {
    Fixture f = words();
    EXPECT_EQ(readings(f.analyzer, "ИЖКАРЫН"), Readings{"Ижкар N,PN,topn,loc"});
    EXPECT_EQ(readings(f.analyzer, "Карын"), Readings{"кар N,loc"});
    morph::Analysis a = f.analyzer.analyze("Ижкар");
    ASSERT_EQ(a.readings.size(), 1u);
    EXPECT_TRUE(a.readings[0].properName);
}

TEST(GrammarFormat, HyphensJoinWhatTheLexiconJoins) {
    Fixture f = words();
    EXPECT_EQ(readings(f.analyzer, "тодон-валанын"), Readings{"тодон-валан N,loc"});
    morph::Analysis a = f.analyzer.analyze("кар-ижкар");
    ASSERT_EQ(a.parts.size(), 2u);
    EXPECT_EQ(a.parts[1].readings.at(0).lemma, "Ижкар");
    EXPECT_TRUE(a.found());
}

TEST(GrammarFormat, FlexionGoesIntoAStemsInnerSlot) {
    Fixture f = words();
    EXPECT_EQ(readings(f.analyzer, "маке"), Readings{"маке PRO,nom"});
    EXPECT_EQ(readings(f.analyzer, "маезке"), Readings{"маке PRO,acc"});
    EXPECT_EQ(readings(f.analyzer, "макеез"), Readings{});
}

TEST(GrammarFormat, MissingDiacriticsNeedTheirMode) {
    Fixture f = words();
    EXPECT_EQ(readings(f.analyzer, "зечгес"), Readings{});
    EXPECT_EQ(readings(f.analyzer, "зечгес", Spelling::NoDiacritics), Readings{"ӟеч ADJ,comp"});
    EXPECT_EQ(readings(f.analyzer, "ӟечгес", Spelling::NoDiacritics), Readings{"ӟеч ADJ,comp"});
    // A diaeresis typed as a combining mark is the letter.
    EXPECT_EQ(readings(f.analyzer, "з\u0308ечгес"), Readings{"ӟеч ADJ,comp"});
}

TEST(GrammarFormat, SameGrammarCompilesToTheSameBytes) {
    EXPECT_EQ(*words().bytes, *words().bytes);
    EXPECT_EQ(*links().bytes, *links().bytes);
}

TEST(GrammarFormat, UnsupportedFlexionNamesItsLine) {
    try {
        Fixture f({{"paradigms.txt", "-paradigm: P\n -flex: .а<.>б\n"},
                   {"udm_lexemes_N.txt", kLexemeKar}});
        FAIL() << "compiled";
    } catch (const morph::Error& e) {
        EXPECT_NE(std::string(e.what()).find("paradigms.txt:2"), std::string::npos) << e.what();
    }
}

TEST(GrammarFormat, FaultsThatUpstreamSkipsAreWarnings) {
    Fixture f({{"paradigms.txt", R"(-paradigm: Noun
 -flex: .
  gramm: nom
  paradigm: Nowhere
)"},
               {"udm_lexemes_N.txt", R"(-lexeme
 lex: кар
 stem: кар.
 gramm: N
 paradigm: Noun
   deeper: than allowed
-lexeme
 lex: гурт
 stem: гурт.
 gramm: N
 paradigm: Noun
)"}});
    auto mentions = [&](const std::string& what) {
        for (const std::string& w : f.warnings)
            if (w.find(what) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(mentions("Nowhere")) << testing::PrintToString(f.warnings);
    EXPECT_TRUE(mentions("udm_lexemes_N.txt:6")) << testing::PrintToString(f.warnings);
    // The deeper line and the item after it are left out, as upstream does; the rest reads.
    EXPECT_EQ(readings(f.analyzer, "кар"), Readings{"кар N,nom"});
}

}  // namespace
