#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/Value.h"

// What every page of a Jet 4.0 file shares. A row pointer (RowId, in jet/Value.h) names a row
// anywhere.
namespace jet {

constexpr uint32_t kPageSize = 4096;
// A Jet file stops at 2 GiB.
constexpr uint64_t kMaxFileSize = uint64_t(1) << 31;
constexpr uint32_t kMaxPageCount = uint32_t(kMaxFileSize / kPageSize);

enum class PageType : uint8_t {
    Header = 0x00,
    Data = 0x01,  // table rows, long values ("LVAL") and usage-map rows
    TableDef = 0x02,
    IndexNode = 0x03,
    IndexLeaf = 0x04,
    UsageBitmap = 0x05,
};

// Page 0 is the header and page 1 holds the global usage maps, whatever a map says of them.
constexpr uint32_t kGlobalMapsPage = 1;
constexpr uint32_t kFirstOrdinaryPage = 2;

namespace page {
constexpr size_t kType = 0x00;  // 1 byte, a PageType
constexpr size_t kMark = 0x01;  // 1 byte, kMarkValue on every page but the header
constexpr uint8_t kMarkValue = 0x01;
}  // namespace page

}  // namespace jet
