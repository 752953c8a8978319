#include "tools/vrk/PublishText.h"

#include <algorithm>

#include "text/Utf8.h"

namespace vrk::publishing {

namespace {

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
           c == 0xA0;
}

// Lower case for the letters of Udmurt, Russian and Latin text, fixed here rather than taken
// from the locale so that the output does not depend on the machine.
char16_t lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 0x20);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return char16_t(c + 0x20);
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 0x50);
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) &&
        c % 2 == 0)
        return char16_t(c + 1);
    if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 1) return char16_t(c + 1);
    if (c == 0x4C0) return 0x4CF;
    return c;
}

}  // namespace

// A headword or a Russian word on one line: trimmed, inner tabs and line breaks as blanks
// (every index format splits at them).
std::u16string oneLine(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    std::u16string out(s.substr(b, e - b));
    for (char16_t& c : out)
        if (c < 0x20) c = u' ';
    return out;
}

bool blank(std::u16string_view s) {
    return std::all_of(s.begin(), s.end(), isSpace);
}

void appendArticleUtf8(std::string& out, std::u16string_view article) {
    bool first = true;
    forEachLine(article, [&](std::u16string_view line) {
        if (!first) out.push_back('\n');
        first = false;
        text::appendUtf8(out, line);
    });
}

std::vector<std::u16string> russianWords(std::u16string_view rus) {
    std::vector<std::u16string> words;
    size_t start = 0;
    for (size_t i = 0; i <= rus.size(); ++i) {
        if (i < rus.size() && rus[i] != u',' && rus[i] != u';') continue;
        std::u16string w = oneLine(rus.substr(start, i - start));
        if (!w.empty() && std::find(words.begin(), words.end(), w) == words.end())
            words.push_back(std::move(w));
        start = i + 1;
    }
    return words;
}

std::string lowerUtf8(std::u16string_view s) {
    std::u16string l(s);
    for (char16_t& c : l)
        c = lower(c);
    return text::toUtf8(l);
}

}  // namespace vrk::publishing
