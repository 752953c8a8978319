#include "morph/Regex.h"

#include <algorithm>

#include "morph/MorphError.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace morph {

namespace {

enum ClassBits : uint8_t {
    kDigit = 1,
    kNotDigit = 2,
    kWord = 4,
    kNotWord = 8,
    kSpace = 16,
    kNotSpace = 32
};

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isWordChar(char32_t c) {
    return isDigit(c) || c == U'_' || text::isLetter(c) || (c >= 0x0400 && c <= 0x052F);
}
bool isSpace(char32_t c) {
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x3000;
}

// Steps one search may take before it gives up: the patterns and texts are short, so only a
// damaged file could make a search run that long.
constexpr uint64_t kStepBudget = 2'000'000;

}  // namespace

// What to match after the current item: the rest of a sequence, another round of a repeat, or
// the end of a lookaround's text.
struct Regex::Cont {
    enum Type : uint8_t { Sequence, Again, Accept, AcceptAt } type = Accept;
    const std::vector<int>* items = nullptr;  // Sequence
    size_t index = 0;                         // Sequence
    int repeat = -1;                          // Again
    uint32_t count = 0;                       // Again: rounds done
    size_t start = 0;                         // Again: where the last round began
    size_t end = 0;                           // AcceptAt
    const Cont* next = nullptr;
};

class Regex::Matcher {
public:
    Matcher(const Regex& re, std::u32string_view s) : re_(re), s_(s) {}

    bool sequence(const std::vector<int>& items, size_t i, size_t pos, const Cont* k) {
        if (i == items.size()) return resume(k, pos);
        Cont rest;
        rest.type = Cont::Sequence;
        rest.items = &items;
        rest.index = i + 1;
        rest.next = k;
        return one(items[i], pos, &rest);
    }

    bool one(int index, size_t pos, const Cont* k) {
        if (++steps_ > kStepBudget) return false;
        const Node& n = re_.nodes_[index];
        size_t size = s_.size();
        switch (n.kind) {
            case Kind::Char:
                return pos < size && s_[pos] == n.c && resume(k, pos + 1);
            case Kind::Any:
                return pos < size && s_[pos] != U'\n' && resume(k, pos + 1);
            case Kind::Class:
                return pos < size && inClass(n, s_[pos]) && resume(k, pos + 1);
            case Kind::Begin:
                return pos == 0 && resume(k, pos);
            case Kind::End:
                return (pos == size || (pos + 1 == size && s_[pos] == U'\n')) && resume(k, pos);
            case Kind::WordBoundary:
            case Kind::NotWordBoundary: {
                bool before = pos > 0 && isWordChar(s_[pos - 1]);
                bool after = pos < size && isWordChar(s_[pos]);
                bool boundary = before != after;
                return boundary == (n.kind == Kind::WordBoundary) && resume(k, pos);
            }
            case Kind::Group:
                for (const auto& alternative : n.alternatives)
                    if (sequence(alternative, 0, pos, k)) return true;
                return false;
            case Kind::Repeat:
                return repeat(index, 0, pos, k);
            case Kind::Look: {
                bool found;
                Cont accept;
                if (!n.behind) {
                    accept.type = Cont::Accept;
                    found = one(n.child, pos, &accept);
                } else {
                    accept.type = Cont::AcceptAt;
                    accept.end = pos;
                    found = pos >= n.width && one(n.child, pos - n.width, &accept);
                }
                return found != n.negate && resume(k, pos);
            }
        }
        return false;
    }

    bool repeat(int index, uint32_t count, size_t pos, const Cont* k) {
        const Node& n = re_.nodes_[index];
        Cont again;
        again.type = Cont::Again;
        again.repeat = index;
        again.count = count + 1;
        again.start = pos;
        again.next = k;
        if (n.greedy) {
            if (count < n.max && one(n.child, pos, &again)) return true;
            return count >= n.min && resume(k, pos);
        }
        if (count >= n.min && resume(k, pos)) return true;
        return count < n.max && one(n.child, pos, &again);
    }

    bool resume(const Cont* k, size_t pos) {
        switch (k->type) {
            case Cont::Sequence:
                return sequence(*k->items, k->index, pos, k->next);
            case Cont::Again:
                // A round that matched nothing ends the repeat, as in Python.
                if (pos == k->start && k->count > re_.nodes_[k->repeat].min)
                    return resume(k->next, pos);
                return repeat(k->repeat, k->count, pos, k->next);
            case Cont::Accept:
                return true;
            case Cont::AcceptAt:
                return pos == k->end;
        }
        return false;
    }

private:
    static bool inClass(const Node& n, char32_t c) {
        bool in = false;
        for (const auto& [from, to] : n.ranges)
            if (c >= from && c <= to) in = true;
        if (!in && n.classes) {
            in = ((n.classes & kDigit) && isDigit(c)) || ((n.classes & kNotDigit) && !isDigit(c)) ||
                 ((n.classes & kWord) && isWordChar(c)) ||
                 ((n.classes & kNotWord) && !isWordChar(c)) ||
                 ((n.classes & kSpace) && isSpace(c)) || ((n.classes & kNotSpace) && !isSpace(c));
        }
        return in != n.negate;
    }

    const Regex& re_;
    std::u32string_view s_;
    uint64_t steps_ = 0;
};

class Regex::Parser {
public:
    Parser(Regex& re, std::u32string_view p) : re_(re), p_(p) {}

    int parse() {
        int root = group();
        if (i_ < p_.size()) fail("unbalanced parenthesis");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw Error("regular expression " + text::encode(p_) + ": " + why + " at position " +
                    std::to_string(i_));
    }
    bool more() const { return i_ < p_.size(); }
    char32_t peek(size_t ahead = 0) const { return i_ + ahead < p_.size() ? p_[i_ + ahead] : 0; }

    int add(Node n) {
        re_.nodes_.push_back(std::move(n));
        return static_cast<int>(re_.nodes_.size() - 1);
    }

    // Alternatives up to the closing parenthesis or the end.
    int group() {
        Node g;
        g.kind = Kind::Group;
        g.alternatives.emplace_back();
        while (more() && peek() != U')') {
            if (peek() == U'|') {
                ++i_;
                g.alternatives.emplace_back();
                continue;
            }
            int atom = this->atom();
            atom = quantified(atom);
            g.alternatives.back().push_back(atom);
        }
        return add(std::move(g));
    }

    int atom() {
        char32_t c = p_[i_++];
        Node n;
        switch (c) {
            case U'(':
                return parenthesis();
            case U'[':
                return characterClass();
            case U'.':
                n.kind = Kind::Any;
                return add(std::move(n));
            case U'^':
                n.kind = Kind::Begin;
                return add(std::move(n));
            case U'$':
                n.kind = Kind::End;
                return add(std::move(n));
            case U'\\':
                return escape();
            case U'*':
            case U'+':
            case U'?':
                --i_;
                fail("nothing to repeat");
            case U'{':
                if (quantifierAhead(i_ - 1)) {
                    --i_;
                    fail("nothing to repeat");
                }
                break;
            default:
                break;
        }
        n.kind = Kind::Char;
        n.c = c;
        return add(std::move(n));
    }

    int parenthesis() {
        Node look;
        look.kind = Kind::Look;
        bool isLook = false;
        if (peek() == U'?') {
            ++i_;
            char32_t k = more() ? p_[i_++] : 0;
            if (k == U':') {
            } else if (k == U'=' || k == U'!') {
                isLook = true;
                look.negate = k == U'!';
            } else if (k == U'<' && (peek() == U'=' || peek() == U'!')) {
                isLook = true;
                look.behind = true;
                look.negate = p_[i_++] == U'!';
            } else if (k == U'P' && peek() == U'<') {
                while (more() && p_[i_] != U'>')
                    ++i_;
                if (!more()) fail("unterminated group name");
                ++i_;
            } else {
                fail("unsupported group");
            }
        }
        int inner = group();
        if (!more() || p_[i_] != U')') fail("missing closing parenthesis");
        ++i_;
        if (!isLook) return inner;
        look.child = inner;
        if (look.behind) look.width = width(inner);
        return add(std::move(look));
    }

    // The number of characters a lookbehind's text always has.
    uint32_t width(int index) {
        const Node& n = re_.nodes_[index];
        switch (n.kind) {
            case Kind::Char:
            case Kind::Any:
            case Kind::Class:
                return 1;
            case Kind::Group: {
                uint32_t w = 0;
                for (size_t a = 0; a < n.alternatives.size(); ++a) {
                    uint32_t sum = 0;
                    for (int item : n.alternatives[a])
                        sum += width(item);
                    if (a > 0 && sum != w) fail("look-behind requires fixed-width pattern");
                    w = sum;
                }
                return w;
            }
            case Kind::Repeat:
                if (n.min != n.max) fail("look-behind requires fixed-width pattern");
                return n.min * width(n.child);
            default:
                return 0;
        }
    }

    int characterClass() {
        Node n;
        n.kind = Kind::Class;
        if (peek() == U'^') {
            n.negate = true;
            ++i_;
        }
        bool first = true;
        while (true) {
            if (!more()) fail("unterminated character set");
            char32_t c = p_[i_++];
            if (c == U']' && !first) break;
            first = false;
            if (c == U'\\') {
                if (!more()) fail("bad escape (end of pattern)");
                char32_t e = p_[i_++];
                if (uint8_t bits = classEscape(e)) {
                    n.classes |= bits;
                    continue;
                }
                c = literalEscape(e);
            }
            char32_t to = c;
            if (peek() == U'-' && peek(1) != U']' && i_ + 1 < p_.size()) {
                i_ += 1;
                to = p_[i_++];
                if (to == U'\\') {
                    if (!more()) fail("bad escape (end of pattern)");
                    to = literalEscape(p_[i_++]);
                }
                if (to < c) fail("bad character range");
            }
            n.ranges.emplace_back(c, to);
        }
        return add(std::move(n));
    }

    static uint8_t classEscape(char32_t e) {
        switch (e) {
            case U'd':
                return kDigit;
            case U'D':
                return kNotDigit;
            case U'w':
                return kWord;
            case U'W':
                return kNotWord;
            case U's':
                return kSpace;
            case U'S':
                return kNotSpace;
            default:
                return 0;
        }
    }

    char32_t literalEscape(char32_t e) {
        switch (e) {
            case U'n':
                return U'\n';
            case U't':
                return U'\t';
            case U'r':
                return U'\r';
            case U'f':
                return U'\f';
            case U'v':
                return U'\v';
            case U'a':
                return U'\a';
            case U'x':
                return hex(2);
            case U'u':
                return hex(4);
            case U'U':
                return hex(8);
            default:
                if (isDigit(e)) fail("backreferences are not supported");
                if ((e >= U'a' && e <= U'z') || (e >= U'A' && e <= U'Z')) fail("bad escape");
                return e;
        }
    }

    char32_t hex(int digits) {
        char32_t v = 0;
        for (int k = 0; k < digits; ++k) {
            if (!more()) fail("incomplete escape");
            char32_t h = p_[i_++];
            int d = h >= U'0' && h <= U'9'   ? int(h - U'0')
                    : h >= U'a' && h <= U'f' ? int(h - U'a' + 10)
                    : h >= U'A' && h <= U'F' ? int(h - U'A' + 10)
                                             : -1;
            if (d < 0) fail("incomplete escape");
            v = v * 16 + d;
        }
        return v;
    }

    int escape() {
        if (!more()) fail("bad escape (end of pattern)");
        char32_t e = p_[i_++];
        Node n;
        if (uint8_t bits = classEscape(e)) {
            n.kind = Kind::Class;
            n.classes = bits;
            return add(std::move(n));
        }
        switch (e) {
            case U'b':
                n.kind = Kind::WordBoundary;
                return add(std::move(n));
            case U'B':
                n.kind = Kind::NotWordBoundary;
                return add(std::move(n));
            case U'A':
                n.kind = Kind::Begin;
                return add(std::move(n));
            case U'Z':
                // Only the very end: a Z without the End's tolerance of a final line break.
                n.kind = Kind::Look;
                n.negate = true;
                {
                    Node any;
                    any.kind = Kind::Any;
                    Node anyChar;
                    anyChar.kind = Kind::Class;
                    anyChar.negate = true;  // an empty negated class matches every character
                    int c = add(std::move(anyChar));
                    Node g;
                    g.kind = Kind::Group;
                    g.alternatives.push_back({c});
                    n.child = add(std::move(g));
                }
                return add(std::move(n));
            default:
                break;
        }
        n.kind = Kind::Char;
        n.c = literalEscape(e);
        return add(std::move(n));
    }

    // Whether a valid {m}, {m,}, {,n} or {m,n} starts at position at.
    bool quantifierAhead(size_t at) const {
        if (at >= p_.size() || p_[at] != U'{') return false;
        size_t j = at + 1;
        bool digits = false, comma = false;
        while (j < p_.size() && p_[j] != U'}') {
            if (isDigit(p_[j]))
                digits = true;
            else if (p_[j] == U',' && !comma)
                comma = true;
            else
                return false;
            ++j;
        }
        return j < p_.size() && digits;
    }

    int quantified(int atom) {
        if (!more()) return atom;
        uint32_t min, max;
        char32_t q = p_[i_];
        if (q == U'*') {
            min = 0, max = UINT32_MAX;
            ++i_;
        } else if (q == U'+') {
            min = 1, max = UINT32_MAX;
            ++i_;
        } else if (q == U'?') {
            min = 0, max = 1;
            ++i_;
        } else if (q == U'{' && quantifierAhead(i_)) {
            ++i_;
            auto number = [&](uint32_t fallback) {
                if (!isDigit(peek())) return fallback;
                uint64_t v = 0;
                while (isDigit(peek())) {
                    v = v * 10 + (p_[i_++] - U'0');
                    if (v > 100000) fail("repeat count too large");
                }
                return static_cast<uint32_t>(v);
            };
            min = number(0);
            if (peek() == U',') {
                ++i_;
                max = number(UINT32_MAX);
            } else {
                max = min;
            }
            ++i_;  // '}'
            if (max < min) fail("min repeat greater than max repeat");
        } else {
            return atom;
        }
        Node r;
        r.kind = Kind::Repeat;
        r.min = min;
        r.max = max;
        if (peek() == U'?') {
            r.greedy = false;
            ++i_;
        } else if (peek() == U'*' || peek() == U'+' || (peek() == U'?' && false)) {
            fail("multiple repeat");
        }
        Node g;
        g.kind = Kind::Group;
        g.alternatives.push_back({atom});
        r.child = add(std::move(g));
        return add(std::move(r));
    }

    Regex& re_;
    std::u32string_view p_;
    size_t i_ = 0;
};

Regex::Regex(std::u32string_view pattern) : pattern_(pattern) {
    root_ = Parser(*this, pattern_).parse();
    // Literal runs in a pattern of one alternative must appear in every text it matches.
    const Node& root = nodes_[root_];
    anchored_ = std::all_of(root.alternatives.begin(), root.alternatives.end(), [&](const auto& a) {
        return !a.empty() && nodes_[a[0]].kind == Kind::Begin;
    });
    if (root.alternatives.size() == 1) {
        std::u32string run;
        for (int item : root.alternatives[0]) {
            if (nodes_[item].kind == Kind::Char) {
                run.push_back(nodes_[item].c);
                continue;
            }
            if (!run.empty()) required_.push_back(std::move(run));
            run.clear();
        }
        if (!run.empty()) required_.push_back(std::move(run));
    }
}

Regex Regex::fromUtf8(std::string_view pattern) {
    return Regex(text::decode(pattern));
}

bool Regex::search(std::u32string_view text) const {
    for (const auto& run : required_)
        if (text.find(run) == std::u32string_view::npos) return false;
    Matcher m(*this, text);
    Cont accept;
    size_t last = anchored_ ? 0 : text.size();
    for (size_t start = 0; start <= last; ++start)
        if (m.one(root_, start, &accept)) return true;
    return false;
}

}  // namespace morph
