#include "text/Udmurt.h"

#include "text/CaseFolding.h"

namespace text {

namespace {

// Each letter with a diaeresis and the letter without it, small letters first.
struct Pair {
    char32_t with, without;
};
constexpr Pair kDiaeresis[] = {
    {U'ӥ', U'и'}, {U'ӧ', U'о'}, {U'ӝ', U'ж'}, {U'ӟ', U'з'}, {U'ӵ', U'ч'}, {U'ё', U'е'},
    {U'Ӥ', U'И'}, {U'Ӧ', U'О'}, {U'Ӝ', U'Ж'}, {U'Ӟ', U'З'}, {U'Ӵ', U'Ч'}, {U'Ё', U'Е'},
};

// The letter a base letter and a combining diaeresis make; 0 when they make none.
char32_t withDiaeresis(char32_t base) {
    for (const Pair& p : kDiaeresis)
        if (p.without == base) return p.with;
    return 0;
}

}  // namespace

bool isLetter(char32_t c) {
    c = foldCase(c);
    return (c >= U'a' && c <= U'z') || (c >= U'а' && c <= U'я') || c == U'ё' || c == U'ӝ' ||
           c == U'ӟ' || c == U'ӥ' || c == U'ӧ' || c == U'ӵ' ||
           (c >= 0x00E0 && c <= 0x00FF && c != 0x00F7);
}

char32_t foldDiacritics(char32_t c, Fold fold) {
    if (c < U'Ё') return c;  // the smallest of them
    if (fold == Fold::YoOnly) return c == U'ё' ? U'е' : c == U'Ё' ? U'Е' : c;
    for (const Pair& p : kDiaeresis)
        if (p.with == c) return p.without;
    return c;
}

std::u32string foldDiacritics(std::u32string_view text, Fold fold) {
    std::u32string out(text);
    for (char32_t& c : out)
        c = foldDiacritics(c, fold);
    return out;
}

std::u32string normalize(std::u32string_view word) {
    std::u32string out;
    out.reserve(word.size());
    for (char32_t c : word) {
        c = foldCase(c);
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

}  // namespace text
