#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/format/PageFormat.h"

// The rollback journal beside a database being written (our own file, not Jet's): a header,
// then one entry per page as it was before the transaction.
namespace jet::journalformat {

constexpr char kMagic[16] = {'T', 'o', 'l', 'v', 'a', 'r', 'i', 'n',
                             'J', 'o', 'u', 'r', 'n', 'a', 'l', '1'};
constexpr size_t kPageSizeField = 16;      // 4 bytes: kPageSize
constexpr size_t kOriginalPageCount = 20;  // 4 bytes: the file's length before, in pages
constexpr size_t kEntryCount = 24;         // 4 bytes
constexpr size_t kEntriesSum = 32;         // 8 bytes: FNV-1a over all entries
constexpr size_t kHeaderSum = 40;          // 8 bytes: FNV-1a over the header before it
constexpr size_t kHeaderSize = 512;
static_assert(kPageSizeField == sizeof kMagic && kHeaderSum + sizeof(uint64_t) <= kHeaderSize);

// Entry: [page number:4][page image].
constexpr size_t kEntryPage = 0;
constexpr size_t kEntryImage = 4;
constexpr size_t kEntrySize = kEntryImage + kPageSize;

// FNV-1a, 64-bit.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace jet::journalformat
