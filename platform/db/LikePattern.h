#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/RowTable.h"

namespace db {

// One comparison of a text with a constant, letter case ignored (simple Unicode case folding):
// a LIKE pattern, or equality with a text taken literally. In a pattern `*` and `%` stand for
// any run of characters, `?` and `_` for one character, `#` for one digit, and `[...]` for one
// character of a set (`[a-z]`, `[!abc]` for one not in it); so `[*]`, `[?]`, `[#]`, `[[]`,
// `[%]`, `[_]` stand for the character itself. A surrogate pair is one character.
//
// Compiling sorts a pattern into the shapes the filters use most (exact, prefix, suffix,
// contains), which are decided without the general matcher.
class LikePattern {
public:
    // The pattern '': the empty text only.
    LikePattern();
    ~LikePattern();
    LikePattern(const LikePattern&);
    LikePattern& operator=(const LikePattern&);
    LikePattern(LikePattern&&) noexcept;
    LikePattern& operator=(LikePattern&&) noexcept;

    // Throws jet::Error naming the pattern when it is malformed (an unclosed or empty set, a
    // range that runs backwards).
    static LikePattern compile(std::u16string_view pattern);
    // '=' with `text` (with `negate`, '<>'): no character of it is special.
    static LikePattern equalTo(std::u16string_view text, bool negate);

    bool matches(std::u16string_view text) const;
    // Every row below `rows` of a text column whose value is not Null and matches, appended
    // to `out` in ascending order.
    void scan(const RowTable::TextColumn& column, size_t rows, std::vector<uint32_t>& out) const;

private:
    class CaseFold;
    struct Element;
    // How a comparison is decided; the common shapes avoid the general matcher.
    enum class Shape { Exact, Prefix, Suffix, Contains, AnyValue, General, Differs };

    static std::vector<Element> parse(std::u16string_view pattern, const CaseFold& fold);
    void prepare(const CaseFold& fold);
    bool matches(std::u16string_view t, const CaseFold& fold) const;
    size_t nextStart(const char16_t* text, size_t from, size_t to, const CaseFold& fold) const;
    bool contains(const char16_t* text, size_t size, const CaseFold& fold) const;
    void scanArena(const RowTable::TextColumn& column, size_t rows, const CaseFold& fold,
                   std::vector<uint32_t>& out) const;
    static size_t one(const Element& e, std::u16string_view t, size_t i, const CaseFold& fold);
    bool matchGeneral(std::u16string_view t, const CaseFold& fold) const;

    Shape shape_ = Shape::Exact;
    std::u16string needle_;  // folded literal of Exact/Prefix/Suffix/Contains/Differs
    std::vector<Element> elements_;
    // Contains: the code units that fold to needle_[0] (upper and lower case, usually).
    std::u16string firsts_;
};

}  // namespace db
