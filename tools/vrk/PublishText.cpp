/*
 * Turns UTF-16 dictionary text into the pieces the output formats take: one-line words, articles
 * as UTF-8, and the separate words of a Russian list.
 */
#include "tools/vrk/PublishText.h"

#include <algorithm>

#include "text/Blank.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace vrk::publishing {

// A headword or a Russian word on one line: trimmed, inner tabs and line breaks as blanks
// (every index format splits at them).
std::u16string oneLine(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && text::isBlank(s[b], text::Blanks::NoBreak))
        ++b;
    while (e > b && text::isBlank(s[e - 1], text::Blanks::NoBreak))
        --e;
    std::u16string out(s.substr(b, e - b));
    // One blank replaces each control character, so an inner CR LF leaves two blanks.
    for (char16_t& c : out)
        if (c < 0x20) c = u' ';
    return out;
}

bool blank(std::u16string_view s) {
    return text::isBlank(s, text::Blanks::NoBreak);
}

void appendArticleUtf8(std::string& out, std::u16string_view article) {
    bool first = true;
    forEachLine(article, [&](std::u16string_view line) {
        // The break goes before every line but the first, so none trails; text already in the
        // buffer, such as a headword, stays.
        if (!first) out.push_back('\n');
        first = false;
        text::appendUtf8(out, line);
    });
}

std::vector<std::u16string> russianWords(std::u16string_view rus) {
    std::vector<std::u16string> words;
    size_t start = 0;
    // Running one past the end closes the last word too: "a, b;a," gives a and b, the repeat and
    // the empty tail dropped.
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
    return text::toUtf8(text::foldCase(s));
}

}  // namespace vrk::publishing
