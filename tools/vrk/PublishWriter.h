#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "morph/Analyzer.h"

// What vrk publish gives each format. The command reads the table row by row and hands every
// entry to the format's Writer, which writes the article out at once and keeps only the words
// it is found by and where it lies, to sort into the index at finish().
namespace vrk::publishing {

// What the command reports; the writers count the Russian words and the headwords their format
// cannot hold.
struct Summary {
    uint64_t rows = 0, entries = 0, noHeadword = 0, noArticle = 0, russianWords = 0, tooLong = 0;
    uint64_t forms = 0;         // alternative headwords written (Hunspell: the words of its .dic)
    uint64_t affixClasses = 0;  // Hunspell
};

// One entry as the writers get it: the headword on one line, the article as the table holds it,
// the Russian words that lead to it in the Russian-Udmurt direction (none when that direction is
// not written), and the other words that lead to it in the Udmurt-Russian direction (inflected
// forms, spellings without diacritics; none unless asked for).
struct Entry {
    std::u16string headword;
    const std::u16string* article;
    std::vector<std::u16string> russian;
    std::vector<std::u16string> forms;
};

// Gets the entries in table order, then finish() once; failures throw std::runtime_error.
class Writer {
public:
    virtual ~Writer() = default;
    virtual void add(const Entry& e) = 0;
    virtual void finish() = 0;
};

// A format's writer holds one output per direction asked for; finishing finishes both.
template <typename Book>
class DirectionsWriter : public Writer {
public:
    void finish() override {
        if (udmRus_) udmRus_->finish();
        if (rusUdm_) rusUdm_->finish();
    }

protected:
    explicit DirectionsWriter(Summary& summary) : summary_(summary) {}

    Summary& summary_;
    std::unique_ptr<Book> udmRus_, rusUdm_;
};

// The output's names, from FILE and --name.
struct Names {
    std::string base;    // file names
    std::string title;   // shown by the programs
    std::string source;  // FILE's name, for the description

    // One dictionary of the output, the same in every format.
    struct Book {
        std::string stem, title, description;
    };
    Book udmRus() const {
        return {base + "-udm-rus", title + " (удмуртско-русский)",
                "Udmurt-Russian dictionary from " + source + "."};
    }
    Book rusUdm() const {
        return {
            base + "-rus-udm", title + " (русско-удмуртский)",
            "Russian-Udmurt: the Russian words of " + source + " leading to the Udmurt entries."};
    }
};

// The writer of each format, with one book per direction asked for, its files in `dir`.
std::unique_ptr<Writer> makeStarDictWriter(const std::filesystem::path& dir, const Names& names,
                                           bool udmRus, bool rusUdm, Summary& summary);
std::unique_ptr<Writer> makeDslWriter(const std::filesystem::path& dir, const Names& names,
                                      bool udmRus, bool rusUdm, Summary& summary);
std::unique_ptr<Writer> makeDictdWriter(const std::filesystem::path& dir, const Names& names,
                                        bool udmRus, bool rusUdm, Summary& summary);
// The spelling dictionary udm_RU.aff/.dic: the grammar's stems, and the headwords it does not read.
std::unique_ptr<Writer> makeHunspellWriter(const std::filesystem::path& dir,
                                           const morph::Analyzer& analyzer, Summary& summary);

}  // namespace vrk::publishing
