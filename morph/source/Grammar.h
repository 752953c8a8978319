#pragma once

// The uniparser grammar as its text files state it: paradigms.txt, the lexeme files, the
// lexical rule files and bad_analyses.txt, read into plain records. Nothing is compiled here.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morph::source {

// A `regex-FIELD: PATTERN` condition.
struct Test {
    std::string field;
    std::string pattern;
    auto operator<=>(const Test&) const = default;
};

struct Flex {
    std::string text;  // one variant of the -flex value
    std::string gramm;
    std::string gloss;
    std::vector<std::string> links;  // its own paradigm links, then its paradigm's, no repeats
    std::vector<Test> tests;
    int line = 0;
};

struct Paradigm {
    std::string name;
    std::vector<Flex> flexes;
    int line = 0;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Lexeme {
    std::string lex;
    std::string stem;
    std::string gramm;
    std::string gloss;
    std::vector<std::string> paradigms;
    Fields data;  // every other field (trans_ru, trans_en...) in file order
    std::string file;
    int line = 0;

    // The value of a data field, or nullptr.
    const std::string* field(std::string_view name) const;
};

struct Rule {
    std::optional<std::string> lemma;  // search lex:
    std::optional<std::string> stem;   // search stem:
    std::vector<Test> conditions;      // every other search field: a regex searched in the analysis
    Fields add;                        // lex2, trans_ru2...
    std::string file;
    int line = 0;
    std::string pos;  // part of speech named by the file (udm_lexrules_N.txt: N)
};

// One template of bad_analyses.txt: an analysis whose every named field matches is dropped.
struct Template {
    Fields fields;
    // A {"remove": {...}, "if_exists": {...}} template: remove only when another analysis of the
    // same word meets ifExists.
    std::optional<Fields> ifExists;
};

struct Grammar {
    std::vector<Paradigm> paradigms;  // a later paradigm of the same name replaces the earlier
    std::vector<Lexeme> lexemes;      // lexeme files in name order; a repeated lexeme once
    std::vector<Rule> rules;          // rule files in name order
    std::vector<Template> badAnalyses;
    std::vector<std::string> warnings;
    std::vector<std::string> files;  // the files read, in order
};

// Reads every grammar file in dir: paradigms.txt, *lexemes*.txt, *lexrules*.txt and
// bad_analyses.txt. Throws morph::Error when dir has no paradigms.txt or no lexeme file, or a
// file cannot be read.
Grammar readGrammar(const std::filesystem::path& dir);

// Reads one lexeme file's records (for tools that list headwords).
std::vector<Lexeme> readLexemes(const std::filesystem::path& file,
                                std::vector<std::string>& warnings);

}  // namespace morph::source
