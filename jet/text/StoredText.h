#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/format/Bytes.h"

namespace jet {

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

}  // namespace jet
