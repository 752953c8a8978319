#pragma once

// Compiles the uniparser grammar into the file the analyser maps (see format/Layout.h).
//
// Paradigms are joined the way the upstream analyser prepares them: each flexion that carries
// no letters is replaced by its joins with the flexions of the paradigms it links to, until every
// flexion has letters or ends the word; each paradigm appears at most twice on the way. Flexions
// with letters keep their links; the analyser follows those while it reads a word. Conditions on
// the lexeme (stem, lemma, tags) are evaluated here, once per stem, into a set of predicates.

#include <string>
#include <vector>

#include "morph/source/Grammar.h"

namespace morph::compile {

struct Statistics {
    size_t lexemes = 0;
    size_t sublexemes = 0;
    size_t stemsLeftOut = 0;  // stems the analyser cannot use (no '.' or several)
    size_t paradigms = 0;
    size_t flexes = 0;  // compiled flexions, all paradigms
    size_t predicates = 0;
    size_t predicateSets = 0;
    size_t regexes = 0;
    size_t rules = 0;
    size_t templates = 0;
    size_t letters = 0;  // alphabet size
    std::vector<std::string> warnings;
};

// The compiled file's bytes. The same grammar always gives the same bytes. Throws morph::Error
// for what the format cannot hold or the grammar states in a way the analyser does not support.
std::string compileGrammar(const source::Grammar& grammar, Statistics& stats);

}  // namespace morph::compile
