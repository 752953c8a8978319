#include "jet/pager/Header.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "jet/format/Format.h"
#include "jet/pager/HeaderMask.h"

namespace jet {

namespace {
using namespace headerpage;

// The password field is masked a second time with the integer part of the creation date.
std::u16string unmaskPassword(const uint8_t* field, double creationDate) {
    int32_t day = 0;
    if (std::isfinite(creationDate) && creationDate > -2147483648.0 && creationDate < 2147483647.0)
        day = int32_t(std::floor(creationDate));
    uint8_t key[sizeof day];
    std::memcpy(key, &day, sizeof day);
    std::u16string out;
    for (size_t i = 0; i + 1 < kPasswordBytes; i += valueformat::kCharSize) {
        char16_t c = char16_t((field[i] ^ key[i % sizeof key]) |
                              (field[i + 1] ^ key[(i + 1) % sizeof key]) << 8);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}
}  // namespace

std::optional<Header> Header::parse(ByteView raw) {
    if (raw.size() < kPageSize) return std::nullopt;
    std::vector<uint8_t> page(raw.data(), raw.data() + kPageSize);
    if (page[page::kType] != uint8_t(PageType::Header) ||
        std::memcmp(page.data() + kMagic, kMagicText, sizeof kMagicText) != 0)
        return std::nullopt;
    if (page[kVersion] != kVersionJet4) return std::nullopt;
    applyHeaderMask(page.data());
    ByteView p(page.data(), page.size());
    Header h;
    h.version = p.u8(kVersion);
    h.freePagesMap = p.u32(kFreePagesMap);
    h.releasedPagesMap = p.u32(kReleasedPagesMap);
    h.codePage = p.u16(kCodePage);
    h.databaseKey = p.u32(kDatabaseKey);
    h.encodingFlags = p.u8(kEncodingFlags);
    h.sortOrder = p.u16(kSortOrder);
    h.sortVersion = p.u8(kSortVersion);
    h.creationDate = p.f64(kCreationDate);
    h.password = unmaskPassword(page.data() + kPassword, h.creationDate);
    return h;
}

}  // namespace jet
