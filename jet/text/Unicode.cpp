#include "jet/text/Unicode.h"

namespace jet {

std::optional<std::u16string> toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        uint8_t b = uint8_t(s[i]);
        uint32_t cp;
        size_t n;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            n = 4;
        } else {
            return std::nullopt;
        }
        if (i + n > s.size()) return std::nullopt;
        for (size_t k = 1; k < n; ++k) {
            uint8_t c = uint8_t(s[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = cp << 6 | (c & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += n;
    }
    return out;
}

void appendUtf8(std::string& out, std::u16string_view s) {
    // Sized once for the longest form (three bytes a unit; a pair takes four for two units)
    // and cut to what was written: writers of large exports call this for every value.
    const size_t at = out.size();
    out.resize(at + 3 * s.size());
    char* p = out.data() + at;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp < 0x80) {
            *p++ = char(cp);
            continue;
        }
        if (cp < 0x800) {
            *p++ = char(0xC0 | cp >> 6);
            *p++ = char(0x80 | (cp & 0x3F));
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
            *p++ = char(0xF0 | cp >> 18);
            *p++ = char(0x80 | (cp >> 12 & 0x3F));
            *p++ = char(0x80 | (cp >> 6 & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        *p++ = char(0xE0 | cp >> 12);
        *p++ = char(0x80 | (cp >> 6 & 0x3F));
        *p++ = char(0x80 | (cp & 0x3F));
    }
    out.resize(size_t(p - out.data()));
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    appendUtf8(out, s);
    return out;
}

}  // namespace jet
