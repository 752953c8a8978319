#pragma once

// Regular expressions in the dialect the uniparser grammar is written in (Python's `re`): the
// conditions of paradigms.txt (regex-stem, regex-prev...), the templates of bad_analyses.txt and
// the conditions of the lexical rules. Literals, `.`, classes with ranges and \d \w \s, groups,
// alternation, greedy and lazy quantifiers, anchors, \b, lookahead and fixed-width lookbehind.
// Backreferences and flags are not part of that grammar and are refused.
//
// A pattern is compiled into a small program that a backtracking machine runs with a stack of
// its own, so neither a long text nor a deeply nested pattern deepens the call stack; groups
// nest at most kMaxNesting deep.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "morph/Budget.h"

namespace morph {

class Regex {
public:
    static constexpr size_t kMaxNesting = 100;
    static constexpr size_t kMaxLength = 1 << 20;  // characters of a pattern
    // The steps a search without a budget of its caller's may take: the grammar's patterns and
    // texts are short, so only a damaged file comes near it.
    static constexpr uint64_t kSearchSteps = 2'000'000;

    // Throws morph::Error naming the pattern when it is not valid or uses what is not supported.
    explicit Regex(std::u32string_view pattern);
    static Regex fromUtf8(std::string_view pattern);

    // Python's re.search: whether a match starts anywhere in text. Each step of the machine is
    // spent from budget; BudgetExhausted when it runs out.
    bool search(std::u32string_view text, Budget& budget) const;
    bool search(std::u32string_view text) const;
    // Gives back what a long search kept of the thread's memory for the next one (the analyser
    // does after each word: a word's searches share it, each grown once).
    static void releaseMemory();

    const std::u32string& pattern() const { return pattern_; }

private:
    enum class Op : uint8_t {
        Char,
        Any,
        Class,
        Begin,
        End,
        WordBoundary,
        NotWordBoundary,
        Split,        // try x, then y
        Jump,         // to x
        RepeatStart,  // repeat x: no rounds yet
        RepeatLoop,   // repeat x: another round (pc + 1) or on to its RepeatExit (y)
        RepeatRound,  // repeat x: a round begins
        RepeatEnd,    // repeat x: a round ended; again, or on past its RepeatExit
        RepeatExit,   // repeat x: on (pc + 1) when enough rounds were made
        Run,          // repeat x, greedy, of the one character instruction at pc + 1; on at pc + 2
        Look,         // its pattern from pc + 1 to LookEnd; on at x
        LookEnd,
        Match
    };
    struct Inst {
        Op op = Op::Match;
        bool negate = false;  // Look
        bool behind = false;  // Look, LookEnd
        uint32_t x = 0;       // Char: the character; Class: its index; see Op
        uint32_t y = 0;       // Split, RepeatLoop: see Op; Look: the width behind
    };
    struct Repeat {
        uint32_t min = 0, max = 0;
        bool greedy = true;
        uint32_t loop = 0, exit = 0;  // its RepeatLoop and RepeatExit
    };
    struct CharClass {
        bool negate = false;
        uint8_t classes = 0;  // \d \D \w \W \s \S as bits
        std::vector<std::pair<char32_t, char32_t>> ranges;
        uint32_t cost = 0;  // budget steps of a test beyond the first, for a class of many ranges
    };
    class Parser;
    class Machine;

    std::u32string pattern_;
    std::vector<Inst> program_;
    std::vector<Repeat> repeats_;
    std::vector<CharClass> classes_;
    // Runs of literal text every match contains: a cheap test before the machine runs.
    std::vector<std::u32string> required_;
    // Every alternative starts with ^: a match can start at the beginning only.
    bool anchored_ = false;
};

}  // namespace morph
