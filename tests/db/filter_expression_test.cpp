// The criterion language over rows held in memory.
#include <gtest/gtest.h>

#include "jet/Error.h"
#include "platform/db/FilterExpression.h"
#include "platform/db/RowTable.h"
#include "tests/db/DbTestSupport.h"

namespace {

// Columns: n (Long), word (Text), note (Memo).
db::RowTable sampleRows() {
    db::RowTable rows({jet::ColumnType::Long, jet::ColumnType::Text, jet::ColumnType::Memo});
    const std::vector<std::pair<std::u16string, std::optional<std::u16string>>> data = {
        {u"кыл", u"язык"}, {u"КЫЛБУР", u"слово"}, {u"бур", std::nullopt}, {u"a1b", u"x"},
        {u"a22b", u"xy"},  {u"ab", u""},          {u"Ёлка", u"ель"},      {u"😀a", u"emoji"},
    };
    for (const auto& [word, note] : data) {
        std::vector<jet::Value> values{int32_t(rows.rowCount() + 1), word};
        values.push_back(note ? jet::Value(*note) : jet::Value(jet::Null{}));
        rows.append(jet::RowId{uint32_t(rows.rowCount() + 1), 0}, values);
    }
    return rows;
}

const std::vector<std::u16string> kColumns = {u"n", u"word", u"note"};

}  // namespace

TEST(FilterExpression, SelectsTheRowsThatMeetIt) {
    const db::RowTable rows = sampleRows();
    struct Case {
        std::u16string expression;
        std::vector<uint32_t> rows;
    };
    const std::vector<Case> cases = {
        {u"", {0, 1, 2, 3, 4, 5, 6, 7}},
        {u"word LIKE 'кыл*'", {0, 1}},
        {u"WORD like '*бур'", {1, 2}},
        {u"word LIKE '*ЫЛ*'", {0, 1}},
        {u"word LIKE 'кыл'", {0}},
        {u"word = 'КЫЛ'", {0}},
        {u"word <> 'кыл'", {1, 2, 3, 4, 5, 6, 7}},
        {u"word LIKE 'a?b'", {3}},
        {u"word LIKE 'a_b'", {3}},
        {u"word LIKE 'a#b'", {3}},
        {u"word LIKE 'a*b'", {3, 4, 5}},
        {u"word LIKE 'a%b'", {3, 4, 5}},
        {u"word LIKE 'a[0-9]*b'", {3, 4}},
        {u"word LIKE 'a[!0-9]'", {5}},
        {u"word LIKE '[а-я]*'", {0, 1, 2}},
        {u"word LIKE 'ёЛКА'", {6}},
        {u"word LIKE '?a'", {7}},  // a surrogate pair is one character
        {u"note LIKE '*'", {0, 1, 3, 4, 5, 6, 7}},
        {u"note = ''", {5}},
        {u"n = '3'", {2}},
        {u"n LIKE '1*'", {0}},
        {u"[note] LIKE 'x*' AND word LIKE 'a2*'", {4}},
        {u"word LIKE 'бур' OR note LIKE 'ель'", {2, 6}},
        {u"(word LIKE 'a*' OR word LIKE 'б*') AND note LIKE '*'", {3, 4, 5}},
        {u"word LIKE 'it''s'", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dbtest::utf8(c.expression));
        const db::FilterExpression expression(c.expression, kColumns);
        EXPECT_EQ(expression.select(rows), c.rows);
        for (uint32_t row : c.rows)
            EXPECT_TRUE(expression.matches(rows, row));
    }
}

TEST(FilterExpression, FindsTextAtEveryPlaceOfLongValues) {
    // Every length and place, so that every block boundary of the search is crossed.
    db::RowTable rows({jet::ColumnType::Memo});
    std::vector<uint32_t> expected;
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t at = 0; at + 3 <= length; ++at) {
            std::u16string text(length, u'д');  // the first letter everywhere, never the rest
            text.replace(at, 3, u"ДоМ");
            expected.push_back(uint32_t(rows.rowCount()));
            rows.append({1, 0}, {text});
        }
        std::u16string partial(length, u'x');
        if (length >= 2) partial.replace(length - 2, 2, u"до");  // cut off at the end
        rows.append({1, 0}, {partial});
    }
    const db::FilterExpression expression(u"t LIKE '*дом*'", {u"t"});
    EXPECT_EQ(expression.select(rows), expected);
    // Once a value has changed, the texts are no longer in row order: searched row by row.
    rows.set(0, 0, rows.value(0, 0));
    EXPECT_EQ(expression.select(rows), expected);
}

TEST(FilterExpression, RejectsWhatItCannotEvaluate) {
    struct Case {
        std::u16string expression;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {u"word LIKE", "ends too early"},
        {u"word LIKE 'abc", "closing apostrophe"},
        {u"other LIKE 'a*'", "'other'"},
        {u"word LIKE 'a' extra", "'extra'"},
        {u"word ~ 'a'", "'~'"},
        {u"word LIKE 'a[bc'", "'[' has no ']'"},
        {u"word LIKE 'a[]'", "empty brackets"},
        {u"(word LIKE 'a'", "ends too early"},
        {u"word LIKE 'a' AND", "ends too early"},
        {u"'a' LIKE word", "'a'"},
        {u"[word LIKE 'a'", "closing ']'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dbtest::utf8(c.expression));
        try {
            db::FilterExpression(c.expression, kColumns);
            ADD_FAILURE() << "accepted";
        } catch (const jet::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(RowTable, KeepsValuesOfEveryKindThroughChangesAndRemovals) {
    db::RowTable rows({jet::ColumnType::Integer, jet::ColumnType::Text, jet::ColumnType::Double,
                       jet::ColumnType::Boolean});
    rows.append({7, 1}, {int16_t(-5), std::u16string(u"один"), 2.5, true});
    rows.append({7, 2}, {jet::Null{}, jet::Null{}, jet::Null{}, false});
    rows.append({9, 0}, {int16_t(3), std::u16string(u""), 1.0, jet::Null{}});
    rows.set(0, 1, std::u16string(u"первый"));
    rows.erase(1);
    rows.shrinkToFit();
    ASSERT_EQ(rows.rowCount(), 2u);
    EXPECT_EQ(rows.values(0),
              (std::vector<jet::Value>{int16_t(-5), std::u16string(u"первый"), 2.5, true}));
    EXPECT_EQ(rows.rowId(1), (jet::RowId{9, 0}));
    EXPECT_FALSE(rows.isNull(1, 1));  // the empty text is not Null
    EXPECT_TRUE(rows.isNull(1, 3));
    EXPECT_EQ(rows.textBytes(), 12u);
    EXPECT_THROW(rows.append({1, 1}, {int16_t(1)}), jet::Error);
    EXPECT_THROW(rows.append({1, 1}, {std::u16string(u"x"), jet::Null{}, jet::Null{}, jet::Null{}}),
                 jet::Error);
}
