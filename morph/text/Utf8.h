#pragma once

// UTF-8 and the letter rules the analyser applies to a word before it looks it up.

#include <string>
#include <string_view>

namespace morph::text {

// Code points of a UTF-8 string; a malformed byte becomes U+FFFD, so nothing is lost silently.
std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view text);
void append(std::string& out, char32_t c);

// UTF-16 (jet's strings) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view text);

// Lower case for the letters Udmurt text uses (Latin, Cyrillic with ӝ ӟ ӥ ӧ ӵ); others unchanged.
char32_t lower(char32_t c);

// The spelling the grammar uses, made from a word as typed: lower case; a letter with a combining
// diaeresis, and the Latin ö and ï that keyboards offer for ӧ and ӥ, become the Udmurt letters;
// stress marks are dropped; the typographic hyphens become '-'.
std::u32string normalize(std::u32string_view word);

// The letter typed in its place on a keyboard without Udmurt letters: ӥ→и, ӧ→о, ӝ→ж, ӟ→з, ӵ→ч,
// ё→е, and the same for capitals. Every other code point stays.
char32_t fold(char32_t c);
std::u32string fold(std::u32string_view text);

// Letters of a word: Cyrillic (with the Udmurt letters) and Latin.
bool isLetter(char32_t c);

}  // namespace morph::text
