#include "morph/compile/Compiler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "morph/Error.h"
#include "morph/Regex.h"
#include "morph/format/Layout.h"
#include "morph/text/Utf8.h"

namespace morph::compile {

namespace {

using namespace morph::format;
using source::Test;

// Upstream limits: a paradigm appears at most twice while flexions without letters are joined,
// and the joining stops after this many rounds.
constexpr int kRecursionLimit = 2;
constexpr int kRounds = 10;

// ---- the pieces of a flexion -------------------------------------------------------------------

struct Piece {
    std::u32string letters;
    std::string gloss;
    uint8_t kind = kText;
    bool operator==(const Piece&) const = default;
    auto operator<=>(const Piece&) const = default;
};

// A flexion as the joining sees it: a stem mark '.', pieces, and maybe <.> at the end.
struct CFlex {
    uint8_t mask = 0;  // stem numbers; 0: none named
    std::vector<Piece> pieces;
    bool next = false;
    bool final = false;
    std::string gramm;
    std::vector<int> links;
    std::vector<Test> tests;
    int line = 0;

    // Letters without the characters upstream does not count (digits, ( ) ~ ! , |).
    size_t length() const {
        size_t n = 0;
        for (const Piece& p : pieces)
            for (char32_t c : p.letters)
                if (!(c >= U'0' && c <= U'9') &&
                    std::u32string_view(U"()~!,|").find(c) == std::u32string_view::npos)
                    ++n;
        return n;
    }
    // What makes two flexions the same alternative.
    std::string key() const {
        std::string k(1, char(mask));
        k += next ? '>' : '.';
        for (const Piece& p : pieces)
            k += text::encode(p.letters) + '\x1f' + p.gloss + char('0' + p.kind) + '\x1e';
        k += '\x1d' + gramm + '\x1d';
        for (int l : links)
            k += std::to_string(l) + ',';
        for (const Test& t : tests)
            k += '\x1d' + t.field + '\x1f' + t.pattern;
        return k;
    }
};

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

std::vector<std::string> splitOn(const std::string& s, std::string_view sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + sep.size();
    }
}

// Tags of a later flexion join those before it, each tag once.
std::string joinGramm(const std::string& left, const std::string& right) {
    if (left.empty() || right.empty()) return left + right;
    std::string out = left + ",";
    std::vector<std::string> have = split(out, ',');
    std::vector<std::string> added;
    for (const std::string& t : split(right, ','))
        if (std::find(have.begin(), have.end(), t) == have.end()) added.push_back(t);
    for (size_t i = 0; i < added.size(); ++i)
        out += (i ? "," : "") + added[i];
    return out;
}

// The flexion as upstream writes it for its conditions on the preceding flexion.
std::u32string valueOf(const CFlex& f) {
    std::u32string v;
    if (f.mask) {
        v += U'<';
        bool first = true;
        for (int n = 0; n < 8; ++n)
            if (f.mask & (1 << n)) {
                if (!first) v += U',';
                v += char32_t(U'0' + n);
                first = false;
            }
        v += U'>';
    }
    v += U'.';
    for (const Piece& p : f.pieces) {
        if (p.letters.empty()) continue;
        char32_t last = v.back();
        if (std::u32string_view(U".[]<>").find(last) == std::u32string_view::npos) v += U'|';
        v += p.letters;
    }
    if (f.next) v += U"<.>";
    return v;
}

// ---- regexes, compiled once each ---------------------------------------------------------------

class Regexes {
public:
    explicit Regexes(std::vector<std::string>& warnings) : warnings_(warnings) {}

    // The index of a pattern; one that does not compile matches everything, as upstream.
    int index(const std::string& pattern) {
        auto it = ids_.find(pattern);
        if (it != ids_.end()) return it->second;
        std::string usable = pattern;
        std::optional<Regex> re;
        try {
            re.emplace(Regex::fromUtf8(pattern));
        } catch (const Error& e) {
            warnings_.push_back(std::string(e.what()) + ": it matches everything");
            usable.clear();
            re.emplace(Regex(U""));
        }
        int id = static_cast<int>(patterns_.size());
        patterns_.push_back(usable);
        compiled_.push_back(std::move(*re));
        ids_.emplace(pattern, id);
        return id;
    }
    bool search(int id, std::u32string_view text) const { return compiled_[id].search(text); }
    bool search(const std::string& pattern, std::u32string_view text) {
        return search(index(pattern), text);
    }
    const std::vector<std::string>& patterns() const { return patterns_; }

private:
    std::vector<std::string>& warnings_;
    std::map<std::string, int> ids_;
    std::vector<std::string> patterns_;
    std::vector<Regex> compiled_;
};

// ---- strings, letters, tags, lists
// ---------------------------------------------------------------

class Strings {
public:
    uint32_t id(const std::string& s) {
        auto it = ids_.find(s);
        if (it != ids_.end()) return it->second;
        uint32_t id = static_cast<uint32_t>(offsets_.size());
        offsets_.push_back(static_cast<uint32_t>(data_.size()));
        data_ += s;
        ids_.emplace(s, id);
        return id;
    }
    std::vector<uint32_t> index() const {
        std::vector<uint32_t> v = offsets_;
        v.push_back(static_cast<uint32_t>(data_.size()));
        return v;
    }
    const std::string& data() const { return data_; }

private:
    std::unordered_map<std::string, uint32_t> ids_;
    std::vector<uint32_t> offsets_;
    std::string data_;
};

class Lists {
public:
    uint32_t add(const std::vector<uint16_t>& items) {
        if (items.empty()) return 0;
        uint32_t at = static_cast<uint32_t>(u16_.size());
        u16_.insert(u16_.end(), items.begin(), items.end());
        return at;
    }
    const std::vector<uint16_t>& data() const { return u16_; }

private:
    std::vector<uint16_t> u16_;
};

uint16_t narrow16(size_t v, const char* what) {
    if (v > 0xFFFF)
        throw Error(std::string("the grammar has too many ") + what + " for the format");
    return static_cast<uint16_t>(v);
}
uint8_t narrow8(size_t v, const char* what) {
    if (v > 0xFF) throw Error(std::string("the grammar has ") + what + " too long for the format");
    return static_cast<uint8_t>(v);
}

// ---- tries -------------------------------------------------------------------------------------

class Trie {
public:
    Trie() { nodes_.emplace_back(); }
    void insert(const std::vector<uint8_t>& key, uint32_t item) {
        int n = 0;
        for (uint8_t c : key) {
            auto it = nodes_[n].kids.find(c);
            if (it == nodes_[n].kids.end()) {
                int fresh = static_cast<int>(nodes_.size());
                nodes_[n].kids.emplace(c, fresh);
                nodes_.emplace_back();
                n = fresh;
            } else {
                n = it->second;
            }
        }
        nodes_[n].items.push_back(item);
    }
    // Appends the trie in breadth-first order; items are renumbered so that each node's are
    // contiguous from itemBase. Returns the items in their new order.
    std::vector<uint32_t> flatten(std::vector<Node>& nodes, std::vector<Edge>& edges,
                                  uint32_t itemBase) const {
        std::vector<int> order{0};
        std::vector<uint32_t> numberOf(nodes_.size());
        for (size_t i = 0; i < order.size(); ++i)
            for (const auto& [c, kid] : nodes_[order[i]].kids)
                order.push_back(kid);
        uint32_t base = static_cast<uint32_t>(nodes.size());
        for (size_t i = 0; i < order.size(); ++i)
            numberOf[order[i]] = base + i;
        std::vector<uint32_t> items;
        for (int n : order) {
            Node out{};
            out.firstEdge = static_cast<uint32_t>(edges.size());
            out.edgeCount = static_cast<uint32_t>(nodes_[n].kids.size());
            out.firstItem = itemBase + static_cast<uint32_t>(items.size());
            out.itemCount = static_cast<uint32_t>(nodes_[n].items.size());
            for (const auto& [c, kid] : nodes_[n].kids) {
                Edge e{};
                e.target = numberOf[kid];
                e.letter = c;
                edges.push_back(e);
            }
            items.insert(items.end(), nodes_[n].items.begin(), nodes_[n].items.end());
            nodes.push_back(out);
        }
        return items;
    }

private:
    struct N {
        std::map<uint8_t, int> kids;
        std::vector<uint32_t> items;
    };
    std::vector<N> nodes_;
};

// ---- the file
// ------------------------------------------------------------------------------------

class FileWriter {
public:
    template <typename T>
    void records(uint32_t id, const std::vector<T>& v) {
        std::string bytes(v.size() * sizeof(T), '\0');
        if (!v.empty()) std::memcpy(bytes.data(), v.data(), bytes.size());
        sections_.push_back({id, static_cast<uint32_t>(sizeof(T)), std::move(bytes)});
    }
    void blob(uint32_t id, std::string bytes) { sections_.push_back({id, 1, std::move(bytes)}); }

    std::string finish(uint32_t predicateWords) const {
        Header h{};
        std::memcpy(h.magic, kMagic, sizeof kMagic);
        h.version = kVersion;
        h.sectionCount = static_cast<uint32_t>(sections_.size());
        h.predicateWords = predicateWords;
        uint64_t at = sizeof(Header) + sections_.size() * sizeof(SectionEntry);
        std::vector<SectionEntry> table;
        for (const auto& s : sections_) {
            at = (at + 7) & ~uint64_t(7);
            SectionEntry e{};
            e.id = s.id;
            e.recordSize = s.recordSize;
            e.offset = at;
            e.size = s.bytes.size();
            table.push_back(e);
            at += s.bytes.size();
        }
        h.fileSize = at;
        std::string out(at, '\0');
        std::memcpy(out.data(), &h, sizeof h);
        std::memcpy(out.data() + sizeof h, table.data(), table.size() * sizeof(SectionEntry));
        for (size_t i = 0; i < sections_.size(); ++i)
            if (!sections_[i].bytes.empty())
                std::memcpy(out.data() + table[i].offset, sections_[i].bytes.data(),
                            sections_[i].bytes.size());
        return out;
    }

private:
    struct Section {
        uint32_t id;
        uint32_t recordSize;
        std::string bytes;
    };
    std::vector<Section> sections_;
};

// ---- the compiler
// ---------------------------------------------------------------------------------

struct Sub {
    int lexeme;
    uint8_t mask;
    std::string stem;       // without morpheme breaks, with its dots
    std::string stemParts;  // with them
    std::string gramm;
    std::string gloss;
    int paradigm;
};

class Compiler {
public:
    Compiler(const source::Grammar& g, Statistics& stats)
        : g_(g), stats_(stats), regexes_(stats.warnings) {}

    std::string run() {
        for (size_t i = 0; i < g_.paradigms.size(); ++i)
            paradigmIndex_.emplace(g_.paradigms[i].name, i);
        if (g_.paradigms.size() > 0xFFFF) throw Error("the grammar has too many paradigms");
        readFlexes();
        for (size_t p = 0; p < g_.paradigms.size(); ++p)
            compiled_.push_back(compileParadigm(p));
        makeSublexemes();
        makeAlphabet();
        return write();
    }

private:
    void warn(const std::string& file, int line, const std::string& what) {
        stats_.warnings.push_back(file + ":" + std::to_string(line) + ": " + what);
    }

    // ---- flexions as written -------------------------------------------------------------------

    void readFlexes() {
        raw_.resize(g_.paradigms.size());
        for (size_t p = 0; p < g_.paradigms.size(); ++p)
            for (const source::Flex& f : g_.paradigms[p].flexes)
                raw_[p].push_back(parseFlex(f));
    }

    CFlex parseFlex(const source::Flex& f) {
        CFlex out;
        out.line = f.line;
        out.gramm = f.gramm;
        std::u32string t = text::decode(f.text);
        auto fail = [&](const std::string& why) {
            throw Error("paradigms.txt:" + std::to_string(f.line) + ": flexion " + f.text + ": " +
                        why);
        };
        // <0,2>. : the stems it attaches to.
        if (!t.empty() && t[0] == U'<') {
            size_t close = t.find(U'>');
            std::u32string inner = close == std::u32string::npos ? U"" : t.substr(1, close - 1);
            bool numbers =
                !inner.empty() && inner.find_first_not_of(U"0123456789,") == std::u32string::npos;
            if (numbers) {
                for (const std::string& n : split(text::encode(inner), ',')) {
                    if (n.empty()) fail("a stem number is empty");
                    int v = std::stoi(n);
                    if (v >= static_cast<int>(kMaxStems)) fail("stem number above 7");
                    out.mask |= uint8_t(1u << v);
                }
                t = t.substr(close + 1);
            }
        }
        // Tokens as upstream splits a flexion: <.>, ., [x], runs of letters; any other
        // character is skipped.
        enum Tok { Dot, Next, Bracket, Letters };
        std::vector<std::pair<Tok, std::u32string>> toks;
        size_t i = 0;
        while (i < t.size()) {
            if (t.compare(i, 3, U"<.>") == 0) {
                toks.push_back({Next, U""});
                i += 3;
            } else if (t[i] == U'.') {
                toks.push_back({Dot, U""});
                ++i;
            } else if (t[i] == U'[') {
                size_t close = t.find_first_of(U"[]", i + 1);
                if (close != std::u32string::npos && t[close] == U']') {
                    std::u32string inner = t.substr(i + 1, close - i - 1);
                    if (inner == U".")
                        toks.push_back({Dot, U""});
                    else if (!inner.empty() && inner[0] == U'~')
                        fail("reduplication is not supported");
                    else
                        toks.push_back({Bracket, inner});
                    i = close + 1;
                } else {
                    ++i;
                }
            } else if (std::u32string_view(U".<>|[]").find(t[i]) == std::u32string_view::npos) {
                size_t end = t.find_first_of(U".<>|[]", i);
                if (end == std::u32string::npos) end = t.size();
                toks.push_back({Letters, t.substr(i, end - i)});
                i = end;
            } else {
                ++i;
            }
        }
        // The shapes a suffixing grammar writes: [.] pieces [<.>]. A flexion without its '.'
        // behaves as one with it at the start.
        size_t k = 0;
        if (k < toks.size() && toks[k].first == Dot) ++k;
        std::vector<std::string> glosses;
        if (!f.gloss.empty()) glosses = split(f.gloss, '|');
        size_t nextGloss = 0;
        for (; k < toks.size(); ++k) {
            auto& [tok, s] = toks[k];
            if (tok == Next) {
                if (k + 1 != toks.size()) fail("<.> must end the flexion");
                out.next = true;
                break;
            }
            if (tok == Dot) fail("only one '.', at the start, is supported");
            Piece p;
            if (tok == Bracket) {
                p.kind = kBracket;
                p.letters = s;
            } else {
                std::string gloss;
                if (!f.gloss.empty()) {
                    if (nextGloss < glosses.size()) {
                        gloss = glosses[nextGloss];
                    } else {
                        warn("paradigms.txt", f.line,
                             "flexion " + f.text + " has fewer glosses than parts");
                    }
                }
                ++nextGloss;
                if (gloss.size() >= 2 && gloss.front() == '[' && gloss.back() == ']')
                    fail("a gloss in brackets is not supported");
                std::string clean;
                for (char c : gloss)
                    if (c != '[' && c != ']' && c != '!' && c != '~') clean.push_back(c);
                p.gloss = clean;
                if (s == U"0") {
                    p.kind = kNull;
                } else {
                    p.kind = kText;
                    p.letters = s;
                }
            }
            out.pieces.push_back(std::move(p));
        }
        for (const Test& test : f.tests) {
            if (test.field.rfind("next", 0) == 0 ||
                (test.field.rfind("prev-", 0) == 0 && test.field != "prev-gramm"))
                fail("condition regex-" + test.field + " is not supported");
            out.tests.push_back(test);
        }
        for (const std::string& name : f.links) {
            auto it = paradigmIndex_.find(name);
            if (it == paradigmIndex_.end()) {
                warn("paradigms.txt", f.line,
                     "link to paradigm " + name + ", which does not exist, left out");
                continue;
            }
            out.links.push_back(static_cast<int>(it->second));
        }
        return out;
    }

    // ---- joining -------------------------------------------------------------------------------

    std::optional<CFlex> join(const CFlex& l, const CFlex& r) {
        CFlex j;
        if (l.mask && r.mask) {
            j.mask = l.mask & r.mask;
            if (!j.mask) return std::nullopt;
        } else {
            j.mask = l.mask ? l.mask : r.mask;
        }
        bool emptyLeft = l.length() == 0;
        j.tests = l.tests;
        for (const Test& t : r.tests) {
            if (t.field == "prev") {
                if (emptyLeft)
                    j.tests.push_back(t);
                else if (!regexes_.search(t.pattern, valueOf(l)))
                    return std::nullopt;
            } else if (t.field == "prev-gramm") {
                if (!regexes_.search(t.pattern, text::decode(l.gramm))) return std::nullopt;
            } else if (std::find(j.tests.begin(), j.tests.end(), t) == j.tests.end()) {
                j.tests.push_back(t);
            }
        }
        j.gramm = joinGramm(l.gramm, r.gramm);
        j.pieces = l.pieces;
        j.pieces.insert(j.pieces.end(), r.pieces.begin(), r.pieces.end());
        j.next = r.next;
        j.links = r.links;
        j.line = r.line;
        return j;
    }

    std::vector<CFlex> compileParadigm(size_t p) {
        struct Work {
            CFlex f;
            std::map<int, int> uses;
        };
        std::vector<Work> work;
        for (const CFlex& f : raw_[p])
            work.push_back({f, {{static_cast<int>(p), 1}}});
        for (int round = 0; round <= kRounds; ++round) {
            bool needed = std::any_of(work.begin(), work.end(),
                                      [](const Work& w) { return !w.f.final && w.f.length() < 1; });
            if (!needed) break;
            std::vector<Work> kept, grown;
            for (Work& w : work) {
                if (w.f.links.empty() || w.f.final) {
                    CFlex f = w.f;
                    f.final = true;
                    f.next = false;
                    f.links.clear();
                    kept.push_back({std::move(f), {}});
                    continue;
                }
                if (w.f.length() >= 1) {
                    kept.push_back(std::move(w));
                    continue;
                }
                for (int link : w.f.links) {
                    std::map<int, int> uses = w.uses;
                    if (++uses[link] > kRecursionLimit) continue;
                    for (const CFlex& r : raw_[link])
                        if (auto j = join(w.f, r)) grown.push_back({std::move(*j), uses});
                }
            }
            work = std::move(kept);
            bool more = !grown.empty();
            for (Work& w : grown)
                work.push_back(std::move(w));
            if (!more) break;
        }
        std::vector<CFlex> out;
        for (Work& w : work) {
            if (w.f.length() == 0 && w.f.next && !w.f.links.empty()) ++emptyContinuing_;
            out.push_back(std::move(w.f));
        }
        // The same flexion reached twice is one alternative.
        std::vector<CFlex> unique;
        std::set<std::string> seen;
        for (CFlex& f : out)
            if (seen.insert(f.key()).second) unique.push_back(std::move(f));
        return unique;
    }

    // ---- lexemes
    // ---------------------------------------------------------------------------------

    void makeSublexemes() {
        stemCount_.assign(g_.lexemes.size(), 1);
        for (size_t x = 0; x < g_.lexemes.size(); ++x) {
            const source::Lexeme& lex = g_.lexemes[x];
            std::vector<std::vector<std::string>> stems;
            for (const std::string& s : split(lex.stem, '|'))
                stems.push_back(splitOn(s, "//"));
            std::vector<std::vector<std::vector<std::string>>> paradigms;
            bool ok = true;
            for (const std::string& p : lex.paradigms) {
                std::vector<std::vector<std::string>> perStem;
                for (const std::string& part : split(p, '|'))
                    perStem.push_back(splitOn(part, "//"));
                if (perStem.size() != 1 && perStem.size() != stems.size()) ok = false;
                paradigms.push_back(std::move(perStem));
            }
            std::vector<std::string> gramms = split(lex.gramm, '|');
            std::string gloss = lex.gloss.empty() ? "STEM" : lex.gloss;
            std::vector<std::string> glosses = split(gloss, '|');
            if ((gramms.size() != 1 && gramms.size() != stems.size()) ||
                (glosses.size() != 1 && glosses.size() != stems.size()))
                ok = false;
            if (!ok) {
                warn(lex.file, lex.line,
                     "lexeme " + lex.lex +
                         ": stems, paradigms, tags or glosses do not pair up, left out");
                continue;
            }
            if (stems.size() > kMaxStems)
                throw Error(lex.file + ":" + std::to_string(lex.line) + ": more than 8 stems");
            size_t first = subs_.size();
            for (size_t s = 0; s < stems.size(); ++s) {
                std::string gramm = gramms.size() == 1 ? gramms[0] : gramms[s];
                std::string stemGloss =
                    splitOn(glosses.size() == 1 ? glosses[0] : glosses[s], "//")[0];
                std::vector<std::string> names;
                for (const auto& perStem : paradigms) {
                    const auto& v = perStem.size() == 1 ? perStem[0] : perStem[s];
                    names.insert(names.end(), v.begin(), v.end());
                }
                for (const std::string& variant : stems[s]) {
                    for (const std::string& name : names) {
                        auto it = paradigmIndex_.find(name);
                        if (it == paradigmIndex_.end()) {
                            warn(lex.file, lex.line, "lexeme " + lex.lex + ": no paradigm " + name);
                            continue;
                        }
                        std::string plain;
                        for (char c : variant)
                            if (c != '&') plain.push_back(c);
                        std::string glossParts;
                        for (char c : stemGloss)
                            glossParts.push_back(c == '&' ? '-' : c);
                        bool merged = false;
                        for (size_t k = first; k < subs_.size(); ++k) {
                            Sub& other = subs_[k];
                            if (other.stem == plain && other.paradigm == int(it->second) &&
                                other.gramm == gramm && other.gloss == glossParts) {
                                other.mask |= uint8_t(1u << s);
                                merged = true;
                            }
                        }
                        if (merged) continue;
                        subs_.push_back({static_cast<int>(x), uint8_t(1u << s), plain, variant,
                                         gramm, glossParts, static_cast<int>(it->second)});
                    }
                }
            }
            stemCount_[x] = static_cast<uint8_t>(stems.size());
        }
    }

    // ---- letters
    // ---------------------------------------------------------------------------------

    void makeAlphabet() {
        std::set<char32_t> chars;
        auto take = [&](std::u32string_view s) {
            for (char32_t c : s) {
                chars.insert(c);
                chars.insert(text::fold(c));
            }
        };
        for (const Sub& s : subs_)
            take(text::decode(s.stem));
        for (const auto& flexes : compiled_)
            for (const CFlex& f : flexes)
                for (const Piece& p : f.pieces)
                    take(p.letters);
        chars.erase(U'.');
        if (chars.size() > kMaxLetters) throw Error("the grammar uses more than 255 letters");
        for (char32_t c : chars) {
            letterOf_.emplace(c, static_cast<uint8_t>(alphabet_.size() + 1));
            alphabet_.push_back(c);
        }
        stats_.letters = alphabet_.size();
    }

    std::vector<uint8_t> lettersOf(std::u32string_view s, bool folded) const {
        std::vector<uint8_t> out;
        for (char32_t c : s)
            out.push_back(letterOf_.at(folded ? text::fold(c) : c));
        return out;
    }

    uint32_t addLetters(std::u32string_view s) {
        uint32_t at = static_cast<uint32_t>(letters_.size());
        for (uint8_t l : lettersOf(s, false))
            letters_.push_back(l);
        return at;
    }

    // ---- predicates
    // ------------------------------------------------------------------------------

    uint16_t predicate(const std::string& field, const std::string& pattern) {
        auto key = std::make_pair(field == "prev" ? std::string("stem") : field, pattern);
        auto it = predicateIndex_.find(key);
        if (it != predicateIndex_.end()) return it->second;
        Predicate p{};
        p.regex = narrow16(regexes_.index(pattern), "regexes");
        const std::string& f = key.first;
        p.field = f == "stem"    ? kStemField
                  : f == "lex"   ? kLemmaField
                  : f == "gramm" ? kGrammField
                  : f == "gloss" ? kGlossField
                  : (f == "paradigm" || f == "lexref" || f.find("incorp") != std::string::npos)
                      ? kNeverField
                      : kDataField;
        if (p.field == kDataField) p.name = strings_.id(f);
        uint16_t id = narrow16(predicates_.size(), "conditions");
        predicates_.push_back(p);
        predicateKeys_.push_back(key);
        predicateIndex_.emplace(key, id);
        return id;
    }

    bool holds(uint16_t id, const Sub& s) {
        const Predicate& p = predicates_[id];
        const source::Lexeme& lex = g_.lexemes[s.lexeme];
        auto memo = [&](const std::string& value) {
            auto key = std::make_pair(id, value);
            auto it = memo_.find(key);
            if (it != memo_.end()) return it->second;
            bool r = regexes_.search(p.regex, text::decode(value));
            memo_.emplace(key, r);
            return r;
        };
        switch (p.field) {
            case kStemField:
                return regexes_.search(p.regex, text::decode(s.stem));
            case kLemmaField:
                return memo(lex.lex);
            case kGrammField:
                return memo(lex.gramm);
            case kGlossField:
                return memo(lex.gloss.empty() ? "STEM" : lex.gloss);
            case kDataField: {
                bool any = false;
                for (const auto& [k, v] : lex.data)
                    if (k == predicateKeys_[id].first) {
                        any = true;
                        if (!memo(v)) return false;
                    }
                return any;
            }
            default:
                return false;
        }
    }

    // ---- writing
    // ---------------------------------------------------------------------------------

    uint16_t tag(const std::string& t) {
        auto it = tagIndex_.find(t);
        if (it != tagIndex_.end()) return it->second;
        uint16_t id = narrow16(tags_.size(), "tags");
        tags_.push_back(strings_.id(t));
        tagIndex_.emplace(t, id);
        return id;
    }
    std::vector<uint16_t> tagsOf(const std::string& gramm) {
        std::vector<uint16_t> out;
        if (gramm.empty()) return out;
        for (const std::string& t : split(gramm, ','))
            out.push_back(tag(t));
        return out;
    }

    static std::string anchored(const std::string& pattern) {
        size_t b = pattern.find_first_not_of("^$");
        if (b == std::string::npos) return "^$";
        size_t e = pattern.find_last_not_of("^$");
        std::string out(1, '^');
        out.append(pattern, b, e - b + 1);
        out.push_back('$');
        return out;
    }

    uint8_t conditionField(const std::string& f) {
        return f == "wf"          ? kWordForm
               : f == "lemma"     ? kWordLemma
               : f == "gramm"     ? kWordGramm
               : f == "gloss"     ? kWordGloss
               : f == "wfGlossed" ? kWordGlossed
                                  : kWordNever;
    }

    std::string write() {
        tag("");
        // Paradigms: compiled flexions with their tries.
        std::vector<format::Paradigm> paradigms;
        std::vector<Node> flexNodes;
        std::vector<Edge> flexEdges;
        std::vector<format::Flex> flexes;
        std::vector<std::set<uint16_t>> startPredicates(compiled_.size());  // as the first flexion
        std::vector<std::set<uint16_t>> anyPredicates(compiled_.size());    // at any place
        std::vector<format::Piece> pieces;
        for (size_t p = 0; p < compiled_.size(); ++p) {
            format::Paradigm out{};
            out.name = strings_.id(g_.paradigms[p].name);
            out.root = static_cast<uint32_t>(flexNodes.size());
            Trie trie;
            for (size_t k = 0; k < compiled_[p].size(); ++k) {
                std::u32string all;
                for (const Piece& piece : compiled_[p][k].pieces)
                    all += piece.letters;
                trie.insert(lettersOf(all, true), static_cast<uint32_t>(k));
                if (!compiled_[p][k].tests.empty()) out.flags |= kConditional;
            }
            std::vector<uint32_t> order =
                trie.flatten(flexNodes, flexEdges, static_cast<uint32_t>(flexes.size()));
            for (uint32_t k : order) {
                const CFlex& f = compiled_[p][k];
                format::Flex r{};
                std::u32string all;
                for (const Piece& piece : f.pieces)
                    all += piece.letters;
                r.letters = addLetters(all);
                r.letterCount = narrow8(all.size(), "a flexion");
                r.flags = (f.next ? kContinues : 0);
                r.stemMask = f.mask;
                r.pieceCount = narrow8(f.pieces.size(), "a flexion");
                r.pieces = static_cast<uint32_t>(pieces.size());
                for (const Piece& piece : f.pieces) {
                    format::Piece fp{};
                    fp.length = narrow8(piece.letters.size(), "a flexion");
                    fp.kind = piece.kind;
                    fp.gloss = strings_.id(piece.gloss);
                    pieces.push_back(fp);
                }
                std::vector<uint16_t> links;
                for (int l : f.links)
                    links.push_back(static_cast<uint16_t>(l));
                r.links = lists_.add(links);
                r.linkCount = narrow16(links.size(), "links");
                std::vector<uint16_t> tags = tagsOf(f.gramm);
                r.tags = lists_.add(tags);
                r.tagCount = narrow16(tags.size(), "tags");
                std::vector<uint16_t> prevPreds, prevRegexes, preds, prevGramm;
                for (const Test& t : f.tests) {
                    if (t.field == "prev") {
                        prevPreds.push_back(predicate("prev", t.pattern));
                        prevRegexes.push_back(narrow16(regexes_.index(t.pattern), "regexes"));
                    } else if (t.field == "prev-gramm") {
                        prevGramm.push_back(narrow16(regexes_.index(t.pattern), "regexes"));
                    } else {
                        preds.push_back(predicate(t.field, t.pattern));
                    }
                }
                if (!prevGramm.empty()) r.flags |= kCannotStart;
                r.prevPredicates = lists_.add(prevPreds);
                r.prevRegexes = lists_.add(prevRegexes);
                r.prevCount = narrow16(prevPreds.size(), "conditions");
                r.predicates = lists_.add(preds);
                r.predicateCount = narrow16(preds.size(), "conditions");
                r.prevGramm = lists_.add(prevGramm);
                r.prevGrammCount = narrow16(prevGramm.size(), "conditions");
                startPredicates[p].insert(prevPreds.begin(), prevPreds.end());
                anyPredicates[p].insert(preds.begin(), preds.end());
                flexes.push_back(r);
            }
            paradigms.push_back(out);
        }
        stats_.paradigms = paradigms.size();
        stats_.flexes = flexes.size();

        // The predicates a stem of each paradigm can meet: those of its own flexions as the
        // first, and the lexeme conditions of every flexion it can reach.
        std::vector<std::vector<uint16_t>> reachable(compiled_.size());
        for (size_t p = 0; p < compiled_.size(); ++p) {
            std::set<uint16_t> preds = startPredicates[p];
            std::vector<bool> seen(compiled_.size());
            std::vector<size_t> todo{p};
            seen[p] = true;
            while (!todo.empty()) {
                size_t q = todo.back();
                todo.pop_back();
                preds.insert(anyPredicates[q].begin(), anyPredicates[q].end());
                for (const CFlex& f : compiled_[q])
                    for (int l : f.links)
                        if (!seen[l]) {
                            seen[l] = true;
                            todo.push_back(l);
                        }
            }
            reachable[p].assign(preds.begin(), preds.end());
        }

        // Bad analyses: templates on a lemma go to the lexemes they name.
        std::vector<format::Template> templates;
        std::vector<Condition> conditions;
        std::vector<uint16_t> globalTemplates;
        struct LemmaTemplate {
            uint16_t index;
            int regex;
        };
        std::vector<LemmaTemplate> lemmaTemplates;
        auto addTemplate = [&](const source::Fields& fields, uint8_t conditional,
                               bool dropLemma) -> std::optional<int> {
            format::Template t{};
            t.conditions = static_cast<uint32_t>(conditions.size());
            t.conditional = conditional;
            std::optional<int> lemma;
            for (const auto& [field, pattern] : fields) {
                int regex = regexes_.index(anchored(pattern));
                if (field == "lemma" && dropLemma) {
                    lemma = regex;
                    continue;
                }
                Condition c{};
                c.regex = narrow16(regex, "regexes");
                c.field = conditionField(field);
                conditions.push_back(c);
            }
            t.conditionCount = narrow16(conditions.size() - t.conditions, "conditions");
            uint16_t index = narrow16(templates.size(), "templates");
            templates.push_back(t);
            if (lemma)
                lemmaTemplates.push_back({index, *lemma});
            else if (dropLemma)
                globalTemplates.push_back(index);
            return lemma;
        };
        for (const source::Template& t : g_.badAnalyses) {
            addTemplate(t.fields, t.ifExists ? 1 : 0, true);
            if (t.ifExists) addTemplate(*t.ifExists, 2, false);
        }
        stats_.templates = g_.badAnalyses.size();

        // Lexemes.
        std::vector<format::Lexeme> lexemes;
        for (size_t x = 0; x < g_.lexemes.size(); ++x) {
            const source::Lexeme& lex = g_.lexemes[x];
            format::Lexeme r{};
            r.lemma = strings_.id(lex.lex);
            r.stemCount = stemCount_[x];
            std::u32string lemma = text::decode(lex.lex);
            std::vector<uint16_t> mine;
            for (const LemmaTemplate& t : lemmaTemplates)
                if (regexes_.search(t.regex, lemma)) mine.push_back(t.index);
            r.templates = lists_.add(mine);
            r.templateCount = narrow16(mine.size(), "templates");
            for (const std::string& t : split(lex.gramm, ','))
                if (t == "PN" || t == "famn" || t == "persn" || t == "patrn" || t == "topn")
                    r.flags |= kProperName;
            r.source = strings_.id(lex.file);
            r.line = static_cast<uint32_t>(lex.line);
            lexemes.push_back(r);
        }
        stats_.lexemes = lexemes.size();

        // Lexical rules, and the stems they apply to.
        std::vector<format::Rule> rules;
        std::map<std::string, std::vector<uint16_t>> rulesByLemma, rulesByStem;
        struct StaticCondition {
            std::string field;
            int regex;
        };
        std::vector<std::vector<StaticCondition>> ruleStatic;
        for (size_t k = 0; k < g_.rules.size(); ++k) {
            const source::Rule& rule = g_.rules[k];
            format::Rule r{};
            r.index = static_cast<uint32_t>(k);
            std::string lex2, trans;
            for (const auto& [f, v] : rule.add) {
                if (f == "lex2") lex2 = v;
                if (f == "trans_ru2") trans = v;
            }
            r.lemma = strings_.id(lex2);
            r.translation = strings_.id(trans);
            r.pos = strings_.id(rule.pos);
            r.conditions = static_cast<uint32_t>(conditions.size());
            std::vector<StaticCondition> fixed;
            for (const Test& c : rule.conditions) {
                uint8_t field = conditionField(c.field);
                int regex = regexes_.index(c.pattern);
                if (field == kWordNever) {
                    fixed.push_back({c.field, regex});
                    continue;
                }
                Condition cond{};
                cond.regex = narrow16(regex, "regexes");
                cond.field = field;
                conditions.push_back(cond);
            }
            r.conditionCount = narrow16(conditions.size() - r.conditions, "conditions");
            uint16_t id = narrow16(rules.size(), "lexical rules");
            rules.push_back(r);
            ruleStatic.push_back(std::move(fixed));
            if (rule.stem)
                rulesByStem[*rule.stem].push_back(id);
            else
                rulesByLemma[*rule.lemma].push_back(id);
        }
        stats_.rules = rules.size();

        // Sublexemes, through the stem trie.
        std::vector<format::Sublexeme> subs;
        std::vector<std::vector<uint8_t>> keys;
        std::vector<uint32_t> usable;
        for (size_t k = 0; k < subs_.size(); ++k) {
            const Sub& s = subs_[k];
            std::u32string stem = text::decode(s.stem);
            // One '.' with letters before it: a stem the analyser reads from the word's start.
            if (std::count(stem.begin(), stem.end(), U'.') != 1 || stem[0] == U'.') {
                ++stats_.stemsLeftOut;
                continue;
            }
            usable.push_back(static_cast<uint32_t>(k));
        }
        Trie stemTrie;
        for (uint32_t k : usable) {
            std::u32string stem = text::decode(subs_[k].stem);
            stemTrie.insert(lettersOf(stem.substr(0, stem.find(U'.')), true), k);
        }
        std::vector<Node> stemNodes;
        std::vector<Edge> stemEdges;
        std::vector<uint32_t> order = stemTrie.flatten(stemNodes, stemEdges, 0);
        std::map<std::vector<uint64_t>, uint32_t> setIndex;
        std::vector<uint64_t> setWords;
        size_t words = (predicates_.size() + 63) / 64;
        if (words == 0) words = 1;
        for (uint32_t k : order) {
            const Sub& s = subs_[k];
            const source::Lexeme& lex = g_.lexemes[s.lexeme];
            std::u32string stem = text::decode(s.stem);
            size_t dot = stem.find(U'.');
            std::u32string parts = text::decode(s.stemParts);
            size_t partsDot = parts.find(U'.');
            format::Sublexeme r{};
            r.lexeme = static_cast<uint32_t>(s.lexeme);
            r.head = addLetters(stem.substr(0, dot));
            r.headLength = narrow8(dot, "a stem");
            r.tail = addLetters(stem.substr(dot + 1));
            r.tailLength = narrow8(stem.size() - dot - 1, "a stem");
            r.stemMask = s.mask;
            r.paradigm = static_cast<uint16_t>(s.paradigm);
            std::vector<uint16_t> tags = tagsOf(s.gramm);
            r.tags = lists_.add(tags);
            r.tagCount = narrow16(tags.size(), "tags");
            std::vector<uint64_t> set(words);
            for (uint16_t p : reachable[s.paradigm])
                if (holds(p, s)) set[p / 64] |= uint64_t(1) << (p % 64);
            auto [it, fresh] = setIndex.emplace(set, static_cast<uint32_t>(setIndex.size()));
            if (fresh) setWords.insert(setWords.end(), set.begin(), set.end());
            r.predicates = it->second;
            r.stem = strings_.id(s.stem);
            r.gloss = strings_.id(s.gloss);
            std::string head = text::encode(parts.substr(0, partsDot));
            std::string tail = text::encode(parts.substr(partsDot + 1));
            for (char& c : head)
                if (c == '&') c = '-';
            for (char& c : tail)
                if (c == '&') c = '-';
            r.glossedHead = strings_.id(head);
            r.glossedTail = strings_.id(tail);
            std::vector<uint16_t> mine;
            auto byLemma = rulesByLemma.find(lex.lex);
            if (byLemma != rulesByLemma.end()) mine = byLemma->second;
            auto byStem = rulesByStem.find(s.stem);
            if (byStem != rulesByStem.end())
                mine.insert(mine.end(), byStem->second.begin(), byStem->second.end());
            std::vector<uint16_t> kept;
            for (uint16_t id : mine) {
                bool ok = true;
                for (const StaticCondition& c : ruleStatic[id]) {
                    bool any = false;
                    for (const auto& [f, v] : lex.data)
                        if (f == c.field) {
                            any = true;
                            if (!regexes_.search(c.regex, text::decode(v))) ok = false;
                        }
                    if (!any) ok = false;
                }
                if (ok) kept.push_back(id);
            }
            std::sort(kept.begin(), kept.end());
            r.rules = lists_.add(kept);
            r.ruleCount = narrow16(kept.size(), "lexical rules");
            subs.push_back(r);
        }
        stats_.sublexemes = subs.size();
        stats_.predicates = predicates_.size();
        stats_.predicateSets = setIndex.size();
        stats_.regexes = regexes_.patterns().size();
        if (emptyContinuing_)
            stats_.warnings.push_back(
                std::to_string(emptyContinuing_) +
                " flexions without letters still wait for another after joining");

        std::vector<uint32_t> regexStrings;
        for (const std::string& pattern : regexes_.patterns())
            regexStrings.push_back(strings_.id(pattern));
        std::vector<uint8_t> fold(alphabet_.size() + 1);
        for (size_t i = 0; i < alphabet_.size(); ++i)
            fold[i + 1] = letterOf_.at(text::fold(alphabet_[i]));
        std::vector<uint32_t> alphabet(alphabet_.begin(), alphabet_.end());

        FileWriter w;
        w.records(kStringIndex, strings_.index());
        w.blob(kStringData, strings_.data());
        w.records(kAlphabet, alphabet);
        w.records(kFold, fold);
        w.records(kLetters, letters_);
        w.records(kTags, tags_);
        w.records(kU16, lists_.data());
        w.records(kLexemes, lexemes);
        w.records(kSublexemes, subs);
        w.records(kStemNodes, stemNodes);
        w.records(kStemEdges, stemEdges);
        w.records(kParadigms, paradigms);
        w.records(kFlexNodes, flexNodes);
        w.records(kFlexEdges, flexEdges);
        w.records(kFlexes, flexes);
        w.records(kPieces, pieces);
        w.records(kPredicates, predicates_);
        w.records(kPredicateSets, setWords);
        w.records(kRegexes, regexStrings);
        w.records(kTemplates, templates);
        w.records(kConditions, conditions);
        w.records(kRules, rules);
        w.records(kGlobalTemplates, globalTemplates);
        return w.finish(static_cast<uint32_t>(words));
    }

    const source::Grammar& g_;
    Statistics& stats_;
    Regexes regexes_;
    std::map<std::string, size_t> paradigmIndex_;
    std::vector<std::vector<CFlex>> raw_;
    std::vector<std::vector<CFlex>> compiled_;
    std::vector<Sub> subs_;
    std::vector<uint8_t> stemCount_;
    std::vector<char32_t> alphabet_;
    std::map<char32_t, uint8_t> letterOf_;
    std::vector<uint8_t> letters_;
    Strings strings_;
    Lists lists_;
    std::vector<uint32_t> tags_;
    std::map<std::string, uint16_t> tagIndex_;
    std::vector<Predicate> predicates_;
    std::vector<std::pair<std::string, std::string>> predicateKeys_;
    std::map<std::pair<std::string, std::string>, uint16_t> predicateIndex_;
    std::map<std::pair<uint16_t, std::string>, bool> memo_;
    size_t emptyContinuing_ = 0;
};

}  // namespace

std::string compileGrammar(const source::Grammar& grammar, Statistics& stats) {
    return Compiler(grammar, stats).run();
}

}  // namespace morph::compile
