#pragma once

// The compiled file's checksum: 64 bits over every byte, the header's checksum field taken as
// zero. Four lanes of multiply and shift run side by side, so that the 14 MB of the grammar are
// summed in about a millisecond. Each step is a bijection of its lane for a given input word, so
// a change of one word always changes the sum.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "morph/format/Layout.h"

namespace morph::format {

namespace checksum_detail {

inline constexpr uint64_t kOdd = 0xD6E8FEB86659FD93ull;
inline constexpr uint64_t kSeeds[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull,
                                       0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};

inline uint64_t word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline uint64_t step(uint64_t lane, uint64_t w) {
    lane = (lane ^ w) * kOdd;
    return lane ^ (lane >> 29);
}

struct Lanes {
    uint64_t lane[4] = {kSeeds[0], kSeeds[1], kSeeds[2], kSeeds[3]};

    // Whole 32-byte blocks.
    void blocks(const uint8_t* p, size_t count) {
        uint64_t a = lane[0], b = lane[1], c = lane[2], d = lane[3];
        for (size_t i = 0; i < count; ++i, p += 32) {
            a = step(a, word(p));
            b = step(b, word(p + 8));
            c = step(c, word(p + 16));
            d = step(d, word(p + 24));
        }
        lane[0] = a, lane[1] = b, lane[2] = c, lane[3] = d;
    }

    // The last bytes (fewer than 32) and the length.
    uint64_t finish(const uint8_t* p, size_t count, uint64_t length) {
        uint8_t last[32] = {};
        std::memcpy(last, p, count);
        blocks(last, 1);
        uint64_t h = step(kSeeds[0], length);
        for (uint64_t l : lane)
            h = step(h, l);
        return step(h, h >> 32);
    }
};

}  // namespace checksum_detail

// The checksum of a whole file image (at least a header long).
inline uint64_t fileChecksum(const uint8_t* data, size_t size) {
    static_assert(sizeof(Header) % 32 == 0);
    uint8_t header[sizeof(Header)];
    std::memcpy(header, data, sizeof header);
    std::memset(header + offsetof(Header, checksum), 0, sizeof(uint64_t));
    checksum_detail::Lanes lanes;
    lanes.blocks(header, sizeof header / 32);
    size_t rest = size - sizeof header;
    lanes.blocks(data + sizeof header, rest / 32);
    return lanes.finish(data + size - rest % 32, rest % 32, size);
}

// Writes the checksum of a whole file image into its header.
inline void sealChecksum(std::string& image) {
    const auto* data = reinterpret_cast<const uint8_t*>(image.data());
    uint64_t sum = fileChecksum(data, image.size());
    std::memcpy(image.data() + offsetof(Header, checksum), &sum, sizeof sum);
}

}  // namespace morph::format
