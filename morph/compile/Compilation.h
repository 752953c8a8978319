#pragma once

// Inside the grammar compiler: its state, shared by its three steps, each in a file of its own:
// joining the paradigms (Compiler.cpp), the stems, letters and conditions of the lexemes
// (Lexemes.cpp) and writing the file (Writer.cpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morph/compile/Compiler.h"
#include "morph/compile/Flexion.h"
#include "morph/compile/Tables.h"
#include "morph/source/Grammar.h"

namespace morph::compile::detail {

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

    std::string run();

private:
    void warn(const std::string& file, int line, const std::string& what) {
        stats_.warnings.push_back(file + ":" + std::to_string(line) + ": " + what);
    }

    // Flexions as written, and joined (Compiler.cpp).
    void readFlexes();
    CFlex parseFlex(const source::Flex& f);
    std::optional<CFlex> join(const CFlex& l, const CFlex& r);
    std::vector<CFlex> compileParadigm(size_t p);

    // Lexemes, letters and the predicates on them (Lexemes.cpp).
    void makeSublexemes();
    void makeAlphabet();
    std::vector<uint8_t> lettersOf(std::u32string_view s, bool folded) const;
    uint32_t addLetters(std::u32string_view s);
    uint16_t predicate(const std::string& field, const std::string& pattern);
    bool holds(uint16_t id, const Sub& s);

    // The file (Writer.cpp).
    uint16_t tag(const std::string& t);
    std::vector<uint16_t> tagsOf(const std::string& gramm);
    static std::string anchored(const std::string& pattern);
    uint8_t conditionField(const std::string& f);
    std::string write();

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

}  // namespace morph::compile::detail
