#include "morph/Analyzer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "morph/Error.h"
#include "morph/Regex.h"
#include "morph/format/CompiledFile.h"
#include "morph/text/Utf8.h"

namespace morph {

using format::CompiledFile;

namespace {

// Limits that keep a damaged file or an absurd word from running long: no Udmurt word comes
// near them.
constexpr size_t kMaxWordLetters = 96;
constexpr size_t kMaxChain = 24;
constexpr size_t kMaxWords = 8;  // predicate set words the analyser supports
constexpr int kRecursionLimit = 2;
// Flexions one word may try, or one lexeme's forms: far above what the grammar needs, a bound
// for a damaged file whose links or tries loop.
constexpr uint64_t kAnalysisSteps = 1'000'000;
constexpr uint64_t kGenerationSteps = 200'000'000;

using Bits = std::array<uint64_t, kMaxWords>;

// Upstream's tidying of glosses and segmented forms: no doubled or dangling separators.
std::string tidy(std::string s) {
    auto strip = [](std::string& t) {
        size_t b = t.find_first_not_of("-~=");
        size_t e = t.find_last_not_of("-~=");
        t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    };
    auto collapse = [](const std::string& t, std::string_view after, char run) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            out.push_back(t[i]);
            if (after.find(t[i]) != std::string_view::npos)
                while (i + 1 < t.size() && t[i + 1] == run)
                    ++i;
        }
        return out;
    };
    s = collapse(s, ">~-=", '-');
    strip(s);
    s = collapse(s, ">~=", '=');
    strip(s);
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '-') {
            out.push_back(s[i++]);
            continue;
        }
        size_t j = i;
        while (j < s.size() && s[j] == '-')
            ++j;
        bool drop = j == s.size() || s[j] == '<' || s[j] == '~' || s[j] == '=';
        if (!drop) out.append(j - i, '-');
        i = j;
    }
    strip(out);
    return out;
}

// Characters upstream removes around a token before it analyses it.
bool trimmed(char32_t c) {
    return std::u32string_view(U"-=<>[]/():;.,_!?*").find(c) != std::u32string_view::npos;
}

}  // namespace

std::string normalizedSpelling(std::string_view word) {
    return text::encode(text::normalize(text::decode(word)));
}

std::string withoutDiacritics(std::string_view word) {
    return text::encode(text::fold(text::decode(word)));
}

std::string Reading::gramm() const {
    std::string s;
    for (size_t i = 0; i < tags.size(); ++i)
        s += (i ? "," : "") + tags[i];
    return s;
}

bool Analysis::found() const {
    if (!readings.empty()) return true;
    if (parts.empty()) return false;
    for (const Part& p : parts)
        if (p.readings.empty()) return false;
    return true;
}

struct Analyzer::Impl {
    std::shared_ptr<const CompiledFile> file;
    std::vector<Regex> regexes;
    std::vector<std::u32string> tagText;
    std::vector<char32_t> alphabet;  // letter n at n
    std::array<uint8_t, 0x500> lowLetters{};
    std::vector<std::pair<char32_t, uint8_t>> highLetters;  // sorted
    std::array<uint8_t, 256> fold{};
    size_t words = 1;
    mutable std::once_flag byLexemeOnce;
    mutable std::vector<std::vector<uint32_t>> byLexeme;

    explicit Impl(std::shared_ptr<const CompiledFile> f) : file(std::move(f)) {
        const CompiledFile& c = *file;
        words = c.predicateWords();
        if (words > kMaxWords) throw Error(c.name() + ": too many conditions for this program");
        regexes.reserve(c.regexes.size());
        for (size_t i = 0; i < c.regexes.size(); ++i) {
            try {
                regexes.push_back(Regex::fromUtf8(c.string(c.regexes[i])));
            } catch (const Error& e) {
                throw Error(c.name() + " is damaged: " + e.what());
            }
        }
        for (size_t i = 0; i < c.tags.size(); ++i)
            tagText.push_back(text::decode(c.string(c.tags[i])));
        alphabet.push_back(0);
        for (size_t i = 0; i < c.alphabet.size(); ++i) {
            char32_t cp = c.alphabet[i];
            alphabet.push_back(cp);
            uint8_t id = static_cast<uint8_t>(i + 1);
            if (cp < lowLetters.size())
                lowLetters[cp] = id;
            else
                highLetters.emplace_back(cp, id);
            uint8_t folded = c.fold[i + 1];
            if (folded == 0 || folded > c.alphabet.size())
                throw Error(c.name() + " is damaged: its letter folding names no letter");
            fold[id] = folded;
        }
        std::sort(highLetters.begin(), highLetters.end());
    }

    uint8_t letterOf(char32_t c) const {
        if (c < lowLetters.size()) return lowLetters[c];
        auto it =
            std::lower_bound(highLetters.begin(), highLetters.end(), std::make_pair(c, uint8_t(0)));
        return it != highLetters.end() && it->first == c ? it->second : 0;
    }

    std::u32string lettersText(uint32_t offset, size_t count) const {
        const uint8_t* l = file->letters(offset, count);
        std::u32string s(count, U' ');
        for (size_t i = 0; i < count; ++i)
            s[i] = l[i] < alphabet.size() ? alphabet[l[i]] : U'?';
        return s;
    }

    const std::vector<std::vector<uint32_t>>& sublexemesByLexeme() const {
        std::call_once(byLexemeOnce, [&] {
            byLexeme.assign(file->lexemes.size(), {});
            for (size_t i = 0; i < file->sublexemes.size(); ++i) {
                uint32_t x = file->sublexemes[i].lexeme;
                if (x >= byLexeme.size()) file->damaged("stems");
                byLexeme[x].push_back(static_cast<uint32_t>(i));
            }
        });
        return byLexeme;
    }

    std::vector<Reading> read(const std::u32string& word, Spelling spelling) const;
};

namespace {

// A way through the paradigms: the flexions after the stem, and what they require of it.
struct Chain {
    uint32_t first = 0;  // in Search::flexPool
    uint16_t count = 0;
    uint8_t mask = 0;
    Bits required{};
    uint32_t grammFirst = 0;  // in Search::grammPool
    uint16_t grammCount = 0;
};

// An analysis found, before its strings are made.
struct Candidate {
    uint32_t sublexeme;
    uint32_t chain;
    format::Sublexeme sub;
    format::Lexeme lexeme;
    std::u32string form, lemma, gramm, gloss, segmented;
    bool glossed = false;  // gloss and segmented made
    std::vector<uint16_t> tags;
    size_t formTagsAt = 0;
};

// What a lexical rule adds to an analysis.
struct Derived {
    std::string lemma, pos, translation;
};

class Search {
public:
    Search(const Analyzer::Impl& impl, Spelling spelling)
        : impl_(impl), f_(*impl.file), strict_(spelling == Spelling::Strict) {}

    // The input's letters; false when a character is no letter of the grammar.
    bool setWord(const std::u32string& word) {
        if (word.empty() || word.size() > kMaxWordLetters) return false;
        letters_.resize(word.size());
        folded_.resize(word.size());
        for (size_t i = 0; i < word.size(); ++i) {
            uint8_t l = impl_.letterOf(word[i]);
            if (!l) return false;
            letters_[i] = l;
            folded_[i] = impl_.fold[l];
        }
        return true;
    }

    // Every analysis of the word set.
    std::vector<Candidate> analyses() {
        std::vector<Candidate> out;
        size_t n = letters_.size();
        uint32_t node = 0;
        for (size_t i = 0;; ++i) {
            format::Node nd = f_.stemNodes[node];
            for (uint32_t k = 0; k < nd.itemCount; ++k)
                stem(nd.firstItem + k, i, out);
            if (i == n) break;
            uint32_t next = child(f_.stemEdges, nd, folded_[i]);
            if (next == kNone) break;
            if (next >= f_.stemNodes.size()) f_.damaged("stem trie");
            node = next;
        }
        return out;
    }

    // Forms of one sublexeme, for generation.
    void generate(uint32_t sublexeme, size_t maxLetters, std::vector<Candidate>& out) {
        format::Sublexeme s = f_.sublexemes[sublexeme];
        walkAll(s.paradigm, maxLetters);
        std::vector<uint32_t> all(chains_.size());
        for (uint32_t c = 0; c < chains_.size(); ++c)
            all[c] = c;
        accept(sublexeme, s, all, out);
    }

    // Every chain of a paradigm whose flexions add at most maxLetters letters; they depend on
    // the paradigm alone, not on the stem.
    void walkAll(uint16_t paradigm, size_t maxLetters) {
        generating_ = true;
        maxLetters_ = maxLetters;
        chains_.clear();
        flexPool_.clear();
        grammPool_.clear();
        State st;
        walk(paradigm, 0, 0, st, paradigm);
    }

    // The candidates of a sublexeme among the chains walked (walkAll of its paradigm).
    void acceptChains(uint32_t sublexeme, const std::vector<uint32_t>& chains,
                      std::vector<Candidate>& out) {
        accept(sublexeme, f_.sublexemes[sublexeme], chains, out);
    }

    size_t chainCount() const { return chains_.size(); }
    // A chain's tags as describe() gives them to a lexeme without tags of its own.
    std::vector<uint16_t> chainTags(uint32_t chain) const {
        const Chain& ch = chains_[chain];
        std::vector<uint16_t> out;
        for (uint16_t k = 0; k < ch.grammCount; ++k)
            if (uint16_t t = grammPool_[ch.grammFirst + k]; t != 0) {
                if (t >= impl_.tagText.size()) f_.damaged("tags");
                out.push_back(t);
            }
        return out;
    }

    std::u32string lettersOfChain(const Chain& c) const {
        std::u32string s;
        for (uint16_t k = 0; k < c.count; ++k) {
            format::Flex fx = f_.flexes[flexPool_[c.first + k]];
            s += impl_.lettersText(fx.letters, fx.letterCount);
        }
        return s;
    }

    // The strings an analysis is judged and shown by.
    void describe(Candidate& c) const {
        const Chain& ch = chains_[c.chain];
        std::u32string head = impl_.lettersText(c.sub.head, c.sub.headLength);
        std::u32string tail = impl_.lettersText(c.sub.tail, c.sub.tailLength);
        c.form = head + lettersOfChain(ch) + tail;
        c.lemma = text::decode(f_.string(c.lexeme.lemma));
        // Tags: the lexeme's, then the form's that the lexeme lacks.
        format::CompiledFile::U16List lexTags = f_.list(c.sub.tags, c.sub.tagCount);
        for (size_t i = 0; i < lexTags.size(); ++i) {
            if (lexTags[i] >= impl_.tagText.size()) f_.damaged("tags");
            if (lexTags[i] != 0) c.tags.push_back(lexTags[i]);
        }
        c.formTagsAt = c.tags.size();
        for (uint16_t k = 0; k < ch.grammCount; ++k) {
            uint16_t t = grammPool_[ch.grammFirst + k];
            if (t >= impl_.tagText.size()) f_.damaged("tags");
            if (t == 0) continue;
            bool had = false;
            for (size_t i = 0; i < c.formTagsAt; ++i)
                had |= c.tags[i] == t;
            if (!had) c.tags.push_back(t);
        }
        for (size_t i = 0; i < c.tags.size(); ++i) {
            if (i) c.gramm += U',';
            if (c.tags[i] < impl_.tagText.size()) c.gramm += impl_.tagText[c.tags[i]];
        }
    }

    // Gloss and segmented form, as upstream joins a stem and its flexions; made when something
    // asks for them.
    void gloss(Candidate& c) const {
        if (c.glossed) return;
        c.glossed = true;
        const Chain& ch = chains_[c.chain];
        std::string stemGloss(f_.string(c.sub.gloss));
        std::string gloss, infixes, segmented(f_.string(c.sub.glossedHead));
        if (c.sub.headLength) gloss = stemGloss;
        struct P {
            format::Piece piece;
            std::u32string letters;
        };
        std::vector<P> pieces;
        for (uint16_t k = 0; k < ch.count; ++k) {
            format::Flex fx = f_.flexes[flexPool_[ch.first + k]];
            std::u32string letters = impl_.lettersText(fx.letters, fx.letterCount);
            size_t at = 0;
            for (uint8_t p = 0; p < fx.pieceCount; ++p) {
                format::Piece piece = f_.pieces[fx.pieces + p];
                if (at + piece.length > letters.size()) f_.damaged("flexion pieces");
                pieces.push_back({piece, letters.substr(at, piece.length)});
                at += piece.length;
            }
        }
        for (size_t k = 0; k < pieces.size(); ++k) {
            const P& p = pieces[k];
            std::string letters = text::encode(p.letters);
            if (p.piece.kind == format::kBracket) {
                segmented += letters;
                continue;
            }
            if (letters.empty()) letters = "∅";
            // An affix with stem letters after it is glossed as an infix.
            bool infix = false;
            for (size_t j = k + 1; j < pieces.size(); ++j)
                infix |= pieces[j].piece.kind == format::kBracket;
            std::string g(f_.string(p.piece.gloss));
            if (infix) {
                infixes += "<" + g + ">";
                segmented += "<" + letters + ">";
            } else {
                gloss += "-" + g + "-";
                segmented += "-" + letters + "-";
            }
        }
        if (c.sub.tailLength) {
            segmented += f_.string(c.sub.glossedTail);
            gloss += stemGloss;
        }
        c.gloss = text::decode(tidy(infixes + gloss));
        c.segmented = text::decode(tidy(segmented));
    }

    bool meets(const format::Template& t, Candidate& c, bool skipLemma) const {
        for (uint16_t k = 0; k < t.conditionCount; ++k) {
            format::Condition cond = f_.conditions[t.conditions + k];
            if (cond.field == format::kWordLemma && skipLemma) continue;
            if (!meets(cond, c)) return false;
        }
        return true;
    }

    bool meets(format::Condition cond, Candidate& c) const {
        if (cond.field == format::kWordGloss || cond.field == format::kWordGlossed) gloss(c);
        const std::u32string* s = nullptr;
        switch (cond.field) {
            case format::kWordForm:
                s = &c.form;
                break;
            case format::kWordLemma:
                s = &c.lemma;
                break;
            case format::kWordGramm:
                s = &c.gramm;
                break;
            case format::kWordGloss:
                s = &c.gloss;
                break;
            case format::kWordGlossed:
                s = &c.segmented;
                break;
            default:
                return false;
        }
        if (cond.regex >= impl_.regexes.size()) f_.damaged("regular expressions");
        return impl_.regexes[cond.regex].search(*s);
    }

    // Whether bad_analyses.txt rejects the analysis outright; the templates that reject it
    // only beside another analysis are collected in conditional.
    bool rejected(Candidate& c, std::vector<uint16_t>* conditional) const {
        auto judge = [&](uint16_t index, bool ownLemma) {
            format::Template t = f_.templates[index];
            if (t.conditional == 2) return false;
            if (!meets(t, c, ownLemma)) return false;
            if (t.conditional == 1) {
                if (conditional) conditional->push_back(index);
                return false;
            }
            return true;
        };
        format::CompiledFile::U16List own = f_.list(c.lexeme.templates, c.lexeme.templateCount);
        for (size_t i = 0; i < own.size(); ++i)
            if (judge(own[i], true)) return true;
        for (size_t i = 0; i < f_.globalTemplates.size(); ++i)
            if (judge(f_.globalTemplates[i], false)) return true;
        return false;
    }

    // The lexical rules that apply to the analysis.
    std::vector<Derived> derived(Candidate& c) const {
        std::vector<Derived> out;
        format::CompiledFile::U16List rules = f_.list(c.sub.rules, c.sub.ruleCount);
        for (size_t k = 0; k < rules.size(); ++k) {
            format::Rule rule = f_.rules[rules[k]];
            bool ok = true;
            for (uint16_t q = 0; q < rule.conditionCount && ok; ++q)
                ok = meets(f_.conditions[rule.conditions + q], c);
            if (ok)
                out.push_back({std::string(f_.string(rule.lemma)), std::string(f_.string(rule.pos)),
                               std::string(f_.string(rule.translation))});
        }
        return out;
    }

    const Chain& chain(uint32_t i) const { return chains_[i]; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct State {
        std::vector<uint32_t> path;
        uint8_t mask = 0;
        Bits required{};
        std::vector<uint16_t> gramm;
        uint16_t firstParadigm = 0;
    };

    uint32_t child(const CompiledFile::Table<format::Edge>& edges, const format::Node& nd,
                   uint8_t letter) const {
        if (nd.edgeCount == 0) return kNone;
        const uint8_t* span = edges.span(nd.firstEdge, nd.edgeCount);
        // Edges are sorted by letter.
        size_t lo = 0, hi = nd.edgeCount;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            format::Edge e;
            std::memcpy(&e, span + mid * sizeof e, sizeof e);
            if (e.letter == letter) return e.target;
            if (e.letter < letter)
                lo = mid + 1;
            else
                hi = mid;
        }
        return kNone;
    }

    bool sameLetters(const uint8_t* grammar, size_t at, size_t count) const {
        for (size_t k = 0; k < count; ++k) {
            uint8_t g = grammar[k];
            if (strict_) {
                if (g != letters_[at + k]) return false;
            } else if (impl_.fold[g] != folded_[at + k]) {
                return false;
            }
        }
        return true;
    }

    void stem(uint32_t index, size_t headEnd, std::vector<Candidate>& out) {
        format::Sublexeme s = f_.sublexemes[index];
        size_t n = letters_.size();
        if (s.headLength != headEnd || headEnd + s.tailLength > n) return;
        if (!sameLetters(f_.letters(s.head, s.headLength), 0, s.headLength)) return;
        size_t end = n - s.tailLength;
        if (!sameLetters(f_.letters(s.tail, s.tailLength), end, s.tailLength)) return;
        std::vector<uint32_t> found = chainsFor(s.paradigm, headEnd, end);
        accept(index, s, found, out);
    }

    void accept(uint32_t index, const format::Sublexeme& s, const std::vector<uint32_t>& found,
                std::vector<Candidate>& out) {
        if (found.empty()) return;
        format::Lexeme lx = f_.lexemes[s.lexeme];
        uint64_t have[kMaxWords] = {};
        f_.predicateSet(s.predicates, have);
        for (uint32_t c : found) {
            const Chain& ch = chains_[c];
            if (ch.mask && lx.stemCount > 1) {
                int highest = 31 - std::countl_zero(uint32_t(ch.mask));
                if (highest >= lx.stemCount || !(ch.mask & s.stemMask)) continue;
            }
            bool ok = true;
            for (size_t w = 0; w < impl_.words; ++w)
                ok &= (ch.required[w] & ~have[w]) == 0;
            if (!ok) continue;
            Candidate cand;
            cand.sublexeme = index;
            cand.chain = c;
            cand.sub = s;
            cand.lexeme = lx;
            out.push_back(std::move(cand));
        }
    }

    std::vector<uint32_t> chainsFor(uint16_t paradigm, size_t start, size_t end) {
        for (const Memo& m : memo_)
            if (m.paradigm == paradigm && m.start == start && m.end == end) return m.chains;
        size_t before = chains_.size();
        end_ = end;
        State st;
        walk(paradigm, start, 0, st, paradigm);
        Memo m{paradigm, start, end, {}};
        for (size_t c = before; c < chains_.size(); ++c)
            m.chains.push_back(static_cast<uint32_t>(c));
        memo_.push_back(m);
        return m.chains;
    }

    // The flexions of a paradigm that read on from pos (or, generating, all of them).
    void walk(uint16_t paradigm, size_t pos, size_t generated, State& st, uint16_t firstParadigm) {
        if (st.path.empty()) st.firstParadigm = firstParadigm;
        format::Paradigm p = f_.paradigms[paradigm];
        if (generating_) {
            visitAll(p.root, generated, st, 0);
            return;
        }
        uint32_t node = p.root;
        size_t q = pos;
        while (true) {
            format::Node nd = f_.flexNodes[node];
            for (uint32_t k = 0; k < nd.itemCount; ++k)
                flex(nd.firstItem + k, pos, q, st, 0);
            if (q >= end_) break;
            uint32_t next = child(f_.flexEdges, nd, folded_[q]);
            if (next == kNone) break;
            if (next >= f_.flexNodes.size()) f_.damaged("flexion tries");
            node = next;
            ++q;
        }
    }

    void visitAll(uint32_t node, size_t generated, State& st, int depth) {
        if (depth > 64) f_.damaged("flexion tries");
        if (++steps_ > kGenerationSteps) f_.damaged("flexion tries");
        format::Node nd = f_.flexNodes[node];
        for (uint32_t k = 0; k < nd.itemCount; ++k)
            flex(nd.firstItem + k, 0, 0, st, generated);
        for (uint32_t e = 0; e < nd.edgeCount; ++e) {
            uint32_t next = f_.flexEdges[nd.firstEdge + e].target;
            if (next >= f_.flexNodes.size()) f_.damaged("flexion tries");
            visitAll(next, generated, st, depth + 1);
        }
    }

    // One flexion: its conditions against what precedes it, then onward or to the word's end.
    void flex(uint32_t id, size_t pos, size_t q, State& st, size_t generated) {
        if (++steps_ > (generating_ ? kGenerationSteps : kAnalysisSteps))
            f_.damaged("paradigm links");
        format::Flex fx = f_.flexes[id];
        const uint8_t* letters = f_.letters(fx.letters, fx.letterCount);
        if (generating_) {
            generated += fx.letterCount;
            if (generated > maxLetters_) return;
        } else if (fx.letterCount != q - pos || !sameLetters(letters, pos, fx.letterCount)) {
            return;
        }
        bool first = st.path.empty();
        uint8_t mask = fx.stemMask;
        if (first) {
            if (fx.flags & format::kCannotStart) return;
        } else {
            int uses = 0;
            for (size_t k = 1; k < st.path.size(); ++k)
                uses += st.path[k] == id;
            if (st.path[0] == id && !(f_.paradigms[st.firstParadigm].flags & format::kConditional))
                ++uses;
            if (uses >= kRecursionLimit) return;
            if (st.mask && fx.stemMask) {
                mask = st.mask & fx.stemMask;
                if (!mask) return;
            } else {
                mask = st.mask ? st.mask : fx.stemMask;
            }
            if (fx.prevCount) {
                std::u32string left = leftValue(st);
                format::CompiledFile::U16List rx = f_.list(fx.prevRegexes, fx.prevCount);
                for (size_t k = 0; k < rx.size(); ++k)
                    if (!regex(rx[k]).search(left)) return;
            }
            if (fx.prevGrammCount) {
                std::u32string left = grammText(st.gramm);
                format::CompiledFile::U16List rx = f_.list(fx.prevGramm, fx.prevGrammCount);
                for (size_t k = 0; k < rx.size(); ++k)
                    if (!regex(rx[k]).search(left)) return;
            }
        }
        // Step in.
        State saved{{}, st.mask, st.required, st.gramm, st.firstParadigm};
        st.mask = mask;
        if (first) require(st, f_.list(fx.prevPredicates, fx.prevCount));
        require(st, f_.list(fx.predicates, fx.predicateCount));
        joinGramm(st.gramm, f_.list(fx.tags, fx.tagCount));
        st.path.push_back(id);
        if (fx.flags & format::kContinues) {
            if (st.path.size() < kMaxChain) {
                format::CompiledFile::U16List links = f_.list(fx.links, fx.linkCount);
                for (size_t k = 0; k < links.size(); ++k) {
                    if (links[k] >= f_.paradigms.size()) f_.damaged("paradigm links");
                    if (generating_)
                        walk(links[k], 0, generated, st, st.firstParadigm);
                    else
                        walk(links[k], q, 0, st, st.firstParadigm);
                }
            }
        } else if (generating_ || q == end_) {
            emit(st);
        }
        st.path.pop_back();
        st.mask = saved.mask;
        st.required = saved.required;
        st.gramm = std::move(saved.gramm);
    }

    const Regex& regex(uint16_t i) const {
        if (i >= impl_.regexes.size()) f_.damaged("regular expressions");
        return impl_.regexes[i];
    }

    void require(State& st, format::CompiledFile::U16List preds) const {
        for (size_t k = 0; k < preds.size(); ++k) {
            uint16_t p = preds[k];
            if (p / 64 >= impl_.words) f_.damaged("conditions");
            st.required[p / 64] |= uint64_t(1) << (p % 64);
        }
    }

    // Tags of a later flexion join those before it, each once; a flexion whose tags are all
    // there already leaves an empty tag, as upstream's joined string does.
    static void joinGramm(std::vector<uint16_t>& left, format::CompiledFile::U16List right) {
        if (right.size() == 0) return;
        if (left.empty()) {
            for (size_t k = 0; k < right.size(); ++k)
                left.push_back(right[k]);
            return;
        }
        size_t had = left.size();
        bool added = false;
        for (size_t k = 0; k < right.size(); ++k) {
            uint16_t t = right[k];
            if (t == 0) continue;
            if (std::find(left.begin(), left.begin() + had, t) != left.begin() + had) continue;
            left.push_back(t);
            added = true;
        }
        if (!added) left.push_back(0);
    }

    std::u32string grammText(const std::vector<uint16_t>& tags) const {
        std::u32string s;
        for (size_t i = 0; i < tags.size(); ++i) {
            if (i) s += U',';
            if (tags[i] < impl_.tagText.size()) s += impl_.tagText[tags[i]];
        }
        return s;
    }

    // The flexions so far as upstream writes them for a condition on what precedes: <0>.ос|ын<.>
    std::u32string leftValue(const State& st) const {
        std::u32string v;
        if (st.mask) {
            v += U'<';
            bool firstNumber = true;
            for (int n = 0; n < 8; ++n)
                if (st.mask & (1 << n)) {
                    if (!firstNumber) v += U',';
                    v += char32_t(U'0' + n);
                    firstNumber = false;
                }
            v += U'>';
        }
        v += U'.';
        for (uint32_t id : st.path) {
            format::Flex fx = f_.flexes[id];
            std::u32string letters = impl_.lettersText(fx.letters, fx.letterCount);
            size_t at = 0;
            for (uint8_t p = 0; p < fx.pieceCount; ++p) {
                format::Piece piece = f_.pieces[fx.pieces + p];
                if (at + piece.length > letters.size()) f_.damaged("flexion pieces");
                if (piece.length) {
                    if (std::u32string_view(U".[]<>").find(v.back()) == std::u32string_view::npos)
                        v += U'|';
                    v += letters.substr(at, piece.length);
                }
                at += piece.length;
            }
        }
        v += U"<.>";
        return v;
    }

    void emit(const State& st) {
        Chain c;
        c.first = static_cast<uint32_t>(flexPool_.size());
        c.count = static_cast<uint16_t>(st.path.size());
        flexPool_.insert(flexPool_.end(), st.path.begin(), st.path.end());
        c.mask = st.mask;
        c.required = st.required;
        c.grammFirst = static_cast<uint32_t>(grammPool_.size());
        c.grammCount = static_cast<uint16_t>(st.gramm.size());
        grammPool_.insert(grammPool_.end(), st.gramm.begin(), st.gramm.end());
        chains_.push_back(c);
    }

    struct Memo {
        uint16_t paradigm;
        size_t start, end;
        std::vector<uint32_t> chains;
    };

    const Analyzer::Impl& impl_;
    const CompiledFile& f_;
    bool strict_;
    bool generating_ = false;
    size_t maxLetters_ = 0;
    std::vector<uint8_t> letters_, folded_;
    size_t end_ = 0;
    std::vector<Chain> chains_;
    std::vector<uint32_t> flexPool_;
    std::vector<uint16_t> grammPool_;
    std::vector<Memo> memo_;
    uint64_t steps_ = 0;
};

// Readings from the analyses that survive bad_analyses.txt, with the lexical rules applied.
std::vector<Reading> readings(const Analyzer::Impl& impl, Search& search,
                              std::vector<Candidate>& found) {
    const CompiledFile& f = *impl.file;
    std::vector<bool> dropped(found.size());
    std::vector<std::vector<uint16_t>> conditional(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        search.describe(found[i]);
        dropped[i] = search.rejected(found[i], &conditional[i]);
    }
    // A template that rejects an analysis only beside another: the next template names that one.
    for (size_t i = 0; i < found.size(); ++i)
        for (uint16_t t : conditional[i]) {
            if (t + 1u >= f.templates.size()) f.damaged("rejected analyses");
            format::Template other = f.templates[t + 1];
            for (size_t j = 0; j < found.size() && !dropped[i]; ++j)
                if (j != i && search.meets(other, found[j], false)) dropped[i] = true;
        }
    std::vector<Reading> out;
    std::vector<std::string> keys;
    for (size_t i = 0; i < found.size(); ++i) {
        if (dropped[i]) continue;
        Candidate& c = found[i];
        search.gloss(c);
        Reading r;
        r.lemma = text::encode(c.lemma);
        for (uint16_t t : c.tags)
            r.tags.push_back(text::encode(impl.tagText[t]));
        r.formTagsAt = c.formTagsAt;
        r.pos = r.tags.empty() ? std::string() : r.tags[0];
        r.form = text::encode(c.form);
        r.gloss = text::encode(c.gloss);
        r.segmented = text::encode(c.segmented);
        r.properName = c.lexeme.flags & format::kProperName;
        r.lexeme = c.sub.lexeme;
        std::vector<Reading> variants;
        for (const Derived& d : search.derived(c)) {
            Reading v = r;
            v.derivedLemma = d.lemma;
            v.derivedPos = d.pos;
            v.derivedTranslation = d.translation;
            variants.push_back(std::move(v));
        }
        if (variants.empty()) variants.push_back(std::move(r));
        for (Reading& v : variants) {
            std::string key = v.lemma + '\x1f' + v.gramm() + '\x1f' + v.form + '\x1f' +
                              v.derivedLemma + '\x1f' + v.derivedTranslation;
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(std::move(key));
            out.push_back(std::move(v));
        }
    }
    return out;
}

}  // namespace

std::vector<Reading> Analyzer::Impl::read(const std::u32string& word, Spelling spelling) const {
    Search search(*this, spelling);
    if (!search.setWord(word)) return {};
    std::vector<Candidate> found = search.analyses();
    std::vector<Reading> out = readings(*this, search, found);
    if (spelling == Spelling::NoDiacritics && out.size() > 1) {
        // The spellings closest to the one typed first, and one reading per lemma and tags: the
        // one spelt closest.
        auto distance = [&](const Reading& r) {
            std::u32string form = text::decode(r.form);
            size_t d = form.size() == word.size() ? 0 : word.size() + form.size();
            for (size_t i = 0; i < form.size() && i < word.size(); ++i)
                d += form[i] != word[i];
            return d;
        };
        std::vector<std::pair<size_t, Reading>> ranked;
        for (Reading& r : out)
            ranked.emplace_back(distance(r), std::move(r));
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out.clear();
        std::vector<std::string> seen;
        for (auto& [d, r] : ranked) {
            std::string key = r.lemma + '\x1f' + r.gramm() + '\x1f' + r.derivedLemma + '\x1f' +
                              r.derivedTranslation;
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(std::move(key));
            out.push_back(std::move(r));
        }
    }
    return out;
}

namespace {

// A generated candidate, judged and handed on; false when visit asks to stop.
bool visitCandidate(const Analyzer::Impl& impl, Search& search, Candidate& c,
                    const std::function<bool(const GeneratedForm&)>& visit) {
    search.describe(c);
    if (search.rejected(c, nullptr)) return true;
    GeneratedForm g;
    g.form = text::encode(c.form);
    for (uint16_t t : c.tags)
        g.tags.push_back(text::encode(impl.tagText[t]));
    g.formTagsAt = c.formTagsAt;
    std::vector<Derived> derived = search.derived(c);
    if (derived.empty()) return visit(g);
    for (Derived& d : derived) {
        GeneratedForm v = g;
        v.derivedLemma = std::move(d.lemma);
        v.derivedPos = std::move(d.pos);
        if (!visit(v)) return false;
    }
    return true;
}

}  // namespace

Analyzer Analyzer::open(const std::filesystem::path& compiledFile) {
    return fromFile(CompiledFile::open(compiledFile));
}

Analyzer Analyzer::fromFile(std::shared_ptr<const CompiledFile> file) {
    return Analyzer(std::make_shared<const Impl>(std::move(file)));
}

Analysis Analyzer::analyze(std::string_view word, Spelling spelling) const {
    Analysis a;
    std::u32string w = text::normalize(text::decode(word));
    size_t b = 0, e = w.size();
    while (b < e && (trimmed(w[b]) || w[b] == U' '))
        ++b;
    while (e > b && (trimmed(w[e - 1]) || w[e - 1] == U' '))
        --e;
    w = w.substr(b, e - b);
    a.word = text::encode(w);
    a.readings = impl_->read(w, spelling);
    if (a.readings.empty() && w.find(U'-') != std::u32string::npos) {
        size_t start = 0;
        while (start <= w.size()) {
            size_t hyphen = w.find(U'-', start);
            if (hyphen == std::u32string::npos) hyphen = w.size();
            if (hyphen > start) {
                std::u32string part = w.substr(start, hyphen - start);
                a.parts.push_back({text::encode(part), impl_->read(part, spelling)});
            }
            start = hyphen + 1;
        }
    }
    return a;
}

Analysis Analyzer::analyze(std::u16string_view word, Spelling spelling) const {
    return analyze(std::string_view(text::fromUtf16(word)), spelling);
}

size_t Analyzer::lexemeCount() const {
    return impl_->file->lexemes.size();
}

LexemeInfo Analyzer::lexeme(uint32_t id) const {
    const CompiledFile& f = *impl_->file;
    if (id >= f.lexemes.size()) throw Error("no lexeme " + std::to_string(id) + " in " + f.name());
    format::Lexeme x = f.lexemes[id];
    LexemeInfo info;
    info.id = id;
    info.lemma = f.string(x.lemma);
    info.properName = x.flags & format::kProperName;
    info.source = f.string(x.source);
    info.line = x.line;
    const auto& subs = impl_->sublexemesByLexeme();
    if (!subs[id].empty()) {
        format::Sublexeme s = f.sublexemes[subs[id][0]];
        format::CompiledFile::U16List tags = f.list(s.tags, s.tagCount);
        for (size_t i = 0; i < tags.size(); ++i) {
            if (tags[i] >= impl_->tagText.size()) f.damaged("tags");
            info.tags.push_back(text::encode(impl_->tagText[tags[i]]));
        }
    }
    if (!info.tags.empty()) info.pos = info.tags[0];
    return info;
}

void Analyzer::forms(uint32_t lexeme, const std::function<bool(const GeneratedForm&)>& visit,
                     size_t maxSuffixLetters) const {
    const auto& subs = impl_->sublexemesByLexeme();
    if (lexeme >= subs.size())
        throw Error("no lexeme " + std::to_string(lexeme) + " in " + fileName());
    for (uint32_t s : subs[lexeme]) {
        Search search(*impl_, Spelling::Strict);
        std::vector<Candidate> found;
        search.generate(s, maxSuffixLetters, found);
        for (Candidate& c : found)
            if (!visitCandidate(*impl_, search, c, visit)) return;
    }
}

struct FormGenerator::State {
    const Analyzer::Impl& impl;
    std::vector<std::u32string> wanted;  // sorted
    size_t maxLetters;
    struct Walked {
        std::unique_ptr<Search> search;
        std::vector<std::vector<uint16_t>> tags;  // of each chain
        // The chains of a wanted category for a lexeme with the given tags of its own, which its
        // forms' tags leave out; lexemes of one paradigm mostly share them.
        std::map<std::vector<uint16_t>, std::vector<uint32_t>> chainsFor;
    };
    std::unordered_map<uint16_t, Walked> paradigms;

    bool isWanted(const std::vector<uint16_t>& tags, const std::vector<uint16_t>& own) const {
        std::u32string joined;
        bool first = true;
        for (uint16_t t : tags) {
            if (std::find(own.begin(), own.end(), t) != own.end()) continue;
            if (!first) joined += U',';
            first = false;
            joined += impl.tagText[t];
        }
        return std::binary_search(wanted.begin(), wanted.end(), joined);
    }

    const std::vector<uint32_t>& chains(uint16_t paradigm, const std::vector<uint16_t>& own) {
        auto it = paradigms.find(paradigm);
        if (it == paradigms.end()) {
            Walked w;
            w.search = std::make_unique<Search>(impl, Spelling::Strict);
            w.search->walkAll(paradigm, maxLetters);
            for (uint32_t c = 0; c < w.search->chainCount(); ++c)
                w.tags.push_back(w.search->chainTags(c));
            it = paradigms.emplace(paradigm, std::move(w)).first;
        }
        Walked& w = it->second;
        auto known = w.chainsFor.find(own);
        if (known != w.chainsFor.end()) return known->second;
        std::vector<uint32_t> out;
        for (uint32_t c = 0; c < w.tags.size(); ++c)
            if (isWanted(w.tags[c], own)) out.push_back(c);
        return w.chainsFor.emplace(own, std::move(out)).first->second;
    }
};

FormGenerator::FormGenerator(const Analyzer& analyzer, std::vector<std::string> formTags,
                             size_t maxSuffixLetters)
    : state_(std::make_unique<State>(State{*analyzer.impl_, {}, maxSuffixLetters, {}})) {
    for (const std::string& t : formTags)
        state_->wanted.push_back(text::decode(t));
    std::sort(state_->wanted.begin(), state_->wanted.end());
}

FormGenerator::~FormGenerator() = default;

void FormGenerator::forms(uint32_t lexeme, const std::function<bool(const GeneratedForm&)>& visit) {
    const Analyzer::Impl& impl = state_->impl;
    const CompiledFile& f = *impl.file;
    const auto& subs = impl.sublexemesByLexeme();
    if (lexeme >= subs.size())
        throw Error("no lexeme " + std::to_string(lexeme) + " in " + f.name());
    for (uint32_t s : subs[lexeme]) {
        format::Sublexeme sub = f.sublexemes[s];
        std::vector<uint16_t> own;
        format::CompiledFile::U16List lexTags = f.list(sub.tags, sub.tagCount);
        for (size_t i = 0; i < lexTags.size(); ++i)
            if (lexTags[i] != 0) own.push_back(lexTags[i]);
        const std::vector<uint32_t>& chains = state_->chains(sub.paradigm, own);
        Search& search = *state_->paradigms.at(sub.paradigm).search;
        std::vector<Candidate> found;
        search.acceptChains(s, chains, found);
        for (Candidate& c : found)
            if (!visitCandidate(impl, search, c, visit)) return;
    }
}

const std::string& Analyzer::fileName() const {
    return impl_->file->name();
}

}  // namespace morph
