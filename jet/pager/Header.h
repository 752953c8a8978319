#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jet/format/Bytes.h"
#include "jet/format/HeaderPageFormat.h"

namespace jet {

// What the engine needs from page 0, read from its unmasked image.
struct Header {
    uint8_t version = 0;        // 1 for Jet 4.0
    uint32_t freePagesMap = 0;  // row pointer of the global free-pages map
    uint32_t releasedPagesMap = 0;
    uint16_t codePage = 0;
    uint32_t databaseKey = 0;   // non-zero: pages are encoded with it (see PageCodec.h)
    uint8_t encodingFlags = 0;  // outside the mask: set by encodings other than Access's
    std::u16string password;    // empty when the database has none
    uint16_t sortOrder = 0;     // default LCID for new Text/Memo columns
    uint8_t sortVersion = 0;
    double creationDate = 0;  // OLE date; also the key of the password mask

    // Pages stored encoded in a way this engine does not read (the password-derived keys of
    // other Jet programs).
    bool unknownEncoding() const { return (encodingFlags & headerpage::kUnknownEncodingBits) != 0; }
    // The database password is compared as given, letter case included.
    bool passwordMatches(std::u16string_view given) const { return password == given; }

    // Parses a raw (still masked) page 0. nullopt when it is not a Jet 4.0 header: too short,
    // another engine's magic, or another version (Jet 3, ACE).
    static std::optional<Header> parse(ByteView rawPage);
};

}  // namespace jet
