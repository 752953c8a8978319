#pragma once

// Regular expressions in the dialect the uniparser grammar is written in (Python's `re`): the
// conditions of paradigms.txt (regex-stem, regex-prev...), the templates of bad_analyses.txt and
// the conditions of the lexical rules. Literals, `.`, classes with ranges and \d \w \s, groups,
// alternation, greedy and lazy quantifiers, anchors, \b, lookahead and fixed-width lookbehind.
// Backreferences and flags are not part of that grammar and are refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morph {

class Regex {
public:
    // Throws morph::Error naming the pattern when it is not valid or uses what is not supported.
    explicit Regex(std::u32string_view pattern);
    static Regex fromUtf8(std::string_view pattern);

    // Python's re.search: whether a match starts anywhere in text.
    bool search(std::u32string_view text) const;

    const std::u32string& pattern() const { return pattern_; }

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
        bool negate = false;        // Class, Look
        bool greedy = true;         // Repeat
        bool behind = false;        // Look
        char32_t c = 0;             // Char
        uint32_t min = 0, max = 0;  // Repeat
        int child = -1;             // Repeat, Look: a Group node
        uint32_t width = 0;         // Look behind: the fixed width of its text
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Class
        uint8_t classes = 0;                                // Class: \d \D \w \W \s \S as bits
        std::vector<std::vector<int>> alternatives;         // Group: sequences of node indexes
    };
    struct Cont;
    class Matcher;
    class Parser;

    std::u32string pattern_;
    std::vector<Node> nodes_;
    int root_ = -1;
    // Runs of literal text every match contains: a cheap test before backtracking.
    std::vector<std::u32string> required_;
    // Every alternative starts with ^: a match can start at the beginning only.
    bool anchored_ = false;
};

}  // namespace morph
