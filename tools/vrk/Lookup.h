#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morph/Analyzer.h"

// vrk lookup's search: a word as it stands in a text to the dictionary's entries, by its
// headword, by its headword typed without diacritics, and by the lemmas of its analyses.
namespace vrk::lookup {

// One row of the dictionary table, as UTF-8 (the article's line breaks as LF).
struct Entry {
    std::string headword;
    std::string article;
};

// Every entry of the dictionary, and the keys they are found by.
class Dictionary {
public:
    void add(Entry e);
    const std::vector<Entry>& entries() const { return entries_; }

    // Entries whose headword is `word` read as the analyser reads words (lower case, letters
    // composed, stress marks dropped); those spelt exactly as `word` first, else table order.
    std::vector<uint32_t> headword(std::string_view word) const;
    // The same without diacritics: и о ж з ч е match ӥ ӧ ӝ ӟ ӵ ё either way.
    std::vector<uint32_t> withoutDiacritics(std::string_view word) const;
    // A lemma's entries: its headword, else the headword that differs only by е for ё (the
    // lexicon spells some Russian loans with ё, the dictionary's source with е, or the other way
    // round). Of several, the entries whose article names the part of speech `pos` (N, V...),
    // when any does.
    std::vector<uint32_t> lemma(std::string_view lemma, std::string_view pos) const;

private:
    using Index = std::unordered_map<std::string, std::vector<uint32_t>>;
    std::vector<Entry> entries_;
    Index exact_, folded_, yo_;
};

// The part of speech (N, V, ADJ...) an article names after its headword on its first line
// ("гурт сущ."), by the dictionary's abbreviations; empty when it names none.
std::string articlePartOfSpeech(std::string_view headword, std::string_view firstLine);

enum class Kind { Headword, WithoutDiacritics, Analysis };

// One way to an entry: the word (or part of a hyphenated word) and how it led there.
struct Way {
    Kind kind;
    std::string word;               // as looked up: the word, or a part of it
    std::string headword;           // Headword, WithoutDiacritics: the headword matched
    morph::Reading reading;         // Analysis
    std::vector<uint32_t> entries;  // into Result::entries
};

struct Result {
    std::string word;
    std::vector<Way> ways;          // headwords, then headwords without diacritics, then analyses
    std::vector<uint32_t> entries;  // into Dictionary::entries(), each once, in the order found
    // No entry, and every reading one of a kind the dictionary leaves out by design (see
    // leftOutByDesign): the readings, so that the word is answered with what it is.
    std::vector<morph::Reading> readNoEntry;
    bool found() const { return !entries.empty(); }
};

// Whether a reading is a personal name, patronymic or surname.
bool personalName(const morph::Reading& r);
// Whether a reading is of a kind the dictionary has no entries for: a personal name, patronymic
// or surname, or a Russian infinitive of mixed Udmurt text (служить карыны).
bool leftOutByDesign(const morph::Reading& r);
// A reading left out by design, for people: "Давид (имя, родительный падеж)",
// "служить (рус. инфинитив)".
std::string readingText(const morph::Reading& r);

// The words of running text: runs of Cyrillic letters (the Udmurt ӝ ӟ ӥ ӧ ӵ among them, a
// combining diaeresis or stress mark and the Latin ö ï typed for ӧ ӥ inside them), joined by
// single hyphens; digits, punctuation and Latin words are passed over.
std::vector<std::string> textWords(std::string_view text);

class Lookup {
public:
    Lookup(const Dictionary& dictionary, const morph::Analyzer& analyzer)
        : dictionary_(dictionary), analyzer_(analyzer) {}

    Result find(std::string_view word) const;

private:
    void addWay(Result& r, Way way, const std::vector<uint32_t>& entries) const;
    // `word` is looked up; `shown` is what the ways say was.
    void byHeadword(Result& r, const std::string& word, const std::string& shown, Kind kind) const;
    void byReadings(Result& r, const std::string& shown,
                    const std::vector<morph::Reading>& readings) const;

    const Dictionary& dictionary_;
    const morph::Analyzer& analyzer_;
};

}  // namespace vrk::lookup
