#pragma once

#include <cstddef>
#include <cstdint>

namespace jet {

// XORs `data` with the RC4 keystream of `key` (applying it twice gives the data back).
void rc4Apply(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);

// Access's "Encode database": with a non-zero database key in the header, every page but the
// header page is stored XOR-ed with the RC4 keystream whose key is the little-endian 32-bit
// number (database key XOR page number). The same call encodes and decodes one page image.
// Key 0 and page 0 are left as they are.
void applyPageCodec(uint32_t databaseKey, uint32_t page, uint8_t* image);

}  // namespace jet
