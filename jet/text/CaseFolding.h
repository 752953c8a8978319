#pragma once

#include <string_view>

namespace jet {

// Case-insensitive comparison of names the way the catalog matches them (simple Unicode
// case folding of the BMP letters the engine meets: Latin, Latin-1, Cyrillic and its
// extensions, Greek).
char16_t foldCase(char16_t c);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace jet
