#include "platform/db/FilterExpression.h"

#include <array>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jet/Error.h"
#include "jet/Text.h"
#include "platform/db/RowTable.h"
#include "platform/db/ValueText.h"

namespace db {

namespace {

// jet::foldCase for every UTF-16 code unit, so matching costs one lookup per character.
class CaseFold {
public:
    static const CaseFold& instance() {
        static const CaseFold fold;
        return fold;
    }
    char16_t operator()(char16_t c) const { return table_[c]; }

private:
    CaseFold() {
        for (size_t c = 0; c < table_.size(); ++c)
            table_[c] = jet::foldCase(char16_t(c));
    }
    std::array<char16_t, 65536> table_;
};

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Code units that make up the character at `i` (a surrogate pair is one character).
size_t charLength(std::u16string_view s, size_t i) {
    return isHighSurrogate(s[i]) && i + 1 < s.size() && isLowSurrogate(s[i + 1]) ? 2 : 1;
}

bool equalFolded(const char16_t* text, std::u16string_view folded, const CaseFold& fold) {
    for (size_t i = 0; i < folded.size(); ++i)
        if (fold(text[i]) != folded[i]) return false;
    return true;
}

// One element of a LIKE pattern; literals are kept folded.
struct Element {
    enum Type { Literal, AnyChar, Digit, Set, Star } type = Literal;
    char16_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char16_t, char16_t>> ranges;  // Set: bounds as written
};

[[noreturn]] void badPattern(std::u16string_view pattern, const char* why) {
    throw jet::Error("Invalid pattern '" + jet::toUtf8(pattern) +
                     "' in the filter expression: " + why + ".");
}

std::vector<Element> parsePattern(std::u16string_view p, const CaseFold& fold) {
    std::vector<Element> out;
    for (size_t i = 0; i < p.size(); ++i) {
        const char16_t c = p[i];
        Element e;
        if (c == u'*' || c == u'%') {
            if (!out.empty() && out.back().type == Element::Star) continue;
            e.type = Element::Star;
        } else if (c == u'?' || c == u'_') {
            e.type = Element::AnyChar;
        } else if (c == u'#') {
            e.type = Element::Digit;
        } else if (c == u'[') {
            const size_t close = p.find(u']', i + 1);
            if (close == std::u16string_view::npos) badPattern(p, "a '[' has no ']'");
            std::u16string_view body = p.substr(i + 1, close - i - 1);
            i = close;
            if (body.empty()) badPattern(p, "empty brackets");
            if (body.size() > 1 && body.front() == u'!') {
                e.negated = true;
                body.remove_prefix(1);
            }
            for (size_t k = 0; k < body.size(); ++k) {
                if (k + 2 < body.size() && body[k + 1] == u'-') {
                    if (body[k + 2] < body[k]) badPattern(p, "a range runs backwards");
                    e.ranges.emplace_back(body[k], body[k + 2]);
                    k += 2;
                } else {
                    e.ranges.emplace_back(body[k], body[k]);
                }
            }
            if (!e.negated && e.ranges.size() == 1 && e.ranges[0].first == e.ranges[0].second) {
                e.type = Element::Literal;  // "[*]": the character itself
                e.ch = fold(e.ranges[0].first);
                e.ranges.clear();
            } else {
                e.type = Element::Set;
            }
        } else {
            e.type = Element::Literal;
            e.ch = fold(c);
        }
        out.push_back(std::move(e));
    }
    return out;
}

// How a comparison is decided; the common shapes avoid the general matcher.
enum class Shape { Exact, Prefix, Suffix, Contains, AnyValue, General, Differs };

struct Matcher {
    Shape shape = Shape::Exact;
    std::u16string needle;  // folded literal of Exact/Prefix/Suffix/Contains/Differs
    std::vector<Element> elements;
    // Contains: the code units that fold to needle[0] (upper and lower case, usually).
    std::u16string firsts;

    void prepare(const CaseFold& fold) {
        if (shape != Shape::Contains) return;
        for (size_t c = 0; c < 65536; ++c)
            if (fold(char16_t(c)) == needle[0]) firsts += char16_t(c);
    }

    static Matcher equalTo(std::u16string_view text, bool negate, const CaseFold& fold) {
        Matcher m;
        m.shape = negate ? Shape::Differs : Shape::Exact;
        for (char16_t c : text)
            m.needle += fold(c);
        return m;
    }

    static Matcher like(std::u16string_view pattern, const CaseFold& fold) {
        Matcher m;
        m.elements = parsePattern(pattern, fold);
        const auto& el = m.elements;
        const bool leadingStar = !el.empty() && el.front().type == Element::Star;
        const bool trailingStar =
            el.size() > (leadingStar ? 1u : 0u) && el.back().type == Element::Star;
        const size_t from = leadingStar ? 1 : 0;
        const size_t to = el.size() - (trailingStar ? 1 : 0);
        bool literal = true;
        for (size_t i = from; i < to; ++i) {
            if (el[i].type != Element::Literal) {
                literal = false;
                break;
            }
            m.needle += el[i].ch;
        }
        if (!literal)
            m.shape = Shape::General;
        else if (leadingStar && (trailingStar || m.needle.empty()))
            m.shape = m.needle.empty() ? Shape::AnyValue : Shape::Contains;
        else if (leadingStar)
            m.shape = Shape::Suffix;
        else if (trailingStar)
            m.shape = Shape::Prefix;
        else
            m.shape = Shape::Exact;
        m.prepare(fold);
        return m;
    }

    bool matches(std::u16string_view t, const CaseFold& fold) const {
        const size_t n = needle.size();
        switch (shape) {
            case Shape::Exact:
                return t.size() == n && equalFolded(t.data(), needle, fold);
            case Shape::Differs:
                return !(t.size() == n && equalFolded(t.data(), needle, fold));
            case Shape::Prefix:
                return t.size() >= n && equalFolded(t.data(), needle, fold);
            case Shape::Suffix:
                return t.size() >= n && equalFolded(t.data() + t.size() - n, needle, fold);
            case Shape::AnyValue:
                return true;
            case Shape::Contains:
                return t.size() >= n && contains(t.data(), t.size(), fold);
            case Shape::General:
                return matchGeneral(t, fold);
        }
        return false;
    }

    // The first place at or after `from` and before `to` where the needle can start (a code
    // unit that folds to its first character); `to` when there is none.
    size_t nextStart(const char16_t* text, size_t from, size_t to, const CaseFold& fold) const {
        size_t i = from;
#if defined(__SSE2__)
        if (!firsts.empty() && firsts.size() <= 2) {
            // Eight code units at a time.
            const __m128i a = _mm_set1_epi16(short(firsts[0]));
            const __m128i b = _mm_set1_epi16(short(firsts.size() > 1 ? firsts[1] : firsts[0]));
            for (; i + 8 <= to; i += 8) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
                const int mask = _mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi16(chunk, a), _mm_cmpeq_epi16(chunk, b)));
                if (mask) return i + size_t(__builtin_ctz(unsigned(mask))) / 2;
            }
        }
#endif
        for (; i < to; ++i)
            if (fold(text[i]) == needle[0]) return i;
        return to;
    }

    bool contains(const char16_t* text, size_t size, const CaseFold& fold) const {
        const size_t n = needle.size();
        const std::u16string_view rest = std::u16string_view(needle).substr(1);
        for (size_t i = 0; i + n <= size; ++i) {
            i = nextStart(text, i, size - n + 1, fold);
            if (i + n > size) break;
            if (equalFolded(text + i + 1, rest, fold)) return true;
        }
        return false;
    }

    // Contains over a column whose texts lie in row order: one search through the arena,
    // moving along the rows as the places where the needle can start come up.
    void scanArena(const RowTable::TextColumn& column, size_t rows, const CaseFold& fold,
                   std::vector<uint32_t>& out) const {
        const size_t n = needle.size();
        const std::u16string_view rest = std::u16string_view(needle).substr(1);
        const char16_t* arena = column.arena;
        size_t row = 0;
        size_t pos = 0;
        while (row < rows) {
            pos = nextStart(arena, pos, column.arenaSize, fold);
            if (pos >= column.arenaSize) return;
            while (row < rows && (column.length[row] == RowTable::kNullLength ||
                                  size_t(column.begin[row]) + column.length[row] <= pos))
                ++row;
            if (row == rows) return;
            const size_t begin = column.begin[row];
            const size_t end = begin + column.length[row];
            if (pos < begin) {  // text no row holds any more
                pos = begin;
                continue;
            }
            if (end - pos >= n && equalFolded(arena + pos + 1, rest, fold)) {
                out.push_back(uint32_t(row));
                ++row;
                pos = end;
            } else {
                ++pos;
            }
        }
    }

    // Every row of a text column that meets this comparison, appended to `out`.
    void scan(const RowTable::TextColumn& column, size_t rows, const CaseFold& fold,
              std::vector<uint32_t>& out) const {
        const size_t n = needle.size();
        const char16_t* arena = column.arena;
        const uint32_t* begin = column.begin;
        const uint32_t* length = column.length;
        switch (shape) {
            case Shape::Prefix: {
                const char16_t first = n ? needle[0] : 0;
                const std::u16string_view rest = std::u16string_view(needle).substr(n ? 1 : 0);
                for (size_t row = 0; row < rows; ++row) {
                    const uint32_t len = length[row];
                    if (len == RowTable::kNullLength || len < n) continue;
                    const char16_t* p = arena + begin[row];
                    if (n && (fold(p[0]) != first || !equalFolded(p + 1, rest, fold))) continue;
                    out.push_back(uint32_t(row));
                }
                return;
            }
            case Shape::Contains:
                if (column.ordered) {
                    scanArena(column, rows, fold, out);
                    return;
                }
                for (size_t row = 0; row < rows; ++row) {
                    const uint32_t len = length[row];
                    if (len == RowTable::kNullLength || len < n) continue;
                    if (contains(arena + begin[row], len, fold)) out.push_back(uint32_t(row));
                }
                return;
            default:
                for (size_t row = 0; row < rows; ++row) {
                    const uint32_t len = length[row];
                    if (len == RowTable::kNullLength) continue;
                    if (matches(std::u16string_view(arena + begin[row], len), fold))
                        out.push_back(uint32_t(row));
                }
                return;
        }
    }

    // One element against the character at t[i]; returns the code units it takes, 0 if none.
    static size_t one(const Element& e, std::u16string_view t, size_t i, const CaseFold& fold) {
        switch (e.type) {
            case Element::Literal:
                return fold(t[i]) == e.ch ? 1 : 0;
            case Element::AnyChar:
                return charLength(t, i);
            case Element::Digit:
                return t[i] >= u'0' && t[i] <= u'9' ? 1 : 0;
            case Element::Set: {
                const char16_t c = t[i], f = fold(c);
                bool in = false;
                for (const auto& [lo, hi] : e.ranges)
                    if ((c >= lo && c <= hi) || (f >= fold(lo) && f <= fold(hi))) {
                        in = true;
                        break;
                    }
                return in != e.negated ? charLength(t, i) : 0;
            }
            case Element::Star:
                break;
        }
        return 0;
    }

    // Greedy matching that returns to the last star on a mismatch: O(text × pattern).
    bool matchGeneral(std::u16string_view t, const CaseFold& fold) const {
        const size_t m = elements.size();
        size_t ti = 0, pi = 0;
        size_t starP = SIZE_MAX, starT = 0;
        while (ti < t.size()) {
            if (pi < m && elements[pi].type == Element::Star) {
                starP = pi++;
                starT = ti;
                continue;
            }
            if (pi < m) {
                if (size_t taken = one(elements[pi], t, ti, fold)) {
                    ti += taken;
                    ++pi;
                    continue;
                }
            }
            if (starP == SIZE_MAX) return false;
            pi = starP + 1;
            starT += charLength(t, starT);
            ti = starT;
        }
        while (pi < m && elements[pi].type == Element::Star)
            ++pi;
        return pi == m;
    }
};

// --- Parsing the expression.

struct Token {
    enum Type { End, Word, Name, Text, LParen, RParen, Equal, NotEqual } type = End;
    std::u16string text;
};

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

}  // namespace

struct FilterExpression::Node {
    enum Kind { Compare, And, Or } kind = Compare;
    size_t column = 0;
    Matcher matcher;
    std::unique_ptr<Node> left, right;
};

namespace {

using Node = FilterExpression::Node;

class Parser {
public:
    Parser(std::u16string_view text, const std::vector<std::u16string>& columns)
        : text_(text), columns_(columns), fold_(CaseFold::instance()) {
        advance();
    }

    std::unique_ptr<Node> parse() {
        auto node = parseOr();
        if (token_.type != Token::End) unexpected();
        return node;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw jet::Error("Syntax error in the filter expression '" + jet::toUtf8(text_) +
                         "': " + why + ".");
    }
    [[noreturn]] void unexpected() const {
        if (token_.type == Token::End) fail("it ends too early");
        fail("unexpected '" + jet::toUtf8(token_.text) + "'");
    }

    bool keyword(std::u16string_view word) const {
        return token_.type == Token::Word && jet::equalsIgnoreCase(token_.text, word);
    }

    void advance() {
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        token_ = Token{};
        if (pos_ >= text_.size()) return;
        const char16_t c = text_[pos_];
        if (c == u'(' || c == u')' || c == u'=') {
            token_.type = c == u'(' ? Token::LParen : c == u')' ? Token::RParen : Token::Equal;
            token_.text = c;
            ++pos_;
        } else if (c == u'<' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'>') {
            token_.type = Token::NotEqual;
            token_.text = u"<>";
            pos_ += 2;
        } else if (c == u'\'') {
            token_.type = Token::Text;
            for (++pos_;; ++pos_) {
                if (pos_ >= text_.size()) fail("a text lacks its closing apostrophe");
                if (text_[pos_] == u'\'') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                        token_.text += u'\'';
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                token_.text += text_[pos_];
            }
        } else if (c == u'[') {
            const size_t close = text_.find(u']', pos_ + 1);
            if (close == std::u16string_view::npos) fail("a field name lacks its closing ']'");
            token_.type = Token::Name;
            token_.text = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
        } else {
            const size_t start = pos_;
            while (pos_ < text_.size() && !isBlank(text_[pos_]) &&
                   std::u16string_view(u"()=<>'[]").find(text_[pos_]) == std::u16string_view::npos)
                ++pos_;
            if (pos_ == start) {
                token_.text = c;
                fail("unexpected '" + jet::toUtf8(token_.text) + "'");
            }
            token_.type = Token::Word;
            token_.text = text_.substr(start, pos_ - start);
        }
    }

    std::unique_ptr<Node> parseOr() {
        auto left = parseAnd();
        while (keyword(u"OR")) {
            advance();
            left = combine(Node::Or, std::move(left), parseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd() {
        auto left = parseFactor();
        while (keyword(u"AND")) {
            advance();
            left = combine(Node::And, std::move(left), parseFactor());
        }
        return left;
    }

    static std::unique_ptr<Node> combine(Node::Kind kind, std::unique_ptr<Node> l,
                                         std::unique_ptr<Node> r) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(l);
        node->right = std::move(r);
        return node;
    }

    std::unique_ptr<Node> parseFactor() {
        if (token_.type == Token::LParen) {
            advance();
            auto inner = parseOr();
            if (token_.type != Token::RParen) unexpected();
            advance();
            return inner;
        }
        if (token_.type != Token::Name &&
            (token_.type != Token::Word || keyword(u"AND") || keyword(u"OR") || keyword(u"LIKE")))
            unexpected();
        auto node = std::make_unique<Node>();
        node->column = column(token_.text);
        advance();
        const Token op = token_;
        const bool like = keyword(u"LIKE");
        if (!like && op.type != Token::Equal && op.type != Token::NotEqual) unexpected();
        advance();
        if (token_.type != Token::Text) unexpected();
        node->matcher = like ? Matcher::like(token_.text, fold_)
                             : Matcher::equalTo(token_.text, op.type == Token::NotEqual, fold_);
        advance();
        return node;
    }

    size_t column(const std::u16string& name) const {
        for (size_t i = 0; i < columns_.size(); ++i)
            if (jet::equalsIgnoreCase(columns_[i], name)) return i;
        throw jet::Error("The filter expression '" + jet::toUtf8(text_) + "' names the field '" +
                         jet::toUtf8(name) + "', which the table does not have.");
    }

    std::u16string_view text_;
    const std::vector<std::u16string>& columns_;
    const CaseFold& fold_;
    size_t pos_ = 0;
    Token token_;
};

bool evaluate(const Node& node, const RowTable& rows, size_t row, const CaseFold& fold) {
    switch (node.kind) {
        case Node::And:
            return evaluate(*node.left, rows, row, fold) && evaluate(*node.right, rows, row, fold);
        case Node::Or:
            return evaluate(*node.left, rows, row, fold) || evaluate(*node.right, rows, row, fold);
        case Node::Compare:
            break;
    }
    if (rows.isNull(row, node.column)) return false;
    if (rows.isText(node.column)) return node.matcher.matches(rows.text(row, node.column), fold);
    return node.matcher.matches(valueText(rows.value(row, node.column)), fold);
}

}  // namespace

FilterExpression::FilterExpression(std::u16string_view text,
                                   const std::vector<std::u16string>& columns) {
    bool blank = true;
    for (char16_t c : text)
        blank = blank && isBlank(c);
    if (!blank) root_ = Parser(text, columns).parse();
}

FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression&&) noexcept = default;
FilterExpression& FilterExpression::operator=(FilterExpression&&) noexcept = default;

bool FilterExpression::matches(const RowTable& rows, size_t row) const {
    return !root_ || evaluate(*root_, rows, row, CaseFold::instance());
}

std::vector<uint32_t> FilterExpression::select(const RowTable& rows) const {
    std::vector<uint32_t> out;
    const size_t count = rows.rowCount();
    const CaseFold& fold = CaseFold::instance();
    if (root_ && root_->kind == Node::Compare && rows.isText(root_->column)) {
        // The pages' criteria: one comparison on a text column, straight over the arena.
        root_->matcher.scan(rows.textColumn(root_->column), count, fold, out);
        return out;
    }
    for (size_t row = 0; row < count; ++row)
        if (matches(rows, row)) out.push_back(uint32_t(row));
    return out;
}

}  // namespace db
