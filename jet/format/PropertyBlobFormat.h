#pragma once

#include <cstddef>
#include <cstdint>

// Property blobs (the catalog's LvProp column): a signature, then blocks
// [length:4, itself included][type:2][body]. The name pool block lists names as
// [byte length:2][UTF-16LE]; an owner block starts with a chunk [length:4][name length:2][name]
// followed by entries [length:2][flags:1][data type:1][name index:2][value length:2][value].
namespace jet::propertyblob {

constexpr uint8_t kSignature[4] = {'M', 'R', '2', 0};
constexpr size_t kBlockLength = 0;
constexpr size_t kBlockType = 4;
constexpr size_t kBlockHeader = 6;
constexpr uint16_t kNamePoolBlock = 0x80;
constexpr uint16_t kObjectBlock = 0x00;
constexpr uint16_t kColumnBlock = 0x01;
constexpr uint16_t kIndexBlock = 0x02;

// A name of the pool: [byte length:2][UTF-16LE].
constexpr size_t kPoolNameHeader = 2;

constexpr size_t kOwnerChunkLength = 0;
constexpr size_t kOwnerNameLength = 4;
constexpr size_t kOwnerName = 6;

constexpr size_t kEntryLength = 0;
constexpr size_t kEntryFlags = 2;
constexpr size_t kEntryDataType = 3;
constexpr size_t kEntryNameIndex = 4;
constexpr size_t kEntryValueLength = 6;
constexpr size_t kEntryHeader = 8;
static_assert(kBlockHeader == kBlockType + 2 && kOwnerName == kOwnerNameLength + 2);
static_assert(kEntryHeader == kEntryValueLength + 2);
constexpr uint8_t kEngineProperty = 0x01;  // flag of properties the engine enforces

}  // namespace jet::propertyblob
