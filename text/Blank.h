#pragma once

// What counts as blank where text is split or trimmed.

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace text {

// Each set holds the one before it.
enum class Blanks {
    Separating,  // blank, tab, CR, LF: between the parts of connection strings and filter
                 // expressions
    Ascii,       // and VT, FF, as C's isspace: the grammar's text files
    NoBreak,     // and the no-break space U+00A0: around the editions' headwords and words
};

constexpr bool isBlank(char32_t c, Blanks set = Blanks::Separating) {
    switch (c) {
        case U' ':
        case U'\t':
        case U'\r':
        case U'\n':
            return true;
        case U'\v':
        case U'\f':
            return set != Blanks::Separating;
        case 0xA0:
            return set == Blanks::NoBreak;
        default:
            return false;
    }
}

// Every character of `s` is blank (true for the empty string). Of UTF-8 only ASCII bytes can be.
template <typename Char>
bool isBlank(std::basic_string_view<Char> s, Blanks set = Blanks::Separating) {
    return std::all_of(s.begin(), s.end(), [set](Char c) {
        const auto u = static_cast<std::make_unsigned_t<Char>>(c);
        return (sizeof(Char) > 1 || u < 0x80) && isBlank(static_cast<char32_t>(u), set);
    });
}

}  // namespace text
