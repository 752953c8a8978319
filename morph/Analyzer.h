#pragma once

// Udmurt morphology: a word form into its readings (lemma, part of speech, tags), from the
// grammar compiled at build time (tools/morph-compile; the file is udm.morph).
//
//   morph::Analyzer a = morph::Analyzer::open("udm.morph");
//   for (const morph::Reading& r : a.analyze("гуртъёсазы").readings)
//       std::cout << r.lemma << " (" << morph::describe(r) << ")\n";
//       // гурт (сущ., мн. ч., местный падеж, притяж. 3 л. мн. ч.)

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morph/Reading.h"

namespace morph {

namespace format {
class CompiledFile;
}

enum class Spelling {
    Strict,  // the word as written must be a form
    // A letter and its diacritic-free twin are one letter, either way: и о ж з ч е also stand
    // for ӥ ӧ ӝ ӟ ӵ ё, and a word typed with those still analyses, its letters standing for
    // themselves or the plain ones. So a typed е also reads as ё (геройесыз as геройёсыз) and a
    // typed ё as е (пулёмет as the form пулемет), as texts spell both ways: of the 20,552
    // distinct words of bench/data/udmwiki.txt, 44 are read only so. The readings spelt closest
    // to the word come first, one per lemma and tags.
    NoDiacritics,
};

struct Analysis {
    // The word as analysed: lower case, ӥ ӧ ӝ ӟ ӵ made of a letter and a combining diaeresis or
    // typed as the Latin ö ï composed, stress marks dropped, punctuation around it removed.
    std::string word;
    std::vector<Reading> readings;  // of the whole word
    // A hyphenated word that has no reading as a whole is read part by part ("ӟеч-а": ӟеч and
    // а): then parts holds each part with its readings, and readings is empty.
    struct Part {
        std::string text;
        std::vector<Reading> readings;
    };
    std::vector<Part> parts;
    // The work the reading took, in the steps of the word's budget (bench_morph reports the
    // most a word takes).
    uint64_t steps = 0;

    // The word, or each of its parts, has a reading.
    bool found() const;
};

// A lexeme of the grammar.
struct LexemeInfo {
    uint32_t id = 0;
    std::string lemma;
    std::string pos;
    std::vector<std::string> tags;
    bool properName = false;
    std::string source;  // the lexicon file and line it comes from
    uint32_t line = 0;
};

// A form the grammar generates for a lexeme.
struct GeneratedForm {
    std::string form;
    std::vector<std::string> tags;  // the lexeme's, then the form's
    size_t formTagsAt = 0;
    // A form of a lexeme a lexical rule derives (абдранэз of абдран, from абдраны): that
    // lexeme; the form comes once for each such rule.
    std::string derivedLemma;
    std::string derivedPos;
};

// The word as the analyser reads it (see Analysis::word): for matching headwords the same way.
std::string normalizedSpelling(std::string_view word);
// The word with и о ж з ч е (И О Ж З Ч Е) for ӥ ӧ ӝ ӟ ӵ ё, as typed without Udmurt letters; case
// and everything else stay. normalizedSpelling first to compare words.
std::string withoutDiacritics(std::string_view word);

class Analyzer {
public:
    // Maps the compiled grammar. Throws morph::Error for a file that is missing, truncated,
    // of another kind or damaged.
    static Analyzer open(const std::filesystem::path& compiledFile);
    static Analyzer fromFile(std::shared_ptr<const format::CompiledFile> file);

    // The readings of a word as typed (UTF-8, or UTF-16 as the engine stores text). Capitals
    // read as lower case; the lemma keeps the lexicon's capitals (proper names); a word of more
    // than 96 letters has none. Thread-safe.
    //
    // Failures: a damaged file throws morph::Error naming it, never gives a silent "no reading".
    // That includes the budget of a word, which bounds all its work (every trie, list and
    // pattern search it walks): a word of a sound grammar takes at most some 50,000 of its
    // 500,000 steps, a few milliseconds' worth, so running out means the file is damaged.
    Analysis analyze(std::string_view word, Spelling spelling = Spelling::Strict) const;
    Analysis analyze(std::u16string_view word, Spelling spelling = Spelling::Strict) const;

    size_t lexemeCount() const;
    LexemeInfo lexeme(uint32_t id) const;

    // Calls visit for each form of the lexeme the grammar generates whose flexions add at most
    // maxSuffixLetters letters, without the analyses bad_analyses.txt rejects; stops early when
    // visit returns false. Forms repeat when several analyses spell alike. A noun has some
    // thousands of forms of up to 8 added letters, a verb tens of thousands to a million. One
    // lexeme's forms have a budget of 4,000,000,000 steps (the most the forms of up to 8 letters
    // take is 250 million): morph::Error when it runs out, for a damaged file or too many
    // forms asked for.
    void forms(uint32_t lexeme, const std::function<bool(const GeneratedForm&)>& visit,
               size_t maxSuffixLetters = 20) const;

    const std::string& fileName() const;

    struct Impl;

private:
    friend class FormGenerator;
    friend struct Inflection inflectionOf(const Analyzer&, size_t);
    explicit Analyzer(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

// The forms of many lexemes, only those of chosen grammatical categories, fast enough for a whole
// lexicon: each paradigm's flexion chains are walked once and kept, and only the chains of a
// chosen category are spelt out and judged. Gives what Analyzer::forms gives for those
// categories, in the same order. Not thread-safe; the Analyzer must outlive it.
class FormGenerator {
public:
    // formTags: the categories wanted, each a form's own tags comma-joined as
    // Reading::formTags gives them ("pl,loc,3pl"; "" for a form without tags of its own).
    FormGenerator(const Analyzer& analyzer, std::vector<std::string> formTags,
                  size_t maxSuffixLetters);
    ~FormGenerator();
    FormGenerator(const FormGenerator&) = delete;
    FormGenerator& operator=(const FormGenerator&) = delete;

    void forms(uint32_t lexeme, const std::function<bool(const GeneratedForm&)>& visit);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morph
