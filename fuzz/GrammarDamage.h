#pragma once

// Damage made on purpose to a compiled grammar, as fuzz_morph's mutator and bench/morph_damage
// make it: the sections the file's table names, and a damaged value for one field of a record.

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "morph/format/Layout.h"

namespace grammardamage {

struct Section {
    uint32_t id, recordSize;
    uint64_t offset, size;
};

// The section table as far as the file holds it; a record size of 0 is read as 1.
inline std::vector<Section> sections(const std::string& bytes) {
    namespace fmt = morph::format;
    std::vector<Section> out;
    if (bytes.size() < sizeof(fmt::Header)) return out;
    fmt::Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    for (uint32_t i = 0; i < h.sectionCount && i < fmt::kMaxSections; ++i) {
        fmt::SectionEntry e;
        const size_t at = sizeof h + i * sizeof e;
        if (at + sizeof e > bytes.size()) break;
        std::memcpy(&e, bytes.data() + at, sizeof e);
        out.push_back({e.id, e.recordSize ? e.recordSize : 1, e.offset, e.size});
    }
    return out;
}

// A value for the field of `width` bytes at `at`, in one of s's `records` records: random, small,
// the largest (or the number of records), the same field of another record, or an offset within
// the section.
inline uint64_t damagedValue(std::mt19937_64& random, const std::string& bytes, const Section& s,
                             uint64_t at, size_t width, uint64_t records) {
    uint64_t value = 0;
    switch (random() % 5) {
        case 0:
            value = random();
            break;
        case 1:
            value = random() % 16;
            break;
        case 2:
            value = width == 2 ? 0xFFFF : (random() % 2 ? 0xFFFFFFFFu : records);
            break;
        case 3: {
            const uint64_t other =
                s.offset + (random() % records) * s.recordSize + (at - s.offset) % s.recordSize;
            std::memcpy(&value, bytes.data() + other, width);
            break;
        }
        default:
            value = random() % (s.size + 1);
            break;
    }
    return value;
}

}  // namespace grammardamage
