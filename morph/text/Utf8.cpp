#include "morph/text/Utf8.h"

namespace morph::text {

std::u32string decode(std::string_view s) {
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        size_t extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
        bool ok = extra != 0 && i + extra < s.size();
        char32_t c = b & (0x3F >> extra);
        for (size_t k = 1; ok && k <= extra; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        if (!ok || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t c : text)
        append(out, c);
    return out;
}

std::string fromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'\uFFFD';
        }
        append(out, c);
    }
    return out;
}

char32_t lower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= U'А' && c <= U'Я') return c + 32;
    if (c >= U'Ѐ' && c <= U'Џ') return c + 80;
    // The Cyrillic supplement pairs capitals and small letters at even and odd code points.
    if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) ||
        (c >= 0x04D0 && c <= 0x04FF))
        return c | 1;
    if (c >= 0x04C1 && c <= 0x04CE) return (c & 1) ? c + 1 : c;
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return c + 32;
    return c;
}

namespace {

// The Udmurt letter a base letter and a combining diaeresis make.
char32_t withDiaeresis(char32_t base) {
    switch (base) {
        case U'и':
            return U'ӥ';
        case U'о':
            return U'ӧ';
        case U'ж':
            return U'ӝ';
        case U'з':
            return U'ӟ';
        case U'ч':
            return U'ӵ';
        case U'е':
            return U'ё';
        default:
            return 0;
    }
}

}  // namespace

std::u32string normalize(std::u32string_view word) {
    std::u32string out;
    out.reserve(word.size());
    for (char32_t c : word) {
        c = lower(c);
        switch (c) {
            case 0x0308:  // combining diaeresis
                if (!out.empty()) {
                    if (char32_t u = withDiaeresis(out.back())) {
                        out.back() = u;
                        continue;
                    }
                }
                break;
            case 0x0300:  // combining grave and acute: stress marks
            case 0x0301:
                continue;
            case U'ö':
                c = U'ӧ';
                break;
            case U'ï':
                c = U'ӥ';
                break;
            case 0x2010:  // hyphen
            case 0x2011:  // non-breaking hyphen
                c = U'-';
                break;
            default:
                break;
        }
        out.push_back(c);
    }
    return out;
}

char32_t fold(char32_t c) {
    switch (c) {
        case U'ӥ':
            return U'и';
        case U'ӧ':
            return U'о';
        case U'ӝ':
            return U'ж';
        case U'ӟ':
            return U'з';
        case U'ӵ':
            return U'ч';
        case U'ё':
            return U'е';
        case U'Ӥ':
            return U'И';
        case U'Ӧ':
            return U'О';
        case U'Ӝ':
            return U'Ж';
        case U'Ӟ':
            return U'З';
        case U'Ӵ':
            return U'Ч';
        case U'Ё':
            return U'Е';
        default:
            return c;
    }
}

std::u32string fold(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out)
        c = fold(c);
    return out;
}

bool isLetter(char32_t c) {
    c = lower(c);
    return (c >= U'a' && c <= U'z') || (c >= U'а' && c <= U'я') || c == U'ё' || c == U'ӝ' ||
           c == U'ӟ' || c == U'ӥ' || c == U'ӧ' || c == U'ӵ' ||
           (c >= 0x00E0 && c <= 0x00FF && c != 0x00F7);
}

}  // namespace morph::text
