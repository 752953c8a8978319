#include "morph/compile/Compiler.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "morph/MorphError.h"
#include "morph/compile/Compilation.h"
#include "text/Utf8.h"

namespace morph::compile {

namespace detail {

// Upstream limits: a paradigm appears at most twice while flexions without letters are joined,
// and the joining stops after this many rounds.
constexpr int kRecursionLimit = 2;
constexpr int kRounds = 10;

std::string Compiler::run() {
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

void Compiler::readFlexes() {
    raw_.resize(g_.paradigms.size());
    for (size_t p = 0; p < g_.paradigms.size(); ++p)
        for (const source::Flex& f : g_.paradigms[p].flexes)
            raw_[p].push_back(parseFlex(f));
}

CFlex Compiler::parseFlex(const source::Flex& f) {
    CFlex out;
    out.line = f.line;
    out.gramm = f.gramm;
    std::u32string t = text::decode(f.text);
    auto fail = [&](const std::string& why) {
        throw Error("paradigms.txt:" + std::to_string(f.line) + ": flexion " + f.text + ": " + why);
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

std::optional<CFlex> Compiler::join(const CFlex& l, const CFlex& r) {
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

std::vector<CFlex> Compiler::compileParadigm(size_t p) {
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

}  // namespace detail

std::string compileGrammar(const source::Grammar& grammar, Statistics& stats) {
    return detail::Compiler(grammar, stats).run();
}

}  // namespace morph::compile
