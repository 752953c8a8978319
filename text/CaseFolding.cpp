/*
 * Maps one UTF-16 unit by ranges and fixed offsets, without a locale. The other overloads and the
 * comparison go through that function, so folding never changes a string's length.
 */
#include "text/CaseFolding.h"

namespace text {

char16_t foldCase(char16_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    // U+00D7 is the multiplication sign; adding 32 would make it the division sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    if (c >= 0x0410 && c <= 0x042F) return char16_t(c + 32);  // А..Я
    if (c >= 0x0400 && c <= 0x040F) return char16_t(c + 80);  // Ѐ..Џ
    if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return char16_t(c + 32);
    // Latin Extended-A and Cyrillic supplements pair upper/lower as even/odd.
    if (c >= 0x0100 && c <= 0x017F) {
        // Its small letter lies in Latin-1, so it must leave before the parity rule, which would
        // give U+0179.
        if (c == 0x0178) return 0x00FF;  // Ÿ ÿ
        // In these two runs the capital is the odd one: U+0139 becomes U+013A.
        if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E))
            return (c & 1) ? char16_t(c + 1) : c;
        // These have no partner next to them; by parity U+0130 would become U+0131.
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

char32_t foldCase(char32_t c) {
    // Without the range check the cast would cut U+10041 down to 'A'.
    return c < 0x10000 ? char32_t(foldCase(char16_t(c))) : c;
}

std::u16string foldCase(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out)
        c = foldCase(c);
    return out;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

}  // namespace text
