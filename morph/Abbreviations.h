#pragma once

// Grammatical terms as a printed dictionary abbreviates them in its articles ("род. п.",
// "притяж."-less "3 л. ед. ч.", "упр. дат. п."), where Russian.h spells them out for a reading.

#include <string_view>

namespace morph {

// The short term of a tag of the grammar: a case ("местн. п."), number ("мн. ч."), person with
// number ("3 л. ед. ч."; a caller that means a possessor puts "притяж." before it), tense,
// derivation ("возвр.-страд."), conjugation ("2-е спряж.") or government ("упр. вх. п."); empty
// for a tag that has none.
std::string_view abbreviation(std::string_view tag);

}  // namespace morph
