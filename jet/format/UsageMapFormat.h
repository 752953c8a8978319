#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/format/PageFormat.h"

// Usage map records (one row of a data page) and their bitmap pages:
//  * inline (type 0): [0][start page:4][bitmap]; bit i names page start + i;
//  * reference (type 1): [1][bitmap page:4] x k; slot j names a type-05 page whose bitmap
//    (after 4 header bytes) covers pages j * 32736 ... (j + 1) * 32736 - 1.
namespace jet::usagemap {

constexpr size_t kType = 0;  // 1 byte
constexpr uint8_t kInline = 0;
constexpr uint8_t kReference = 1;
constexpr size_t kInlineStart = 1;     // 4 bytes, a multiple of 8 in the maps we write
constexpr size_t kInlineBitmap = 5;    // to the end of the record
constexpr size_t kReferenceTable = 1;  // slots of kSlotSize bytes, to the end of the record
constexpr size_t kSlotSize = 4;
constexpr size_t kMinRecordSize = kInlineBitmap;
static_assert(kInlineBitmap == kInlineStart + 4);
// A slot value with this bit set names no page (Access leaves such values in the global map).
constexpr uint32_t kSlotNone = 0x80000000u;

// The size of the maps we write; Access lengthens inline maps in place, so readers take the
// record's own length.
constexpr size_t kRecordSize = 69;
constexpr uint32_t kInlinePages = (kRecordSize - kInlineBitmap) * 8;
constexpr size_t kReferenceSlotCount = (kRecordSize - kReferenceTable) / kSlotSize;

// Bitmap page (type 05): 4 header bytes, then the bitmap to the end of the page.
constexpr size_t kBitmapPageHeader = 4;
constexpr uint32_t kPagesPerBitmapPage = (kPageSize - kBitmapPageHeader) * 8;  // 32736

}  // namespace jet::usagemap
