#pragma once

#include <cstddef>
#include <cstdint>

// How column values are stored in a row or a long value.
namespace jet::valueformat {

// Text is UTF-16LE; a Text column's length counts bytes.
constexpr size_t kCharSize = 2;

// Text in the compressed form: this marker, then runs of one-byte characters, switched to and
// from UTF-16 by a zero byte.
constexpr uint8_t kCompressedMarker[2] = {0xFF, 0xFE};
constexpr uint8_t kCompressedToggle = 0x00;
constexpr char16_t kCompressedMaxChar = 0xFF;
// Access compresses only values of kCompressedMinChars < length <= kCompressedMaxChars.
constexpr size_t kCompressedMinChars = 2;
constexpr size_t kCompressedMaxChars = 1024;

// Numeric (17 bytes): [sign:1][four 32-bit words of the magnitude, least significant first].
constexpr size_t kNumericSign = 0;
constexpr size_t kNumericMagnitude = 1;
constexpr size_t kNumericWords = 4;
constexpr uint8_t kNumericNegative = 0x80;
constexpr uint8_t kNumericMaxPrecision = 28;  // decimal digits

constexpr size_t kGuidSize = 16;
// A GUID's first three fields are stored little-endian.
constexpr size_t kGuidLittleEndianFields[3] = {4, 2, 2};

}  // namespace jet::valueformat
