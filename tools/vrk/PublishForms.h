#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "morph/Analyzer.h"

// The alternative headwords vrk publish gives an Udmurt entry: the headword as typed without
// diacritics, and the inflected forms of the entry's lexemes in the grammatical categories
// chosen below, with their spellings without diacritics.
namespace vrk::publishing {

class FormLister {
public:
    explicit FormLister(const morph::Analyzer& analyzer);
    ~FormLister();

    // The entry's alternative headwords, sorted, each once, the headword itself not among them.
    // The part of speech is the one its article names after the headword ("гурт сущ."); an
    // article that names none takes the forms of every lexeme of that lemma.
    std::vector<std::u16string> forms(std::u16string_view headword, std::u16string_view article);

    // The categories listed: part of speech, then the form's own tags comma-joined.
    static const std::map<std::string, std::vector<std::string>>& categories();

private:
    const morph::Analyzer& analyzer_;
    std::unique_ptr<morph::FormGenerator> generator_;
    std::map<std::string, std::vector<uint32_t>> lexemes_;  // by lemma as the analyser reads it
};

}  // namespace vrk::publishing
