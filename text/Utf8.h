#pragma once

// UTF-8, UTF-16 and code points: the one coder of every layer. Malformed text never passes on
// unseen: the strict reader refuses it, the others put U+FFFD in its place.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

// UTF-8 to UTF-16; nullopt for anything that is not UTF-8 (a stray or missing continuation
// byte, an overlong form, a surrogate, a value past U+10FFFF).
std::optional<std::u16string> toUtf16(std::string_view utf8);

// UTF-16 to UTF-8; a surrogate that pairs with nothing becomes U+FFFD, so that any stored text
// can be printed.
std::string toUtf8(std::u16string_view utf16);
// The same, appended to `out` (writers that build one buffer of many values).
void appendUtf8(std::string& out, std::u16string_view utf16);

// UTF-8 to code points; each byte that does not belong to a well-formed sequence becomes U+FFFD.
std::u32string decode(std::string_view utf8);
// Code points to UTF-8; a surrogate or a value past U+10FFFF is written as U+FFFD.
std::string encode(std::u32string_view text);
void append(std::string& out, char32_t c);

// How an output format spells the ASCII characters it reserves.
class Escapes {
public:
    // `spelt[c]`: the text written in place of ASCII character c, or null for c itself.
    // `crLfAsLf`: CR LF is written as LF alone is.
    explicit Escapes(const std::array<const char*, 0x80>& spelt, bool crLfAsLf = false);

    const char* of(uint32_t c) const { return spelt_[c]; }
    size_t lengthOf(uint32_t c) const { return lengths_[c]; }  // of of(c); 1 where that is null
    bool crLfAsLf() const { return crLfAsLf_; }

    // For the quick path over runs of ordinary characters: whether the reserved characters
    // are only controls, the quote and the backslash, and which of those are reserved.
    bool onlyControlsQuoteBackslash() const { return onlyControlsQuoteBackslash_; }
    bool controls() const { return controls_; }
    bool quote() const { return spelt_['"'] != nullptr; }
    bool backslash() const { return spelt_['\\'] != nullptr; }

private:
    std::array<const char*, 0x80> spelt_;
    std::array<uint8_t, 0x80> lengths_;
    bool crLfAsLf_;
    bool onlyControlsQuoteBackslash_ = true;
    bool controls_ = false;
};
// appendUtf8 with the reserved characters spelt as `escapes` says, in one pass: exports run
// every value through this.
void appendEscaped(std::string& out, std::u16string_view s, const Escapes& escapes);

}  // namespace text
