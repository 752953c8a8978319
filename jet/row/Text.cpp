#include "jet/row/Text.h"

#include <cstring>
#include <iterator>

#include "jet/format/Bytes.h"
#include "jet/format/Value.h"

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

std::u16string decodeText(ByteView v) {
    std::u16string out;
    decodeText(v, out);
    return out;
}

void decodeText(ByteView v, std::u16string& out) {
    const uint8_t* p = v.data();
    size_t n = v.size();
    constexpr size_t kMarker = sizeof valueformat::kCompressedMarker;
    if (n >= kMarker && std::memcmp(p, valueformat::kCompressedMarker, kMarker) == 0) {
        out.clear();
        out.reserve(n - kMarker);
        bool compressed = true;
        size_t i = kMarker;
        while (i < n) {
            if (p[i] == valueformat::kCompressedToggle) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out.push_back(char16_t(p[i]));
                ++i;
            } else {
                if (i + 1 >= n) break;  // a lone last byte carries no character
                out.push_back(char16_t(load16(p + i)));
                i += valueformat::kCharSize;
            }
        }
        return;
    }
    out.resize(n / valueformat::kCharSize);
    if (!out.empty()) std::memcpy(out.data(), p, out.size() * valueformat::kCharSize);  // UTF-16LE host
}

std::vector<uint8_t> encodeText(std::u16string_view t, bool compressible) {
    bool compress = compressible && t.size() > valueformat::kCompressedMinChars &&
                    t.size() <= valueformat::kCompressedMaxChars;
    if (compress)
        for (char16_t c : t)
            if (c == valueformat::kCompressedToggle || c > valueformat::kCompressedMaxChar) {
                compress = false;
                break;
            }
    std::vector<uint8_t> out;
    if (compress) {
        out.reserve(t.size() + sizeof valueformat::kCompressedMarker);
        out.insert(out.end(), std::begin(valueformat::kCompressedMarker),
                   std::end(valueformat::kCompressedMarker));
        for (char16_t c : t)
            out.push_back(uint8_t(c));
    } else {
        out.resize(t.size() * valueformat::kCharSize);
        for (size_t i = 0; i < t.size(); ++i)
            put16(out.data() + valueformat::kCharSize * i, uint16_t(t[i]));
    }
    return out;
}

char16_t foldCase(char16_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    if (c >= 0x0410 && c <= 0x042F) return char16_t(c + 32);  // А..Я
    if (c >= 0x0400 && c <= 0x040F) return char16_t(c + 80);  // Ѐ..Џ
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return char16_t(c + 32);
    // Latin Extended-A and Cyrillic supplements pair upper/lower as even/odd.
    if (c >= 0x0100 && c <= 0x017F) {
        if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
            return (c & 1) ? char16_t(c + 1) : c;
        if (c == 0x0130 || c == 0x0131 || c == 0x0138 || c == 0x0149 || c == 0x017F) return c;
        return (c & 1) ? c : char16_t(c + 1);
    }
    if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) ||
        (c >= 0x04D0 && c <= 0x052F))
        return (c & 1) ? c : char16_t(c + 1);
    if (c >= 0x04C1 && c <= 0x04CE) return (c & 1) ? char16_t(c + 1) : c;
    if (c == 0x04C0) return 0x04CF;
    return c;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

}  // namespace jet
