#include "jet/Header.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "jet/Format.h"
#include "jet/HeaderMask.h"

namespace jet {

namespace {
constexpr char kMagic[16] = "Standard Jet DB";  // with its NUL: 16 bytes
constexpr uint8_t kVersionJet4 = 1;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kPasswordBytes = 40;

// The password field is masked a second time with the integer part of the creation date.
std::u16string unmaskPassword(const uint8_t* field, double creationDate) {
    int32_t day = 0;
    if (std::isfinite(creationDate) && creationDate > -2147483648.0 && creationDate < 2147483647.0)
        day = int32_t(std::floor(creationDate));
    uint8_t key[4];
    std::memcpy(key, &day, 4);
    std::u16string out;
    for (size_t i = 0; i + 1 < kPasswordBytes; i += 2) {
        char16_t c = char16_t((field[i] ^ key[i % 4]) | (field[i + 1] ^ key[(i + 1) % 4]) << 8);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}
}  // namespace

std::optional<Header> Header::parse(ByteView raw) {
    if (raw.size() < kPageSize) return std::nullopt;
    std::vector<uint8_t> page(raw.data(), raw.data() + kPageSize);
    if (page[0] != 0 || std::memcmp(page.data() + 4, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    if (page[0x14] != kVersionJet4) return std::nullopt;
    applyHeaderMask(page.data());
    ByteView p(page.data(), page.size());
    Header h;
    h.version = p.u8(0x14);
    h.freePagesMap = p.u32(0x18);
    h.releasedPagesMap = p.u32(0x1C);
    h.codePage = p.u16(0x3C);
    h.databaseKey = p.u32(0x3E);
    h.encodingFlags = p.u8(0x298);
    h.sortOrder = p.u16(0x6E);
    h.sortVersion = p.u8(0x71);
    h.creationDate = p.f64(0x72);
    h.password = unmaskPassword(page.data() + kPasswordOffset, h.creationDate);
    return h;
}

}  // namespace jet
