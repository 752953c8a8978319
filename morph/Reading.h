#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morph {

// One analysis of a word: which lexeme it is a form of, and which form.
struct Reading {
    // The lexeme's lemma as the lexicon writes it ("гурт", "Ижкар"), and its part of speech
    // (N, V, ADJ, ADV, IMIT, PRO, ADVPRO, ADJPRO, PART, INTRJ, POST, NUM, CNJ, PREDIC, PARENTH,
    // PREP). The dictionary has one entry per lemma and part of speech.
    std::string lemma;
    std::string pos;
    // Every tag of the analysis in the grammar's order: the lexeme's (pos first: N, anim...),
    // then the form's (pl, loc, 3pl...). formTagsAt is where the form's begin.
    std::vector<std::string> tags;
    size_t formTagsAt = 0;
    // The word as the grammar spells it: with ӥ ӧ ӝ ӟ ӵ ё where it was typed without them.
    std::string form;
    // Morphemes: gloss "STEM-PL-LOC-3PL", segmented "гурт-ъёс-а-зы".
    std::string gloss;
    std::string segmented;
    // A lexical rule of the grammar gave this form a lexeme of its own: derivedLemma (may be
    // empty when the rule only gives a translation) with part of speech derivedPos and the
    // Russian translation the rule gives.
    std::string derivedLemma;
    std::string derivedPos;
    std::string derivedTranslation;
    // A personal, family or place name and the like (tagged PN, persn, famn, patrn or topn).
    bool properName = false;
    // The lexeme in the compiled grammar (Analyzer::lexeme); valid for one compiled file.
    uint32_t lexeme = 0;

    std::span<const std::string> lexemeTags() const {
        return std::span(tags).subspan(0, std::min(formTagsAt, tags.size()));
    }
    std::span<const std::string> formTags() const {
        return std::span(tags).subspan(std::min(formTagsAt, tags.size()));
    }
    // The tags joined by commas, as uniparser prints them: "N,pl,loc,3pl".
    std::string gramm() const;
};

}  // namespace morph
