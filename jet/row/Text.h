#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/format/Bytes.h"

namespace jet {

// UTF-8 <-> UTF-16. toUtf16 rejects malformed UTF-8 (nullopt); fromUtf16 replaces unpaired
// surrogates with U+FFFD so that any stored text can be printed.
std::optional<std::u16string> toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// The same, appended to `out` (writers that build one buffer of many values).
void appendUtf8(std::string& out, std::u16string_view utf16);

// Decodes a stored Text/Memo value: plain UTF-16LE, or Jet 4 Unicode compression
// (leading FF FE, then 00 bytes toggle between one-byte and two-byte characters).
// An odd trailing byte of a plain value is ignored, as Jet itself does.
std::u16string decodeText(ByteView stored);
// The same into an existing string, reusing its capacity (table scans call this per value).
void decodeText(ByteView stored, std::u16string& out);

// Encodes a value for storage. Compresses (FF FE + one byte per character) only when the
// column allows it, the text has 3..1024 characters and all of them are U+0001..U+00FF;
// everything else is stored as plain UTF-16LE, which every reader accepts.
std::vector<uint8_t> encodeText(std::u16string_view text, bool compressible);

// Case-insensitive comparison of names the way the catalog matches them (simple Unicode
// case folding of the BMP letters the engine meets: Latin, Latin-1, Cyrillic and its
// extensions, Greek).
char16_t foldCase(char16_t c);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

}  // namespace jet
