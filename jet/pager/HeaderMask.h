#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "jet/format/HeaderPageFormat.h"
#include "jet/pager/PageCodec.h"

namespace jet {

// Part of the header page is XOR-ed with the start of an RC4 keystream
// (jet/format/HeaderPageFormat.h).
inline std::array<uint8_t, headerpage::kMaskLength> headerMaskKeystream() {
    std::array<uint8_t, headerpage::kMaskLength> out{};
    rc4Apply(headerpage::kMaskKey, sizeof headerpage::kMaskKey, out.data(), out.size());
    return out;
}

// Applies (or removes: XOR is its own inverse) the mask on a whole header page image.
inline void applyHeaderMask(uint8_t* page) {
    static const auto mask = headerMaskKeystream();
    for (size_t k = 0; k < headerpage::kMaskLength; ++k)
        page[headerpage::kMaskOffset + k] ^= mask[k];
}

}  // namespace jet
