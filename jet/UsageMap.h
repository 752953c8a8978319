#pragma once

#include <cstdint>
#include <vector>

#include "jet/Bytes.h"

namespace jet {

class PageSource;

// Decodes a usage map record (inline type 0 or reference type 1) into the ascending list of
// pages whose bit is set. Pages at or past the end of the file are corruption unless
// `allowPastEnd` (the global free-pages map marks every page past the end as free).
std::vector<uint32_t> decodeUsageMap(ByteView record, const PageSource& source,
                                     bool allowPastEnd = false);

// Reads the map a row pointer names; a zero pointer is an empty map.
std::vector<uint32_t> readUsageMap(const PageSource& source, uint32_t rowPointer,
                                   bool allowPastEnd = false);

}  // namespace jet
