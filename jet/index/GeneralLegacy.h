#pragma once

#include <cstdint>

namespace jet {

// How one UTF-16 code unit takes part in a General Legacy text key.
enum class GeneralLegacyKind : uint8_t {
    Ignored,           // contributes nothing
    Simple,            // inline bytes only
    International,     // inline bytes plus extra bytes for its position
    Unprintable,       // no inline bytes; recorded with its position in the unprintable part
    UnprintableExt,    // no inline bytes; modifies the last extra byte
    InternationalExt,  // as International (extra bytes optional) plus a two-bit "crazy" code
};

struct GeneralLegacyCode {
    GeneralLegacyKind kind = GeneralLegacyKind::Ignored;
    uint8_t size = 0;  // bytes in `bytes`: inline bytes, the unprintable code, or the modifier
    uint8_t bytes[4] = {};
    uint8_t extraSize = 0;
    uint8_t extra[2] = {};
    uint8_t crazy = 0;  // InternationalExt: 2 or 3
    // Sort units the inline bytes make: 1 for most characters, more for those that sort as
    // several letters (ß as "ss", æ, ĳ, ﬃ, ...). Until a key's extra bytes begin, each unit is
    // one of its positions; an International character has an extra byte per unit.
    uint8_t units = 0;
};

// The code of a UTF-16 code unit in the General Legacy order (sort order 1033, version 0).
// Surrogate code units come back as Ignored: the order has no weights for characters outside
// the BMP, so such characters drop out of keys.
GeneralLegacyCode generalLegacyCode(char16_t unit);

}  // namespace jet
