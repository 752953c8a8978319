#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace jet {

// Bytes 0x18..0x97 of the header page are XOR-ed with the first 128 bytes of the RC4
// keystream for the key C7 DA 39 6B.
constexpr size_t kHeaderMaskOffset = 0x18;
constexpr size_t kHeaderMaskLength = 128;

inline std::array<uint8_t, kHeaderMaskLength> headerMaskKeystream() {
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::array<uint8_t, kHeaderMaskLength> out{};
    for (size_t n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

// Applies (or removes: XOR is its own inverse) the mask on a whole header page image.
inline void applyHeaderMask(uint8_t* page) {
    static const auto mask = headerMaskKeystream();
    for (size_t k = 0; k < kHeaderMaskLength; ++k) page[kHeaderMaskOffset + k] ^= mask[k];
}

}  // namespace jet
