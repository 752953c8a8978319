#pragma once

// Inside the analyser: the loaded grammar (Analyzer::Impl) and Search, which walks a word through
// the stem and flexion tries (Search.cpp) or, generating, every flexion chain of a paradigm; the
// analyses it finds are judged and made readings in Readings.cpp, forms in Forms.cpp.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "morph/Analyzer.h"
#include "morph/MorphError.h"
#include "morph/Regex.h"
#include "morph/format/CompiledFile.h"
#include "text/Utf8.h"

namespace morph {

namespace analyze {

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

}  // namespace analyze

struct Analyzer::Impl {
    std::shared_ptr<const format::CompiledFile> file;
    std::vector<Regex> regexes;
    std::vector<std::u32string> tagText;
    std::vector<char32_t> alphabet;  // letter n at n
    std::array<uint8_t, 0x500> lowLetters{};
    std::vector<std::pair<char32_t, uint8_t>> highLetters;  // sorted
    std::array<uint8_t, 256> fold{};
    size_t words = 1;
    mutable std::once_flag byLexemeOnce;
    mutable std::vector<std::vector<uint32_t>> byLexeme;

    // Reads the tables the analyser needs at hand; throws morph::Error for a damaged file.
    explicit Impl(std::shared_ptr<const format::CompiledFile> f);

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

namespace analyze {

using format::CompiledFile;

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

    // Looking up (Search.cpp).

    // The input's letters; false when a character is no letter of the grammar.
    bool setWord(const std::u32string& word);
    // Every analysis of the word set.
    std::vector<Candidate> analyses();
    // Forms of one sublexeme, for generation.
    void generate(uint32_t sublexeme, size_t maxLetters, std::vector<Candidate>& out);
    // Every chain of a paradigm whose flexions add at most maxLetters letters; they depend on
    // the paradigm alone, not on the stem.
    void walkAll(uint16_t paradigm, size_t maxLetters);
    // The candidates of a sublexeme among the chains walked (walkAll of its paradigm).
    void acceptChains(uint32_t sublexeme, const std::vector<uint32_t>& chains,
                      std::vector<Candidate>& out);

    size_t chainCount() const { return chains_.size(); }
    const Chain& chain(uint32_t i) const { return chains_[i]; }

    // Judging and showing an analysis (Readings.cpp).

    // A chain's tags as describe() gives them to a lexeme without tags of its own.
    std::vector<uint16_t> chainTags(uint32_t chain) const;
    std::u32string lettersOfChain(const Chain& c) const;
    // The letters of each flexion of a chain that adds any (Inflection.cpp).
    std::vector<std::u32string> flexionsOfChain(const Chain& c) const;
    // The strings an analysis is judged and shown by.
    void describe(Candidate& c) const;
    // Gloss and segmented form, as upstream joins a stem and its flexions; made when something
    // asks for them.
    void gloss(Candidate& c) const;
    bool meets(const format::Template& t, Candidate& c, bool skipLemma) const;
    bool meets(format::Condition cond, Candidate& c) const;
    // Whether bad_analyses.txt rejects the analysis outright; the templates that reject it
    // only beside another analysis are collected in conditional.
    bool rejected(Candidate& c, std::vector<uint16_t>* conditional) const;
    // The lexical rules that apply to the analysis.
    std::vector<Derived> derived(Candidate& c) const;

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
                   uint8_t letter) const;
    bool sameLetters(const uint8_t* grammar, size_t at, size_t count) const;
    void stem(uint32_t index, size_t headEnd, std::vector<Candidate>& out);
    void accept(uint32_t index, const format::Sublexeme& s, const std::vector<uint32_t>& found,
                std::vector<Candidate>& out);
    std::vector<uint32_t> chainsFor(uint16_t paradigm, size_t start, size_t end);
    // The flexions of a paradigm that read on from pos (or, generating, all of them).
    void walk(uint16_t paradigm, size_t pos, size_t generated, State& st, uint16_t firstParadigm);
    void visitAll(uint32_t node, size_t generated, State& st, int depth);
    // One flexion: its conditions against what precedes it, then onward or to the word's end.
    void flex(uint32_t id, size_t pos, size_t q, State& st, size_t generated);
    const Regex& regex(uint16_t i) const;
    void require(State& st, format::CompiledFile::U16List preds) const;
    // Tags of a later flexion join those before it, each once; a flexion whose tags are all
    // there already leaves an empty tag, as upstream's joined string does.
    static void joinGramm(std::vector<uint16_t>& left, format::CompiledFile::U16List right);
    std::u32string grammText(const std::vector<uint16_t>& tags) const;
    // The flexions so far as upstream writes them for a condition on what precedes: <0>.ос|ын<.>
    std::u32string leftValue(const State& st) const;
    void emit(const State& st);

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
                              std::vector<Candidate>& found);

}  // namespace analyze

}  // namespace morph
