// The lexicon as stems and classes of endings (Inflection.h), on the chains Search walks: a
// paradigm's chains are walked once, and a stem's class is the chains its stem numbers and
// conditions let through.

#include "morph/Inflection.h"

#include <bit>
#include <map>
#include <tuple>
#include <unordered_map>

#include "morph/analyze/Search.h"

namespace morph {

using namespace analyze;

// Empty flexions are left out: a chain of three whose middle one has no letters gives two strings,
// and chains that differ only in empty flexions give equal lists.
std::vector<std::u32string> Search::flexionsOfChain(const Chain& c) const {
    std::vector<std::u32string> out;
    for (uint16_t k = 0; k < c.count; ++k) {
        format::Flex fx = f_.flexes[flexPool_[c.first + k]];
        if (fx.letterCount) out.push_back(impl_.lettersText(fx.letters, fx.letterCount));
    }
    return out;
}

namespace {

struct VectorHash {
    size_t operator()(const std::vector<uint32_t>& v) const {
        size_t h = v.size();
        for (uint32_t x : v)
            h = h * 1000003u ^ x;
        return h;
    }
};

// A paradigm's chains as the classes need them.
struct WalkedChain {
    std::vector<uint32_t> pieces;
    uint8_t mask;
    Bits required;
};

}  // namespace

// Each level is numbered on first sight and refers to the one below by index: stems to classes,
// classes to endings, endings to pieces. Entries are only appended, so a number once given stays
// valid.
Inflection inflectionOf(const Analyzer& analyzer, size_t maxSuffixLetters) {
    const Analyzer::Impl& impl = *analyzer.impl_;
    const format::CompiledFile& f = *impl.file;
    Inflection out;
    std::unordered_map<std::string, uint32_t> pieceIds;
    auto piece = [&](const std::u32string& letters) {
        std::string s = text::encode(letters);
        // The id offered is the current size, the place a new string will take; for a known string
        // emplace ignores it and hands back the old id.
        auto [it, added] = pieceIds.emplace(s, uint32_t(out.pieces.size()));
        if (added) out.pieces.push_back(std::move(s));
        return it->second;
    };
    std::unordered_map<std::vector<uint32_t>, uint32_t, VectorHash> endingIds, classIds;
    auto ending = [&](std::vector<uint32_t> pieces) {
        auto [it, added] = endingIds.emplace(pieces, uint32_t(out.endings.size()));
        if (added) out.endings.push_back(std::move(pieces));
        return it->second;
    };

    std::unordered_map<uint16_t, std::vector<WalkedChain>> walked;
    // What decides a stem's class: its paradigm, conditions, stem numbers and tail.
    using Key = std::tuple<uint16_t, uint32_t, uint8_t, uint8_t, std::string>;
    std::map<Key, uint32_t> classOf;
    for (uint32_t s = 0; s < f.sublexemes.size(); ++s) {
        format::Sublexeme sub = f.sublexemes[s];
        format::Lexeme lx = f.lexemes[sub.lexeme];
        // With a single stem its number decides nothing, so the count becomes 0: the mask test
        // below is skipped and the key holds mask 0, which lets such stems share a class whatever
        // their masks.
        const uint8_t stemCount = lx.stemCount > 1 ? lx.stemCount : 0;
        const std::string tail = text::encode(impl.lettersText(sub.tail, sub.tailLength));
        Key key{sub.paradigm, sub.predicates, stemCount ? sub.stemMask : 0, stemCount, tail};
        auto known = classOf.find(key);
        uint32_t klass;
        if (known != classOf.end()) {
            klass = known->second;
        } else {
            auto w = walked.find(sub.paradigm);
            if (w == walked.end()) {
                Budget budget(kGenerationSteps);
                Search search(impl, Spelling::Strict, budget);
                try {
                    search.walkAll(sub.paradigm, maxSuffixLetters);
                } catch (const BudgetExhausted&) {
                    generationTooLong(f.name(), budget,
                                      "walking paradigm " + std::to_string(sub.paradigm),
                                      maxSuffixLetters);
                }
                std::vector<WalkedChain> chains;
                for (uint32_t c = 0; c < search.chainCount(); ++c) {
                    const Chain& ch = search.chain(c);
                    // Copied out of the Search, which ends with this block, while the chains are
                    // kept for later sublexemes of the paradigm.
                    WalkedChain wc{{}, ch.mask, ch.required};
                    for (const std::u32string& p : search.flexionsOfChain(ch))
                        wc.pieces.push_back(piece(p));
                    chains.push_back(std::move(wc));
                }
                w = walked.emplace(sub.paradigm, std::move(chains)).first;
            }
            uint64_t have[kMaxWords] = {};
            f.predicateSet(sub.predicates, have);
            // The 0 for an empty tail is only a filler. It can also be a real piece id, so the
            // check of tail below must keep it from being used.
            const uint32_t tailPiece = tail.empty() ? 0 : piece(text::decode(tail));
            std::vector<uint32_t> endings;
            for (const WalkedChain& ch : w->second) {
                if (ch.mask && stemCount) {
                    // The highest stem number the chain names must exist, and one of its numbers
                    // must be this stem's. Mask 6 gives 31 - 29 = 2, so a lexeme of two stems
                    // skips the chain, and one of three takes it if the stem's mask has bit 1 or
                    // 2. The zero test above keeps the result from being -1.
                    int highest = 31 - std::countl_zero(uint32_t(ch.mask));
                    if (highest >= stemCount || !(ch.mask & sub.stemMask)) continue;
                }
                bool ok = true;
                // A bit left over is a required condition the sublexeme lacks: required 5 with
                // have 1 leaves 4, and the chain is dropped.
                for (size_t k = 0; k < impl.words; ++k)
                    ok &= (ch.required[k] & ~have[k]) == 0;
                if (!ok) continue;
                std::vector<uint32_t> pieces = ch.pieces;
                if (!tail.empty()) pieces.push_back(tailPiece);
                endings.push_back(ending(std::move(pieces)));
            }
            // A class is a set: sorting and removing repeats gives stems with the same endings the
            // same class, however many chains lead to them and in whatever order.
            std::sort(endings.begin(), endings.end());
            endings.erase(std::unique(endings.begin(), endings.end()), endings.end());
            auto [it, added] = classIds.emplace(endings, uint32_t(out.classes.size()));
            if (added) out.classes.push_back(std::move(endings));
            klass = it->second;
            classOf.emplace(std::move(key), klass);
        }
        out.stems.push_back(
            {sub.lexeme, text::encode(impl.lettersText(sub.head, sub.headLength)), klass});
    }
    return out;
}

}  // namespace morph
