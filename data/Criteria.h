#pragma once

#include <string>
#include <string_view>

namespace data {

// The typed text as a LIKE pattern that matches exactly that text: the wildcard characters
// stand in brackets and apostrophes are doubled, so the text can neither end the quoted
// value nor add a condition.
std::u16string literalPattern(std::u16string_view text);

// Entries whose headword begins with `text` (the Udmurt–Russian page).
std::u16string prefixCriterion(std::u16string_view text);
// Entries whose Russian words contain `text` anywhere (the Russian–Udmurt page); with the empty
// text, every entry that has Russian words.
std::u16string substringCriterion(std::u16string_view text);

}  // namespace data
