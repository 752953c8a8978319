#include "platform/db/LikePattern.h"

#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jet/Error.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace db {

// text::foldCase for every UTF-16 code unit, so matching costs one lookup per character.
class LikePattern::CaseFold {
public:
    static const CaseFold& instance() {
        static const CaseFold fold;
        return fold;
    }
    char16_t operator()(char16_t c) const { return table_[c]; }

private:
    CaseFold() {
        for (size_t c = 0; c < table_.size(); ++c)
            table_[c] = text::foldCase(char16_t(c));
    }
    std::array<char16_t, 65536> table_;
};

// One element of a pattern; literals are kept folded.
struct LikePattern::Element {
    enum Type { Literal, AnyChar, Digit, Set, Star } type = Literal;
    char16_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char16_t, char16_t>> ranges;  // Set: bounds as written
};

namespace {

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

// `fold` maps a code unit to its folded form (LikePattern::CaseFold).
template <class Fold>
bool equalFolded(const char16_t* text, std::u16string_view folded, const Fold& fold) {
    for (size_t i = 0; i < folded.size(); ++i)
        if (fold(text[i]) != folded[i]) return false;
    return true;
}

[[noreturn]] void badPattern(std::u16string_view pattern, const char* why) {
    throw jet::Error("Invalid pattern '" + text::toUtf8(pattern) +
                     "' in the filter expression: " + why + ".");
}

}  // namespace

LikePattern::LikePattern() = default;
LikePattern::~LikePattern() = default;
LikePattern::LikePattern(const LikePattern&) = default;
LikePattern& LikePattern::operator=(const LikePattern&) = default;
LikePattern::LikePattern(LikePattern&&) noexcept = default;
LikePattern& LikePattern::operator=(LikePattern&&) noexcept = default;

// The pattern as elements, a run of stars as one.
std::vector<LikePattern::Element> LikePattern::parse(std::u16string_view p, const CaseFold& fold) {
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

void LikePattern::prepare(const CaseFold& fold) {
    if (shape_ != Shape::Contains) return;
    for (size_t c = 0; c < 65536; ++c)
        if (fold(char16_t(c)) == needle_[0]) firsts_ += char16_t(c);
}

LikePattern LikePattern::equalTo(std::u16string_view text, bool negate) {
    const CaseFold& fold = CaseFold::instance();
    LikePattern m;
    m.shape_ = negate ? Shape::Differs : Shape::Exact;
    for (char16_t c : text)
        m.needle_ += fold(c);
    return m;
}

LikePattern LikePattern::compile(std::u16string_view pattern) {
    const CaseFold& fold = CaseFold::instance();
    LikePattern m;
    m.elements_ = parse(pattern, fold);
    const auto& el = m.elements_;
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
        m.needle_ += el[i].ch;
    }
    if (!literal)
        m.shape_ = Shape::General;
    else if (leadingStar && (trailingStar || m.needle_.empty()))
        m.shape_ = m.needle_.empty() ? Shape::AnyValue : Shape::Contains;
    else if (leadingStar)
        m.shape_ = Shape::Suffix;
    else if (trailingStar)
        m.shape_ = Shape::Prefix;
    else
        m.shape_ = Shape::Exact;
    m.prepare(fold);
    return m;
}

bool LikePattern::matches(std::u16string_view text) const {
    return matches(text, CaseFold::instance());
}

bool LikePattern::matches(std::u16string_view t, const CaseFold& fold) const {
    const size_t n = needle_.size();
    switch (shape_) {
        case Shape::Exact:
            return t.size() == n && equalFolded(t.data(), needle_, fold);
        case Shape::Differs:
            return !(t.size() == n && equalFolded(t.data(), needle_, fold));
        case Shape::Prefix:
            return t.size() >= n && equalFolded(t.data(), needle_, fold);
        case Shape::Suffix:
            return t.size() >= n && equalFolded(t.data() + t.size() - n, needle_, fold);
        case Shape::AnyValue:
            return true;
        case Shape::Contains:
            return t.size() >= n && contains(t.data(), t.size(), fold);
        case Shape::General:
            return matchGeneral(t, fold);
    }
    return false;
}

// The first place at or after `from` and before `to` where the needle can start (a code unit
// that folds to its first character); `to` when there is none.
size_t LikePattern::nextStart(const char16_t* text, size_t from, size_t to,
                              const CaseFold& fold) const {
    size_t i = from;
#if defined(__SSE2__)
    if (!firsts_.empty() && firsts_.size() <= 2) {
        // Eight code units at a time.
        const __m128i a = _mm_set1_epi16(short(firsts_[0]));
        const __m128i b = _mm_set1_epi16(short(firsts_.size() > 1 ? firsts_[1] : firsts_[0]));
        for (; i + 8 <= to; i += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const int mask = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi16(chunk, a), _mm_cmpeq_epi16(chunk, b)));
            if (mask) return i + size_t(__builtin_ctz(unsigned(mask))) / 2;
        }
    }
#endif
    for (; i < to; ++i)
        if (fold(text[i]) == needle_[0]) return i;
    return to;
}

bool LikePattern::contains(const char16_t* text, size_t size, const CaseFold& fold) const {
    const size_t n = needle_.size();
    const std::u16string_view rest = std::u16string_view(needle_).substr(1);
    for (size_t i = 0; i + n <= size; ++i) {
        i = nextStart(text, i, size - n + 1, fold);
        if (i + n > size) break;
        if (equalFolded(text + i + 1, rest, fold)) return true;
    }
    return false;
}

// Contains over a column whose texts lie in row order: one search through the arena, moving
// along the rows as the places where the needle can start come up.
void LikePattern::scanArena(const RowTable::TextColumn& column, size_t rows, const CaseFold& fold,
                            std::vector<uint32_t>& out) const {
    const size_t n = needle_.size();
    const std::u16string_view rest = std::u16string_view(needle_).substr(1);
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

void LikePattern::scan(const RowTable::TextColumn& column, size_t rows,
                       std::vector<uint32_t>& out) const {
    const CaseFold& fold = CaseFold::instance();
    const size_t n = needle_.size();
    const char16_t* arena = column.arena;
    const uint32_t* begin = column.begin;
    const uint32_t* length = column.length;
    switch (shape_) {
        case Shape::Prefix: {
            const char16_t first = n ? needle_[0] : 0;
            const std::u16string_view rest = std::u16string_view(needle_).substr(n ? 1 : 0);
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
size_t LikePattern::one(const Element& e, std::u16string_view t, size_t i, const CaseFold& fold) {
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
bool LikePattern::matchGeneral(std::u16string_view t, const CaseFold& fold) const {
    const size_t m = elements_.size();
    size_t ti = 0, pi = 0;
    size_t starP = SIZE_MAX, starT = 0;
    while (ti < t.size()) {
        if (pi < m && elements_[pi].type == Element::Star) {
            starP = pi++;
            starT = ti;
            continue;
        }
        if (pi < m) {
            if (size_t taken = one(elements_[pi], t, ti, fold)) {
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
    while (pi < m && elements_[pi].type == Element::Star)
        ++pi;
    return pi == m;
}

}  // namespace db
