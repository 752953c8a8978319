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

// A pattern as a message shows it: controls spelt out, a long one cut short.
std::string shown(std::u32string_view p) {
    constexpr size_t kShown = 60;
    std::string out = "«";
    for (size_t i = 0; i < p.size() && i < kShown; ++i) {
        char32_t c = p[i];
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[(c >> 4) & 15];
            out += hex[c & 15];
        } else {
            text::append(out, c);
        }
    }
    if (p.size() > kShown) out += "…";
    return out + "»";
}

}  // namespace

// The pattern as a tree, then as the program the machine runs.
class Regex::Parser {
public:
    Parser(Regex& re, std::u32string_view p) : re_(re), p_(p) {}

    void parse() {
        if (p_.size() > kMaxLength)
            fail("longer than " + std::to_string(kMaxLength) + " characters");
        nodes_.reserve(2 * p_.size() + 2);
        re_.program_.reserve(3 * p_.size() + 2);
        int root = group();
        if (i_ < p_.size()) fail("unbalanced parenthesis");
        const Node& r = nodes_[root];
        // Literal runs in a pattern of one alternative must appear in every text it matches.
        re_.anchored_ = std::all_of(r.alternatives.begin(), r.alternatives.end(), [&](auto& a) {
            return !a.empty() && nodes_[a[0]].kind == Kind::Begin;
        });
        if (r.alternatives.size() == 1) {
            std::u32string run;
            for (int item : r.alternatives[0]) {
                if (nodes_[item].kind == Kind::Char) {
                    run.push_back(nodes_[item].c);
                    continue;
                }
                if (!run.empty()) re_.required_.push_back(std::move(run));
                run.clear();
            }
            if (!run.empty()) re_.required_.push_back(std::move(run));
        }
        emit(root);
        add(Op::Match);
    }

private:
    enum class Kind : uint8_t {
        Char,
        Any,
        Class,
        Begin,
        End,
        WordBoundary,
        NotWordBoundary,
        Group,
        Repeat,
        Look
    };
    struct Node {
        Kind kind = Kind::Char;
        bool negate = false;                         // Look
        bool greedy = true;                          // Repeat
        bool behind = false;                         // Look
        char32_t c = 0;                              // Char
        uint32_t min = 0, max = 0;                   // Repeat
        int child = -1;                              // Repeat, Look: a Group node
        uint32_t width = 0;                          // Look behind: the fixed width of its text
        uint32_t index = 0;                          // Class: in classes_
        std::vector<std::vector<int>> alternatives;  // Group: sequences of node indexes
    };

    [[noreturn]] void fail(const std::string& why) const {
        throw Error("regular expression " + shown(p_) + ": " + why + " at position " +
                    std::to_string(i_));
    }
    bool more() const { return i_ < p_.size(); }
    char32_t peek(size_t ahead = 0) const { return i_ + ahead < p_.size() ? p_[i_ + ahead] : 0; }

    int add(Node n) {
        nodes_.push_back(std::move(n));
        return static_cast<int>(nodes_.size() - 1);
    }
    int addClass(CharClass c) {
        Node n;
        n.kind = Kind::Class;
        n.index = static_cast<uint32_t>(re_.classes_.size());
        re_.classes_.push_back(std::move(c));
        return add(std::move(n));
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
        if (++depth_ > kMaxNesting)
            fail("groups nested more than " + std::to_string(kMaxNesting) + " deep");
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
        --depth_;
        if (!isLook) return inner;
        look.child = inner;
        if (look.behind) look.width = width(inner);
        return add(std::move(look));
    }

    // The number of characters a lookbehind's text always has.
    uint32_t width(int index) {
        const Node& n = nodes_[index];
        switch (n.kind) {
            case Kind::Char:
            case Kind::Any:
            case Kind::Class:
                return 1;
            case Kind::Group: {
                uint64_t w = 0;
                for (size_t a = 0; a < n.alternatives.size(); ++a) {
                    uint64_t sum = 0;
                    for (int item : n.alternatives[a])
                        sum += width(item);
                    if (a > 0 && sum != w) fail("look-behind requires fixed-width pattern");
                    w = sum;
                }
                if (w > p_.size()) fail("look-behind wider than the pattern allows");
                return static_cast<uint32_t>(w);
            }
            case Kind::Repeat: {
                if (n.min != n.max) fail("look-behind requires fixed-width pattern");
                uint64_t w = uint64_t(n.min) * width(n.child);
                if (w > 100000) fail("look-behind too wide");
                return static_cast<uint32_t>(w);
            }
            default:
                return 0;
        }
    }

    int characterClass() {
        CharClass n;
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
        n.cost = n.ranges.size() / 16;
        return addClass(std::move(n));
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
        if (v > 0x10FFFF) fail("bad escape (no such character)");
        return v;
    }

    int escape() {
        if (!more()) fail("bad escape (end of pattern)");
        char32_t e = p_[i_++];
        Node n;
        if (uint8_t bits = classEscape(e)) {
            CharClass c;
            c.classes = bits;
            return addClass(std::move(c));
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
            case U'Z': {
                // Only the very end: a Z without the End's tolerance of a final line break.
                n.kind = Kind::Look;
                n.negate = true;
                CharClass anyChar;
                anyChar.negate = true;  // an empty negated class matches every character
                Node g;
                g.kind = Kind::Group;
                g.alternatives.push_back({addClass(std::move(anyChar))});
                n.child = add(std::move(g));
                return add(std::move(n));
            }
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
        } else if (peek() == U'*' || peek() == U'+') {
            fail("multiple repeat");
        }
        Node g;
        g.kind = Kind::Group;
        g.alternatives.push_back({atom});
        r.child = add(std::move(g));
        return add(std::move(r));
    }

    // ---- the program ----

    uint32_t here() const { return static_cast<uint32_t>(re_.program_.size()); }
    uint32_t add(Op op, uint32_t x = 0, uint32_t y = 0) {
        Inst in;
        in.op = op;
        in.x = x;
        in.y = y;
        re_.program_.push_back(in);
        return here() - 1;
    }

    // Nesting is bounded by the parser, and so is the depth of this.
    void emit(int index) {
        const Node& n = nodes_[index];
        switch (n.kind) {
            case Kind::Char:
                add(Op::Char, n.c);
                return;
            case Kind::Any:
                add(Op::Any);
                return;
            case Kind::Class:
                add(Op::Class, n.index);
                return;
            case Kind::Begin:
                add(Op::Begin);
                return;
            case Kind::End:
                add(Op::End);
                return;
            case Kind::WordBoundary:
                add(Op::WordBoundary);
                return;
            case Kind::NotWordBoundary:
                add(Op::NotWordBoundary);
                return;
            case Kind::Group: {
                std::vector<uint32_t> jumps;
                for (size_t a = 0; a < n.alternatives.size(); ++a) {
                    uint32_t split = 0;
                    bool last = a + 1 == n.alternatives.size();
                    if (!last) split = add(Op::Split, here() + 1);
                    for (int item : n.alternatives[a])
                        emit(item);
                    if (!last) {
                        jumps.push_back(add(Op::Jump));
                        re_.program_[split].y = here();
                    }
                }
                for (uint32_t j : jumps)
                    re_.program_[j].x = here();
                return;
            }
            case Kind::Repeat: {
                uint32_t r = static_cast<uint32_t>(re_.repeats_.size());
                re_.repeats_.push_back({n.min, n.max, n.greedy});
                // A greedy repeat of one character (".*", "[аеё]+") takes its longest run at
                // once and gives back one character at a time, as the rounds would: one entry
                // of the stack, not one a character.
                const Node& body = nodes_[n.child];
                if (n.greedy && body.alternatives.size() == 1 && body.alternatives[0].size() == 1) {
                    Kind k = nodes_[body.alternatives[0][0]].kind;
                    if (k == Kind::Char || k == Kind::Any || k == Kind::Class) {
                        add(Op::Run, r);
                        emit(body.alternatives[0][0]);
                        return;
                    }
                }
                add(Op::RepeatStart, r);
                uint32_t loop = add(Op::RepeatLoop, r);
                add(Op::RepeatRound, r);
                emit(n.child);
                add(Op::RepeatEnd, r);
                uint32_t exit = add(Op::RepeatExit, r);
                re_.program_[loop].y = exit;
                re_.repeats_[r].loop = loop;
                re_.repeats_[r].exit = exit;
                return;
            }
            case Kind::Look: {
                uint32_t at = add(Op::Look, 0, n.width);
                re_.program_[at].negate = n.negate;
                re_.program_[at].behind = n.behind;
                emit(n.child);
                re_.program_[add(Op::LookEnd)].behind = n.behind;
                re_.program_[at].x = here();
                return;
            }
        }
    }

    Regex& re_;
    std::u32string_view p_;
    size_t i_ = 0;
    size_t depth_ = 0;
    std::vector<Node> nodes_;
};

namespace {

// One entry of the machine's own stack: what is left to try (a branch), a value to put back (a
// repeat's count or a round's start), a run of one character's repeat that may give back
// characters, or a lookaround under way. 16 bytes: the kind in the top bits of pc, which the
// pattern's length keeps below 2^29.
enum EntryType : uint32_t { kBranch, kCount, kStart, kLook, kRun };
struct Entry {
    Entry(EntryType type, uint32_t pc, uint32_t link, size_t value)
        : typeAndPc(uint32_t(type) << 29 | pc), link(link), value(value) {}
    EntryType type() const { return EntryType(typeAndPc >> 29); }
    // kBranch: where to go on; kLook: the Look; kRun: the Run; kCount, kStart: the repeat.
    uint32_t pc() const { return typeAndPc & 0x1FFFFFFF; }

    uint32_t typeAndPc;
    uint32_t link;  // kLook: the lookaround under way before it; kRun: characters it may give back
    size_t value;   // kBranch: the place; kLook: where it looked from; kRun: where it ends; else
                    // the value
};

// Kept by the thread from one search to the next, so that a long search grows it once.
struct Scratch {
    std::vector<Entry> stack;
    std::vector<uint32_t> counts;
    std::vector<size_t> starts;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

}  // namespace

void Regex::releaseMemory() {
    Scratch& s = scratch();
    if (s.stack.capacity() > (1u << 16)) std::vector<Entry>().swap(s.stack);
    if (s.counts.capacity() > (1u << 16)) {
        std::vector<uint32_t>().swap(s.counts);
        std::vector<size_t>().swap(s.starts);
    }
}

// Runs the program from one place of the text, backtracking through a stack of its own: what is
// left to try, the repeat counts and round starts to put back, and the lookarounds under way.
class Regex::Machine {
public:
    Machine(const Regex& re, std::u32string_view s, Budget& budget)
        : re_(re), s_(s), budget_(budget), scratch_(scratch()) {
        scratch_.counts.assign(re.repeats_.size(), 0);
        scratch_.starts.assign(re.repeats_.size(), 0);
    }

    bool run(size_t pos) {
        const std::vector<Inst>& program = re_.program_;
        std::vector<Entry>& stack = scratch_.stack;
        std::vector<uint32_t>& counts = scratch_.counts;
        std::vector<size_t>& starts = scratch_.starts;
        const size_t size = s_.size();
        stack.clear();
        look_ = kNoLook;
        uint32_t pc = 0;
        while (true) {
            budget_.spend();
            const Inst& in = program[pc];
            switch (in.op) {
                case Op::Char:
                    if (pos < size && s_[pos] == in.x) {
                        ++pos, ++pc;
                        continue;
                    }
                    break;
                case Op::Any:
                    if (pos < size && s_[pos] != U'\n') {
                        ++pos, ++pc;
                        continue;
                    }
                    break;
                case Op::Class:
                    budget_.spend(re_.classes_[in.x].cost);
                    if (pos < size && inClass(re_.classes_[in.x], s_[pos])) {
                        ++pos, ++pc;
                        continue;
                    }
                    break;
                case Op::Begin:
                    if (pos == 0) {
                        ++pc;
                        continue;
                    }
                    break;
                case Op::End:
                    if (pos == size || (pos + 1 == size && s_[pos] == U'\n')) {
                        ++pc;
                        continue;
                    }
                    break;
                case Op::WordBoundary:
                case Op::NotWordBoundary: {
                    bool before = pos > 0 && isWordChar(s_[pos - 1]);
                    bool after = pos < size && isWordChar(s_[pos]);
                    if ((before != after) == (in.op == Op::WordBoundary)) {
                        ++pc;
                        continue;
                    }
                    break;
                }
                case Op::Split:
                    stack.push_back({kBranch, in.y, 0, pos});
                    pc = in.x;
                    continue;
                case Op::Jump:
                    pc = in.x;
                    continue;
                case Op::Run: {
                    const Repeat& r = re_.repeats_[in.x];
                    const Inst& one = program[pc + 1];
                    const size_t most = std::min<size_t>(r.max, size - pos);
                    size_t n = 0;
                    const uint64_t each = 1 + (one.op == Op::Class ? re_.classes_[one.x].cost : 0);
                    for (; n < most; ++n) {
                        budget_.spend(each);
                        if (!matches(one, s_[pos + n])) break;
                    }
                    if (n < r.min) break;
                    if (n > r.min) stack.push_back({kRun, pc, uint32_t(n - r.min), pos + n});
                    pos += n;
                    pc += 2;
                    continue;
                }
                case Op::RepeatStart:
                    stack.push_back({kCount, in.x, 0, counts[in.x]});
                    counts[in.x] = 0;
                    ++pc;
                    continue;
                case Op::RepeatLoop: {
                    // Python's order: a greedy repeat tries another round first, a lazy one
                    // what follows it first.
                    const Repeat& r = re_.repeats_[in.x];
                    uint32_t done = counts[in.x];
                    if (r.greedy) {
                        if (done < r.max) {
                            stack.push_back({kBranch, in.y, 0, pos});
                            ++pc;
                        } else {
                            pc = in.y;
                        }
                        continue;
                    }
                    if (done >= r.min) {
                        if (done < r.max) stack.push_back({kBranch, pc + 1, 0, pos});
                        pc = in.y + 1;
                        continue;
                    }
                    ++pc;
                    continue;
                }
                case Op::RepeatRound:
                    stack.push_back({kCount, in.x, 0, counts[in.x]});
                    stack.push_back({kStart, in.x, 0, starts[in.x]});
                    starts[in.x] = pos;
                    ++counts[in.x];
                    ++pc;
                    continue;
                case Op::RepeatEnd: {
                    // A round that matched nothing ends the repeat, as in Python.
                    const Repeat& r = re_.repeats_[in.x];
                    pc = pos == starts[in.x] && counts[in.x] > r.min ? r.exit + 1 : r.loop;
                    continue;
                }
                case Op::RepeatExit:
                    if (counts[in.x] >= re_.repeats_[in.x].min) {
                        ++pc;
                        continue;
                    }
                    break;
                case Op::Look:
                    if (in.behind && pos < in.y) {
                        // No text to look at behind: the pattern is not there.
                        if (in.negate) {
                            pc = in.x;
                            continue;
                        }
                        break;
                    }
                    stack.push_back({kLook, pc, look_, pos});
                    look_ = static_cast<uint32_t>(stack.size() - 1);
                    if (in.behind) pos -= in.y;
                    ++pc;
                    continue;
                case Op::LookEnd: {
                    const Entry frame = stack[look_];
                    if (in.behind && pos != frame.value) break;
                    // The lookaround holds: what it left to try is dropped, as in Python.
                    unwind(look_);
                    look_ = frame.link;
                    pos = frame.value;
                    const Inst& at = program[frame.pc()];
                    if (at.negate) break;
                    pc = at.x;
                    continue;
                }
                case Op::Match:
                    return true;
            }
            if (!backtrack(pc, pos)) return false;
        }
    }

private:
    static constexpr uint32_t kNoLook = UINT32_MAX;

    void restore(const Entry& e) {
        if (e.type() == kCount)
            scratch_.counts[e.pc()] = static_cast<uint32_t>(e.value);
        else if (e.type() == kStart)
            scratch_.starts[e.pc()] = e.value;
    }

    // Drops the stack down to below entry `at`, putting back the values it saved.
    void unwind(size_t at) {
        std::vector<Entry>& stack = scratch_.stack;
        while (stack.size() > at) {
            budget_.spend();
            restore(stack.back());
            stack.pop_back();
        }
    }

    bool backtrack(uint32_t& pc, size_t& pos) {
        std::vector<Entry>& stack = scratch_.stack;
        while (!stack.empty()) {
            budget_.spend();
            const Entry e = stack.back();
            stack.pop_back();
            switch (e.type()) {
                case kBranch:
                    pc = e.pc();
                    pos = e.value;
                    return true;
                case kCount:
                case kStart:
                    restore(e);
                    break;
                case kRun:
                    // One character less, and on after the run.
                    pos = e.value - 1;
                    if (e.link > 1) stack.push_back({kRun, e.pc(), e.link - 1, pos});
                    pc = e.pc() + 2;
                    return true;
                case kLook: {
                    // The lookaround's pattern is not there.
                    look_ = e.link;
                    const Inst& at = re_.program_[e.pc()];
                    if (at.negate) {
                        pc = at.x;
                        pos = e.value;
                        return true;
                    }
                    break;
                }
            }
        }
        return false;
    }

    // Whether a Char, Any or Class instruction takes c.
    bool matches(const Inst& in, char32_t c) const {
        switch (in.op) {
            case Op::Char:
                return c == in.x;
            case Op::Any:
                return c != U'\n';
            default:
                return inClass(re_.classes_[in.x], c);
        }
    }

    static bool inClass(const CharClass& n, char32_t c) {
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
    Budget& budget_;
    Scratch& scratch_;
    uint32_t look_ = kNoLook;
};

Regex::Regex(std::u32string_view pattern) : pattern_(pattern) {
    Parser(*this, pattern_).parse();
}

Regex Regex::fromUtf8(std::string_view pattern) {
    return Regex(text::decode(pattern));
}

bool Regex::search(std::u32string_view text, Budget& budget) const {
    budget.spend(1 + repeats_.size());
    for (const auto& run : required_) {
        // Only a quick test: a search for a long run in a long text is left to the machine.
        if (text.size() * run.size() > 4096) continue;
        budget.spend(1 + text.size() * run.size() / 16);
        if (text.find(run) == std::u32string_view::npos) return false;
    }
    Machine m(*this, text, budget);
    size_t last = anchored_ ? 0 : text.size();
    for (size_t start = 0; start <= last; ++start)
        if (m.run(start)) return true;
    return false;
}

bool Regex::search(std::u32string_view text) const {
    Budget budget(kSearchSteps);
    try {
        bool found = search(text, budget);
        releaseMemory();
        return found;
    } catch (const BudgetExhausted&) {
        releaseMemory();
        throw BudgetExhausted("regular expression " + shown(pattern_) +
                              ": the search took more than " + std::to_string(kSearchSteps) +
                              " steps");
    }
}

}  // namespace morph
