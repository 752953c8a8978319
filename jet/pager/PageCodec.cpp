#include "jet/pager/PageCodec.h"

#include <utility>

#include "jet/format/Bytes.h"
#include "jet/format/Format.h"

namespace jet {

void rc4Apply(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    for (size_t i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

void applyPageCodec(uint32_t databaseKey, uint32_t page, uint8_t* image) {
    if (databaseKey == 0 || page == 0) return;
    const uint32_t k = databaseKey ^ page;
    uint8_t key[sizeof k];
    storeLE32(key, k);  // the key's bytes in file order
    rc4Apply(key, sizeof key, image, kPageSize);
}

}  // namespace jet
