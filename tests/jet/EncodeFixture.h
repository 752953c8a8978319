#pragma once

// Turns a plain database file into one stored as Access's "Encode database" stores it: the
// key in the (masked) header, every later page encoded with it.

#include <cstring>
#include <filesystem>
#include <string>

#include "jet/format/Format.h"
#include "jet/pager/HeaderMask.h"
#include "jet/pager/PageCodec.h"
#include "tests/support/TestSupport.h"

namespace encodefixture {

inline void encodeFile(const std::filesystem::path& file, uint32_t databaseKey) {
    std::string bytes = testsupport::readFile(file);
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    jet::applyHeaderMask(p);
    std::memcpy(p + 0x3E, &databaseKey, 4);  // little-endian, like the machine
    jet::applyHeaderMask(p);
    for (uint32_t page = 1; size_t(page + 1) * jet::kPageSize <= bytes.size(); ++page)
        jet::applyPageCodec(databaseKey, page, p + size_t(page) * jet::kPageSize);
    testsupport::writeFile(file, bytes);
}

}  // namespace encodefixture
