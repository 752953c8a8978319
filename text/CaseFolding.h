#pragma once

// The one case-folding table: the engine's names, the window's filter, vrk lookup and the
// editions' index keys all fold a letter by it, so that they treat it alike.

#include <string>
#include <string_view>

namespace text {

// Simple case folding (a capital to its small letter) of Latin (with Latin-1 and Extended-A),
// Greek and Cyrillic (with its supplement, the Udmurt letters among them); every other code
// point stays. A letter and what it folds to have one key in Access's General sort order,
// except Ѣ ѣ and Ҷ ҷ, which that order keeps apart, and the letters it has no key for (Ӏ's small
// letter ӏ, the Cyrillic supplement from U+0500).
char16_t foldCase(char16_t c);
char32_t foldCase(char32_t c);
std::u16string foldCase(std::u16string_view s);

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace text
