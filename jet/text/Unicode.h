#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jet {

// UTF-8 <-> UTF-16. toUtf16 rejects malformed UTF-8 (nullopt); toUtf8 replaces unpaired
// surrogates with U+FFFD so that any stored text can be printed.
std::optional<std::u16string> toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// The same, appended to `out` (writers that build one buffer of many values).
void appendUtf8(std::string& out, std::u16string_view utf16);

}  // namespace jet
