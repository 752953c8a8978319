#pragma once

// The letters of Udmurt text: which are letters, the diacritic fold, and a word as the grammar
// spells it.

#include <string>
#include <string_view>

namespace text {

// Letters of a word: Cyrillic (with the Udmurt letters) and Latin.
bool isLetter(char32_t c);

// The letter typed in its place on a keyboard without Udmurt letters: ӥ→и, ӧ→о, ӝ→ж, ӟ→з, ӵ→ч,
// and ё→е, the same for capitals; every other code point stays. YoOnly folds ё and Ё alone
// (a Russian loan spelt with ё in one source and with е in another).
enum class Fold { Diacritics, YoOnly };
char32_t foldDiacritics(char32_t c, Fold fold = Fold::Diacritics);
std::u32string foldDiacritics(std::u32string_view text, Fold fold = Fold::Diacritics);

// The spelling the grammar uses, made from a word as typed: lower case; a letter with a combining
// diaeresis, and the Latin ö and ï that keyboards offer for ӧ and ӥ, become the Udmurt letters;
// stress marks are dropped; the typographic hyphens become '-'.
std::u32string normalize(std::u32string_view word);

}  // namespace text
