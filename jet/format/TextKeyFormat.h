#pragma once

#include <cstddef>
#include <cstdint>

// The index key of a Text or Memo value under the General Legacy sort order: the primary codes
// of its characters, then sections of extra (accent), unprintable and "crazy" codes, each
// closed by a marker.
namespace jet::textkey {

constexpr uint8_t kEndText = 0x01;   // closes the primary codes and each section
constexpr uint8_t kEndValue = 0x00;  // closes the key
constexpr uint8_t kExtraPlaceholder = 0x02;
constexpr uint8_t kUnprintableMidfix = 0x06;
constexpr uint8_t kCrazyStart = 0x80;
constexpr uint8_t kCrazyTrimmed = 3;  // trailing codes of this value carry nothing
constexpr uint8_t kCrazySuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kCrazyUnprintableSuffix = 0xFF;
// An unprintable character's tag: (kUnprintableBase + kUnprintableStep * offset) |
// kUnprintableFlag, big-endian.
constexpr uint16_t kUnprintableBase = 7;
constexpr uint16_t kUnprintableStep = 4;
constexpr uint16_t kUnprintableFlag = 0x8000;
// Characters beyond this many units leave the key.
constexpr size_t kMaxIndexedUnits = 255;

}  // namespace jet::textkey
