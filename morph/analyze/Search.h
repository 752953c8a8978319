#pragma once

// Inside the analyser: the loaded grammar (Analyzer::Impl) and Search, which walks a word through
// the stem and flexion tries (Search.cpp) or, generating, every flexion chain of a paradigm; the
// analyses it finds are judged and made readings in Readings.cpp, forms in Forms.cpp.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "morph/Analyzer.h"
#include "morph/Budget.h"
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
// The steps one word's reading may take, its parts' included: far above what a word needs (the
// most a word of the real text takes is 38,369, one of 3 million forms the grammar generates
// 52,539; bench/README.md), a bound for a damaged file whose links, tries or lists loop or run
// long, and small enough that no word takes more than a few milliseconds (a step costs a few
// nanoseconds).
constexpr uint64_t kWordSteps = 500'000;
// The steps of one lexeme's forms, or of one paradigm's flexion chains: the forms of up to 8
// added letters the editions use take at most 250 million (a verb); more letters soon ask for
// more forms than can be listed.
constexpr uint64_t kGenerationSteps = 4'000'000'000;
// The error for a generation budget run out while doing `what` in the grammar file `file`.
[[noreturn]] void generationTooLong(const std::string& file, const Budget& budget,
                                    const std::string& what, size_t maxLetters);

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

    std::vector<Reading> read(const std::u32string& word, Spelling spelling, Budget& budget) const;
    // The error for a budget that ran out on a task of this file: the file, not the caller,
    // is at fault, since no task of a sound grammar comes near its budget.
    [[noreturn]] void exhausted(const Budget& budget, const std::string& task) const;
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

// Every loop spends from the budget before it runs, in steps of about the same work.
class Search {
public:
    Search(const Analyzer::Impl& impl, Spelling spelling, Budget& budget)
        : impl_(impl), f_(*impl.file), strict_(spelling == Spelling::Strict), budget_(&budget) {}

    // What the work from here on spends (FormGenerator: each lexeme's own budget).
    void setBudget(Budget& budget) { budget_ = &budget; }
    Budget& budget() const { return *budget_; }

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

    // Analysis and generation walk the same flexions two ways. Analysing: the flexions of a
    // paradigm whose letters the word has from pos on, through its trie. Generating: every
    // flexion of the paradigm, as long as the letters added stay within maxLetters_.
    void read(uint16_t paradigm, size_t pos, State& st, uint16_t firstParadigm);
    void readFlex(uint32_t id, size_t pos, size_t q, State& st);
    void generate(uint16_t paradigm, size_t generated, State& st, uint16_t firstParadigm);
    void generateFrom(uint32_t node, size_t generated, State& st, int depth);
    void generateFlex(uint32_t id, size_t generated, State& st);
    // What both ask of a flexion that follows the path so far: the stem numbers it leaves
    // (through mask), its conditions on what precedes it. False when it cannot follow.
    bool canFollow(uint32_t id, const format::Flex& fx, const State& st, uint8_t& mask);
    // Steps into the flexion, calls onward(links) for one that another must follow or emits
    // the chain at its end (when ends says it may), and steps out.
    template <typename Onward>
    void through(uint32_t id, const format::Flex& fx, uint8_t mask, State& st, bool ends,
                 Onward onward);
    const Regex& regex(uint16_t i) const;
    // A string of the file, paid for by its length.
    std::string_view string(uint32_t id) const;
    void require(State& st, format::CompiledFile::U16List preds) const;
    // Tags of a later flexion join those before it, each once; a flexion whose tags are all
    // there already leaves an empty tag, as upstream's joined string does.
    void joinGramm(std::vector<uint16_t>& left, format::CompiledFile::U16List right) const;
    std::u32string grammText(const std::vector<uint16_t>& tags) const;
    // The flexions so far as upstream writes them for a condition on what precedes: <0>.ос|ын<.>
    std::u32string leftValue(const State& st) const;
    void emit(const State& st);

    const Analyzer::Impl& impl_;
    const CompiledFile& f_;
    bool strict_;
    Budget* budget_;
    size_t maxLetters_ = 0;
    std::vector<uint8_t> letters_, folded_;
    size_t end_ = 0;
    std::vector<Chain> chains_;
    std::vector<uint32_t> flexPool_;
    std::vector<uint16_t> grammPool_;
    // The chains of a paradigm between two places of the word, once found.
    std::map<std::tuple<uint16_t, size_t, size_t>, std::vector<uint32_t>> memo_;
};

// Readings from the analyses that survive bad_analyses.txt, with the lexical rules applied.
std::vector<Reading> readings(const Analyzer::Impl& impl, Search& search,
                              std::vector<Candidate>& found);

}  // namespace analyze

}  // namespace morph
