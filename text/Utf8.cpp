#include "text/Utf8.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace text {

namespace {

// The well-formed UTF-8 sequence at s[i]: its code point and length; length 0 when the bytes
// there are not one.
struct Sequence {
    char32_t c;
    size_t length;
};

inline Sequence sequenceAt(std::string_view s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    const size_t extra = (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : 0;
    if (extra == 0 || i + extra >= s.size()) return {0, 0};
    char32_t c = b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, extra + 1};
}

}  // namespace

std::optional<std::u16string> toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Sequence q = sequenceAt(s, i);
        if (q.length == 0) return std::nullopt;
        if (q.c >= 0x10000) {
            const char32_t c = q.c - 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(q.c));
        }
        i += q.length;
    }
    return out;
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const Sequence q = sequenceAt(s, i);
        if (q.length == 0) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(q.c);
        i += q.length;
    }
    return out;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        return;
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'\uFFFD';
    if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        return;
    }
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t c : text)
        append(out, c);
    return out;
}

// ---- UTF-16 to UTF-8, with escapes ------------------------------------------------------------

Escapes::Escapes(const std::array<const char*, 0x80>& spelt, bool crLfAsLf)
    : spelt_(spelt), crLfAsLf_(crLfAsLf) {
    for (uint32_t c = 0; c < 0x80; ++c) {
        lengths_[c] = uint8_t(spelt_[c] ? std::strlen(spelt_[c]) : 1);
        if (!spelt_[c]) continue;
        if (c < 0x20)
            controls_ = true;
        else if (c != '"' && c != '\\')
            onlyControlsQuoteBackslash_ = false;
    }
}

namespace {

// One character, or a surrogate pair, from `next` to `p`, where `out` has room for three bytes
// a character from there on; an escape that needs more makes more.
inline void encodeOne(std::string& out, const char16_t*& next, const char16_t* end, char*& p,
                      const Escapes& escapes) {
    uint32_t c = *next++;
    if (c < 0x80) {
        const char* escape = escapes.of(c);
        if (!escape) {
            *p++ = char(c);
            return;
        }
        size_t length = escapes.lengthOf(c);
        if (c == '\r' && escapes.crLfAsLf() && next < end && *next == '\n') {
            ++next;
            escape = escapes.of('\n') ? escapes.of('\n') : "\n";
            length = escapes.lengthOf('\n');
        }
        const size_t used = size_t(p - out.data());
        const size_t needed = used + length + 3 * size_t(end - next);
        if (needed > out.size()) {
            out.resize(needed);
            p = out.data() + used;
        }
        std::memcpy(p, escape, length);
        p += length;
        return;
    }
    if (c < 0x800) {
        p[0] = char(0xC0 | c >> 6);
        p[1] = char(0x80 | (c & 0x3F));
        p += 2;
        return;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        if (c <= 0xDBFF && next < end && *next >= 0xDC00 && *next <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (*next++ - 0xDC00u);
            p[0] = char(0xF0 | c >> 18);
            p[1] = char(0x80 | (c >> 12 & 0x3F));
            p[2] = char(0x80 | (c >> 6 & 0x3F));
            p[3] = char(0x80 | (c & 0x3F));
            p += 4;
            return;
        }
        c = 0xFFFD;  // a surrogate that pairs with nothing
    }
    p[0] = char(0xE0 | c >> 12);
    p[1] = char(0x80 | (c >> 6 & 0x3F));
    p[2] = char(0x80 | (c & 0x3F));
    p += 3;
}

void encodeEach(std::string& out, const char16_t* next, const char16_t* end, char*& to,
                const Escapes& escapes) {
    char* p = to;
    while (next < end)
        encodeOne(out, next, end, p, escapes);
    to = p;
}

#if defined(__x86_64__) || defined(__i386__)
// Eight characters at a time while they are below U+0800 and not reserved: each becomes one
// byte or two, and a shuffle chosen by the pattern of one-byte characters packs them.
struct Packing {
    alignas(16) uint8_t shuffle[256][16];
    uint8_t length[256];
    uint8_t twoBytes[256];  // of the characters marked in the index, how many take two bytes
};

Packing makePacking() {
    Packing p{};
    for (int ones = 0; ones < 256; ++ones) {
        int n = 0;
        for (int k = 0; k < 8; ++k) {
            p.shuffle[ones][n++] = uint8_t(2 * k);
            if (!(ones >> k & 1)) p.shuffle[ones][n++] = uint8_t(2 * k + 1);
        }
        p.length[ones] = uint8_t(n);
        while (n < 16)
            p.shuffle[ones][n++] = 0x80;  // zero
        p.twoBytes[ones] = uint8_t(__builtin_popcount(unsigned(ones)));
    }
    return p;
}

const Packing kPacking = makePacking();

__attribute__((target("ssse3"))) void encodeInBlocks(std::string& out, const char16_t* next,
                                                     const char16_t* end, char*& to,
                                                     const Escapes& escapes) {
    char* p = to;  // kept in a register, not behind the reference
    const __m128i zero = _mm_setzero_si128();
    const __m128i last2 = _mm_set1_epi16(0x7FF), last1 = _mm_set1_epi16(0x7F);
    // Controls stop a block only where some are reserved; a reserved mark is compared for,
    // one that is not is replaced by U+FFFF, which stops a block anyway.
    const __m128i space = _mm_set1_epi16(escapes.controls() ? 0x20 : 0);
    const __m128i quote = _mm_set1_epi16(short(escapes.quote() ? '"' : 0xFFFF));
    const __m128i backslash = _mm_set1_epi16(short(escapes.backslash() ? '\\' : 0xFFFF));
    const __m128i lead = _mm_set1_epi16(0xC0), follow = _mm_set1_epi16(0x80);
    const __m128i low6 = _mm_set1_epi16(0x3F);
    while (next < end) {
        if (end - next >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
            // Saturating differences: nonzero above U+07FF, or below a space.
            __m128i taken = _mm_or_si128(_mm_subs_epu16(v, last2), _mm_subs_epu16(space, v));
            taken = _mm_or_si128(taken, _mm_cmpeq_epi16(v, quote));
            taken = _mm_or_si128(taken, _mm_cmpeq_epi16(v, backslash));
            const unsigned stopped =
                ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(taken, zero))) & 0xFFFF;
            const __m128i one = _mm_cmpeq_epi16(_mm_subs_epu16(v, last1), zero);
            const __m128i high = _mm_or_si128(_mm_srli_epi16(v, 6), lead);
            const __m128i low = _mm_or_si128(_mm_and_si128(v, low6), follow);
            const __m128i two = _mm_or_si128(high, _mm_slli_epi16(low, 8));
            const __m128i both = _mm_or_si128(_mm_and_si128(one, v), _mm_andnot_si128(one, two));
            const unsigned ones = unsigned(_mm_movemask_epi8(_mm_packs_epi16(one, zero))) & 0xFF;
            const __m128i order =
                _mm_load_si128(reinterpret_cast<const __m128i*>(kPacking.shuffle[ones]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_shuffle_epi8(both, order));
            if (!stopped) {
                p += kPacking.length[ones];
                next += 8;
                continue;
            }
            // Only the characters before the first one stopped count; the rest is written over.
            const unsigned before = unsigned(__builtin_ctz(stopped)) / 2;
            p += before + kPacking.twoBytes[~ones & ((1u << before) - 1)];
            next += before;
        }
        encodeOne(out, next, end, p, escapes);
    }
    to = p;
}

bool canEncodeInBlocks() {
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
}
#else
void encodeInBlocks(std::string& out, const char16_t* next, const char16_t* end, char*& p,
                    const Escapes& escapes) {
    encodeEach(out, next, end, p, escapes);
}
bool canEncodeInBlocks() {
    return false;
}
#endif

const Escapes& noEscapes() {
    static const Escapes none(std::array<const char*, 0x80>{});
    return none;
}

}  // namespace

void appendEscaped(std::string& out, std::u16string_view s, const Escapes& escapes) {
    // Room for three bytes a character, the most UTF-8 takes for one (and 16 bytes past each
    // block of eight); only a longer escape needs more.
    const size_t at = out.size();
    out.resize(at + 3 * s.size());
    char* p = out.data() + at;
    if (escapes.onlyControlsQuoteBackslash() && canEncodeInBlocks())
        encodeInBlocks(out, s.data(), s.data() + s.size(), p, escapes);
    else
        encodeEach(out, s.data(), s.data() + s.size(), p, escapes);
    out.resize(size_t(p - out.data()));
}

void appendUtf8(std::string& out, std::u16string_view s) {
    appendEscaped(out, s, noEscapes());
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    appendUtf8(out, s);
    return out;
}

}  // namespace text
