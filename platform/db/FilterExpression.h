#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class RowTable;

// A filter criterion, evaluated over the rows held in memory. The language:
//
//   expression := term { OR term }
//   term       := factor { AND factor }
//   factor     := '(' expression ')' | field ( LIKE | '=' | '<>' ) text
//   field      := a name, or a name in square brackets; letter case is ignored
//   text       := characters in apostrophes; '' inside stands for one apostrophe
//
// Keywords ignore letter case. The wildcards of a LIKE pattern are those of LikePattern.
// Every comparison ignores letter case (simple Unicode case folding), and a Null value meets
// no comparison.
class FilterExpression {
public:
    // Blank text is the criterion that every row meets. Throws jet::Error for an expression
    // that cannot be evaluated (syntax, or a field that `columns` does not name).
    FilterExpression(std::u16string_view text, const std::vector<std::u16string>& columns);
    ~FilterExpression();
    FilterExpression(FilterExpression&&) noexcept;
    FilterExpression& operator=(FilterExpression&&) noexcept;

    // The criterion compares the values of this column.
    bool names(size_t column) const;

    bool matches(const RowTable& rows, size_t row) const;
    // The indices of the rows that meet the criterion, ascending.
    std::vector<uint32_t> select(const RowTable& rows) const;

    struct Node;

private:
    std::unique_ptr<Node> root_;  // null: every row
};

}  // namespace db
