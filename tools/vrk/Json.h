#pragma once

#include <string>
#include <string_view>

// The little JSON vrk writes: strings with the escapes JSON requires, nothing more.
namespace vrk {

// Appends `s` as a JSON string literal (quotes included), as UTF-8.
void appendJsonString(std::string& out, std::u16string_view s);
void appendJsonString(std::string& out, std::string_view utf8);

}  // namespace vrk
