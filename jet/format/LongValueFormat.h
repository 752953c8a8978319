#pragma once

#include <cstddef>
#include <cstdint>

// Memo/OLE values: the in-row descriptor and the long-value (LVAL) rows it points to.
namespace jet {

namespace longvalue {
// In-row descriptor: [length and flags:4][row pointer:4][stamp:4], then inline bytes.
constexpr size_t kLengthWord = 0;
constexpr size_t kPointer = 4;
constexpr size_t kStamp = 8;
// A row of a chain: [next row pointer:4][data].
constexpr size_t kChainNext = 0;
constexpr size_t kChainHeader = 4;
}  // namespace longvalue

constexpr size_t kLongValueDescriptorSize = 12;
static_assert(kLongValueDescriptorSize == longvalue::kStamp + 4);

// How a payload is kept, by the thresholds Access itself uses: up to kLongValueInlineMax bytes
// in the row, up to kLongValueSingleRowMax in one LVAL row, beyond that a chain of LVAL rows of
// at most kLongValueChunkMax data bytes each.
constexpr size_t kLongValueInlineMax = 64;
constexpr size_t kLongValueSingleRowMax = 3816;
constexpr size_t kLongValueChunkMax = 4072;

// Descriptor flags (top bits of the 32-bit length).
constexpr uint32_t kLongValueInline = 0x80000000u;
constexpr uint32_t kLongValueSingle = 0x40000000u;
constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFFu;

}  // namespace jet
