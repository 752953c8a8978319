#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "jet/PageCodec.h"

namespace jet {

// Bytes 0x18..0x97 of the header page are XOR-ed with the first 128 bytes of the RC4
// keystream for the key C7 DA 39 6B.
constexpr size_t kHeaderMaskOffset = 0x18;
constexpr size_t kHeaderMaskLength = 128;

inline std::array<uint8_t, kHeaderMaskLength> headerMaskKeystream() {
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::array<uint8_t, kHeaderMaskLength> out{};
    rc4Apply(key, sizeof key, out.data(), out.size());
    return out;
}

// Applies (or removes: XOR is its own inverse) the mask on a whole header page image.
inline void applyHeaderMask(uint8_t* page) {
    static const auto mask = headerMaskKeystream();
    for (size_t k = 0; k < kHeaderMaskLength; ++k) page[kHeaderMaskOffset + k] ^= mask[k];
}

}  // namespace jet
