#pragma once

#include <cstddef>
#include <cstdint>

// A stored table row: [column count:2][fixed data][variable data][EOD word]
// [variable offsets, 2 bytes each, last first][variable count:2][null mask, 1 bit per column].
namespace jet {

namespace rowformat {
constexpr size_t kColumnCount = 0;  // 2 bytes
constexpr size_t kFixedData = 2;    // where fixed column offsets count from
constexpr size_t kWordSize = 2;     // EOD word, each variable offset, the variable count
// Trailer bytes before the null mask when variable columns are present: the count and the EOD.
constexpr size_t kVariableTrailer = 2 * kWordSize;
constexpr size_t nullMaskSize(size_t columns) {
    return (columns + 7) / 8;
}
// A relocation header row holds only the pointer to its data.
constexpr size_t kPointer = 0;
constexpr size_t kPointerSize = 4;
}  // namespace rowformat

constexpr uint32_t kMaxRowSize = 4060;

}  // namespace jet
