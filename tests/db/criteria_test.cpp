// The program's two criteria: the typed text is matched literally, ignoring letter case.
#include <gtest/gtest.h>

#include "data/Criteria.h"
#include "tests/db/DbTestSupport.h"

using dbtest::FakeTable;
using dbtest::Rig;

namespace {

// Headwords with every character that means something in a criterion, next to decoys that
// a wildcard or a broken quote would also match.
std::shared_ptr<FakeTable> trickyEntries() {
    return FakeTable::dictionary({
        {u"o'clock", u"час o'clock"},
        {u"oxclock", u"часы"},
        {u"a\"b", u"кавычка \" внутри"},
        {u"5*3", u"звезда"},
        {u"5x3", u"икс"},
        {u"100%", u"процент 100%"},
        {u"1000", u"тысяча"},
        {u"a_b", u"черта a_b"},
        {u"axb", u"икс a b"},
        {u"what?", u"вопрос"},
        {u"whatx", u"не вопрос"},
        {u"#1", u"решётка"},
        {u"71", u"число"},
        {u"[x]", u"скобки [x]"},
        {u"x", u"просто x"},
        {u"ӝуч", u"Русский"},
        {u"ӜУЧКА", u"русская"},
        {u"ӟеч", u"хороший"},
        {u"Ӟечбур", u"здравствуй"},
        {u"ӥӧӵ", std::nullopt},
    });
}

std::vector<std::u16string> matches(Rig& rig, const std::u16string& criterion) {
    rig.table.setFiltered(false);
    rig.table.setFilter(criterion);
    rig.table.setFiltered(true);
    std::vector<std::u16string> out;
    for (rig.table.First(); !rig.table.Eof(); rig.table.Next())
        out.push_back(rig.udm());
    return out;
}

}  // namespace

TEST(Criteria, ExpressionsQuoteAndEscapeTheTypedText) {
    const std::u16string udm = dictionary::kUdmAsAsked, rus = dictionary::kRus;
    EXPECT_EQ(data::prefixCriterion(u"кы"), udm + u" LIKE 'кы*'");
    EXPECT_EQ(data::prefixCriterion(u"o'c"), udm + u" LIKE 'o''c*'");
    EXPECT_EQ(data::substringCriterion(u"5*[?]"), rus + u" LIKE '*5[*][[][?]]*'");
    EXPECT_EQ(data::substringCriterion(u""), rus + u" LIKE '**'");
    EXPECT_EQ(data::literalPattern(u"#%_\""), u"[#][%][_]\"");
}

TEST(Criteria, TypedTextMatchesLiterallyAndIgnoresLetterCase) {
    Rig rig(trickyEntries());
    rig.open();
    struct Case {
        bool prefix;
        std::u16string typed;
        std::vector<std::u16string> expected;  // headwords in the view
    };
    const std::u16string udm = dictionary::kUdmAsAsked, rus = dictionary::kRus;
    const std::vector<Case> cases = {
        {true, u"o'", {u"o'clock"}},
        {true, u"a\"", {u"a\"b"}},
        {true, u"5*", {u"5*3"}},
        {true, u"100%", {u"100%"}},
        {true, u"10", {u"100%", u"1000"}},
        {true, u"a_", {u"a_b"}},
        {true, u"what?", {u"what?"}},
        {true, u"#", {u"#1"}},
        {true, u"[", {u"[x]"}},
        {true, u"[x", {u"[x]"}},
        {true, u"Ӝ", {u"ӝуч", u"ӜУЧКА"}},
        {true, u"ӝУЧк", {u"ӜУЧКА"}},
        {true, u"ӟЕЧ", {u"ӟеч", u"Ӟечбур"}},
        {true, u"ӤӦӴ", {u"ӥӧӵ"}},
        {true, u"' OR " + udm + u" LIKE '*", {}},
        {true, u"*", {}},
        {false, u"'", {u"o'clock"}},
        {false, u"\"", {u"a\"b"}},
        {false, u"100%", {u"100%"}},
        {false, u"a_b", {u"a_b"}},
        {false, u"[x]", {u"[x]"}},
        {false, u"русск", {u"ӝуч", u"ӜУЧКА"}},
        {false, u"ВОПРОС", {u"what?", u"whatx"}},
        {false, u"') OR (" + rus + u" LIKE '", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.prefix ? "prefix " : "substring ") + dbtest::utf8(c.typed));
        const std::u16string criterion =
            c.prefix ? data::prefixCriterion(c.typed) : data::substringCriterion(c.typed);
        EXPECT_EQ(matches(rig, criterion), c.expected);
    }
}

TEST(Criteria, EmptySubstringSkipsEntriesWithoutRus) {
    Rig rig(trickyEntries());
    rig.open();
    EXPECT_EQ(matches(rig, data::substringCriterion(u"")).size(), 19u);
}
