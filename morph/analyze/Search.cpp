#include "morph/analyze/Search.h"

#include <bit>
#include <cstring>

namespace morph::analyze {

bool Search::setWord(const std::u32string& word) {
    if (word.empty() || word.size() > kMaxWordLetters) return false;
    budget_->spend(word.size());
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

std::vector<Candidate> Search::analyses() {
    std::vector<Candidate> out;
    size_t n = letters_.size();
    uint32_t node = 0;
    for (size_t i = 0;; ++i) {
        budget_->spend();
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

void Search::generate(uint32_t sublexeme, size_t maxLetters, std::vector<Candidate>& out) {
    format::Sublexeme s = f_.sublexemes[sublexeme];
    walkAll(s.paradigm, maxLetters);
    std::vector<uint32_t> all(chains_.size());
    budget_->spend(all.size());
    for (uint32_t c = 0; c < chains_.size(); ++c)
        all[c] = c;
    accept(sublexeme, s, all, out);
}

void Search::walkAll(uint16_t paradigm, size_t maxLetters) {
    maxLetters_ = maxLetters;
    chains_.clear();
    flexPool_.clear();
    grammPool_.clear();
    State st;
    generate(paradigm, 0, st, paradigm);
}

void Search::acceptChains(uint32_t sublexeme, const std::vector<uint32_t>& chains,
                          std::vector<Candidate>& out) {
    accept(sublexeme, f_.sublexemes[sublexeme], chains, out);
}

uint32_t Search::child(const CompiledFile::Table<format::Edge>& edges, const format::Node& nd,
                       uint8_t letter) const {
    if (nd.edgeCount == 0) return kNone;
    const uint8_t* span = edges.span(nd.firstEdge, nd.edgeCount);
    // Edges are sorted by letter: at most 33 halvings.
    budget_->spend(1 + std::bit_width(nd.edgeCount));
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

bool Search::sameLetters(const uint8_t* grammar, size_t at, size_t count) const {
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

void Search::stem(uint32_t index, size_t headEnd, std::vector<Candidate>& out) {
    budget_->spend();
    format::Sublexeme s = f_.sublexemes[index];
    size_t n = letters_.size();
    if (s.headLength != headEnd || headEnd + s.tailLength > n) return;
    budget_->spend(s.headLength + s.tailLength);
    if (!sameLetters(f_.letters(s.head, s.headLength), 0, s.headLength)) return;
    size_t end = n - s.tailLength;
    if (!sameLetters(f_.letters(s.tail, s.tailLength), end, s.tailLength)) return;
    std::vector<uint32_t> found = chainsFor(s.paradigm, headEnd, end);
    accept(index, s, found, out);
}

void Search::accept(uint32_t index, const format::Sublexeme& s, const std::vector<uint32_t>& found,
                    std::vector<Candidate>& out) {
    if (found.empty()) return;
    format::Lexeme lx = f_.lexemes[s.lexeme];
    uint64_t have[kMaxWords] = {};
    f_.predicateSet(s.predicates, have);
    for (uint32_t c : found) {
        budget_->spend(1 + impl_.words);
        const Chain& ch = chains_[c];
        if (ch.mask && lx.stemCount > 1) {
            int highest = 31 - std::countl_zero(uint32_t(ch.mask));
            if (highest >= lx.stemCount || !(ch.mask & s.stemMask)) continue;
        }
        bool ok = true;
        for (size_t w = 0; w < impl_.words; ++w)
            ok &= (ch.required[w] & ~have[w]) == 0;
        if (!ok) continue;
        budget_->spend(16);  // a candidate is made and kept
        Candidate cand;
        cand.sublexeme = index;
        cand.chain = c;
        cand.sub = s;
        cand.lexeme = lx;
        out.push_back(std::move(cand));
    }
}

std::vector<uint32_t> Search::chainsFor(uint16_t paradigm, size_t start, size_t end) {
    budget_->spend();
    auto key = std::make_tuple(paradigm, start, end);
    auto known = memo_.find(key);
    if (known == memo_.end()) {
        size_t before = chains_.size();
        end_ = end;
        State st;
        read(paradigm, start, st, paradigm);
        std::vector<uint32_t> chains;
        budget_->spend(chains_.size() - before);
        for (size_t c = before; c < chains_.size(); ++c)
            chains.push_back(static_cast<uint32_t>(c));
        known = memo_.emplace(key, std::move(chains)).first;
    }
    budget_->spend(known->second.size());
    return known->second;
}

void Search::read(uint16_t paradigm, size_t pos, State& st, uint16_t firstParadigm) {
    if (st.path.empty()) st.firstParadigm = firstParadigm;
    format::Paradigm p = f_.paradigms[paradigm];
    uint32_t node = p.root;
    size_t q = pos;
    while (true) {
        budget_->spend();
        format::Node nd = f_.flexNodes[node];
        for (uint32_t k = 0; k < nd.itemCount; ++k)
            readFlex(nd.firstItem + k, pos, q, st);
        if (q >= end_) break;
        uint32_t next = child(f_.flexEdges, nd, folded_[q]);
        if (next == kNone) break;
        if (next >= f_.flexNodes.size()) f_.damaged("flexion tries");
        node = next;
        ++q;
    }
}

void Search::readFlex(uint32_t id, size_t pos, size_t q, State& st) {
    budget_->spend();
    format::Flex fx = f_.flexes[id];
    if (fx.letterCount != q - pos) return;
    budget_->spend(fx.letterCount);
    if (!sameLetters(f_.letters(fx.letters, fx.letterCount), pos, fx.letterCount)) return;
    uint8_t mask;
    if (!canFollow(id, fx, st, mask)) return;
    through(id, fx, mask, st, q == end_,
            [&](uint16_t link) { read(link, q, st, st.firstParadigm); });
}

void Search::generate(uint16_t paradigm, size_t generated, State& st, uint16_t firstParadigm) {
    if (st.path.empty()) st.firstParadigm = firstParadigm;
    generateFrom(f_.paradigms[paradigm].root, generated, st, 0);
}

void Search::generateFrom(uint32_t node, size_t generated, State& st, int depth) {
    if (depth > 64) f_.damaged("flexion tries");
    budget_->spend();
    format::Node nd = f_.flexNodes[node];
    for (uint32_t k = 0; k < nd.itemCount; ++k)
        generateFlex(nd.firstItem + k, generated, st);
    for (uint32_t e = 0; e < nd.edgeCount; ++e) {
        budget_->spend();
        uint32_t next = f_.flexEdges[nd.firstEdge + e].target;
        if (next >= f_.flexNodes.size()) f_.damaged("flexion tries");
        generateFrom(next, generated, st, depth + 1);
    }
}

void Search::generateFlex(uint32_t id, size_t generated, State& st) {
    budget_->spend();
    format::Flex fx = f_.flexes[id];
    f_.letters(fx.letters, fx.letterCount);  // checked, though generation needs only the count
    generated += fx.letterCount;
    if (generated > maxLetters_) return;
    uint8_t mask;
    if (!canFollow(id, fx, st, mask)) return;
    through(id, fx, mask, st, true,
            [&](uint16_t link) { generate(link, generated, st, st.firstParadigm); });
}

bool Search::canFollow(uint32_t id, const format::Flex& fx, const State& st, uint8_t& mask) {
    mask = fx.stemMask;
    if (st.path.empty()) return !(fx.flags & format::kCannotStart);
    budget_->spend(st.path.size());
    int uses = 0;
    for (size_t k = 1; k < st.path.size(); ++k)
        uses += st.path[k] == id;
    if (st.path[0] == id && !(f_.paradigms[st.firstParadigm].flags & format::kConditional)) ++uses;
    if (uses >= kRecursionLimit) return false;
    if (st.mask && fx.stemMask) {
        mask = st.mask & fx.stemMask;
        if (!mask) return false;
    } else {
        mask = st.mask ? st.mask : fx.stemMask;
    }
    if (fx.prevCount) {
        std::u32string left = leftValue(st);
        format::CompiledFile::U16List rx = f_.list(fx.prevRegexes, fx.prevCount);
        for (size_t k = 0; k < rx.size(); ++k) {
            budget_->spend();
            if (!regex(rx[k]).search(left, *budget_)) return false;
        }
    }
    if (fx.prevGrammCount) {
        std::u32string left = grammText(st.gramm);
        format::CompiledFile::U16List rx = f_.list(fx.prevGramm, fx.prevGrammCount);
        for (size_t k = 0; k < rx.size(); ++k) {
            budget_->spend();
            if (!regex(rx[k]).search(left, *budget_)) return false;
        }
    }
    return true;
}

template <typename Onward>
void Search::through(uint32_t id, const format::Flex& fx, uint8_t mask, State& st, bool ends,
                     Onward onward) {
    budget_->spend();
    // Joining only appends to the tags: their length is all there is to put back.
    const uint8_t savedMask = st.mask;
    const Bits savedRequired = st.required;
    const size_t savedTags = st.gramm.size();
    st.mask = mask;
    if (st.path.empty()) require(st, f_.list(fx.prevPredicates, fx.prevCount));
    require(st, f_.list(fx.predicates, fx.predicateCount));
    joinGramm(st.gramm, f_.list(fx.tags, fx.tagCount));
    st.path.push_back(id);
    if (fx.flags & format::kContinues) {
        if (st.path.size() < kMaxChain) {
            format::CompiledFile::U16List links = f_.list(fx.links, fx.linkCount);
            for (size_t k = 0; k < links.size(); ++k) {
                budget_->spend();
                if (links[k] >= f_.paradigms.size()) f_.damaged("paradigm links");
                onward(links[k]);
            }
        }
    } else if (ends) {
        emit(st);
    }
    st.path.pop_back();
    st.mask = savedMask;
    st.required = savedRequired;
    st.gramm.resize(savedTags);
}

const Regex& Search::regex(uint16_t i) const {
    if (i >= impl_.regexes.size()) f_.damaged("regular expressions");
    return impl_.regexes[i];
}

void Search::require(State& st, format::CompiledFile::U16List preds) const {
    budget_->spend(preds.size());
    for (size_t k = 0; k < preds.size(); ++k) {
        uint16_t p = preds[k];
        if (p / 64 >= impl_.words) f_.damaged("conditions");
        st.required[p / 64] |= uint64_t(1) << (p % 64);
    }
}

void Search::joinGramm(std::vector<uint16_t>& left, format::CompiledFile::U16List right) const {
    if (right.size() == 0) return;
    budget_->spend(right.size() * (left.size() + 1));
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

std::u32string Search::grammText(const std::vector<uint16_t>& tags) const {
    budget_->spend(tags.size());
    std::u32string s;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (i) s += U',';
        if (tags[i] < impl_.tagText.size()) {
            budget_->spend(impl_.tagText[tags[i]].size());
            s += impl_.tagText[tags[i]];
        }
    }
    return s;
}

std::u32string Search::leftValue(const State& st) const {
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
        budget_->spend(1 + 2 * fx.letterCount + fx.pieceCount);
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

void Search::emit(const State& st) {
    // A chain is some 90 bytes kept, and its flexions and tags.
    budget_->spend(8 + st.path.size() + st.gramm.size());
    Chain c;
    c.first = static_cast<uint32_t>(flexPool_.size());
    c.count = static_cast<uint16_t>(st.path.size());
    flexPool_.insert(flexPool_.end(), st.path.begin(), st.path.end());
    c.mask = st.mask;
    c.required = st.required;
    c.grammFirst = static_cast<uint32_t>(grammPool_.size());
    if (st.gramm.size() > UINT16_MAX) f_.damaged("flexion tags");
    c.grammCount = static_cast<uint16_t>(st.gramm.size());
    grammPool_.insert(grammPool_.end(), st.gramm.begin(), st.gramm.end());
    chains_.push_back(c);
}

}  // namespace morph::analyze
