#pragma once

// The lexicon's inflection laid out for spelling dictionaries (Hunspell): every stem of the
// grammar with the class of endings it takes. Two stems of one class take the same endings; an
// ending is the letters its flexions add after the stem, flexion by flexion, so that a writer can
// split it where one paradigm hands on to the next.
//
//   morph::Inflection inf = morph::inflectionOf(analyzer, 12);
//   for (const morph::InflectedStem& s : inf.stems)
//       for (uint32_t e : inf.classes[s.inflection])
//           ...  // s.stem + the pieces of inf.endings[e], one form of lexeme s.lexeme

#include <cstdint>
#include <string>
#include <vector>

#include "morph/Analyzer.h"

namespace morph {

struct InflectedStem {
    uint32_t lexeme = 0;      // Analyzer::lexeme
    std::string stem;         // the letters before the flexions, as the grammar spells them
    uint32_t inflection = 0;  // into Inflection::classes
};

struct Inflection {
    // The letters of one flexion (or of a stem's part after its flexions), each string once.
    std::vector<std::string> pieces;
    // An ending: the pieces its flexions add, in order, the flexions that add none left out.
    // An ending of no pieces is the stem alone.
    std::vector<std::vector<uint32_t>> endings;
    // A class: the endings its stems take, sorted, each once.
    std::vector<std::vector<uint32_t>> classes;
    // In the grammar's order of stems.
    std::vector<InflectedStem> stems;
};

// Every stem with its endings of at most maxSuffixLetters letters. The analyses bad_analyses.txt
// rejects are not taken out (they depend on the whole word, not on the class).
Inflection inflectionOf(const Analyzer& analyzer, size_t maxSuffixLetters);

}  // namespace morph
