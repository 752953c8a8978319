#pragma once

// A reading in plain Russian grammatical terms, for people: "сущ., мн. ч., местный падеж,
// притяж. 3 л. мн. ч.". Every tag the Udmurt grammar uses has a term; the abbreviations of the
// parts of speech are those of the dictionary's articles.

#include <string>
#include <string_view>

#include "morph/Reading.h"

namespace morph {

// "сущ." for N, "гл." for V...; empty for a tag that is no part of speech.
std::string_view partOfSpeechName(std::string_view pos);

// The Russian term of any tag of the grammar ("местный падеж" for loc, "одуш." for anim); empty
// for a tag the grammar does not use.
std::string_view tagName(std::string_view tag);

// The part of speech and the form's grammar, comma-separated, in a fixed order: derivation,
// non-finite form, mood, tense, negation, number, case, possessor, person; the lexeme's own
// classes (animate, transitive, loanword...) are left out.
std::string describe(const Reading& reading);

// "гурт (сущ., мн. ч., местный падеж, притяж. 3 л. мн. ч.)"; a reading a lexical rule gives its
// own lexeme names that lexeme too: "абдран ← абдраны (гл., отглаг. сущ.)".
std::string summary(const Reading& reading);

}  // namespace morph
