#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What every format of vrk publish shares: the text of headwords, Russian words and articles
// made fit for an index or a line, and the arena that keeps an index's words until it is sorted.
namespace vrk::publishing {

// A headword or a Russian word on one line: trimmed, inner tabs and line breaks as blanks
// (every index format splits at them).
std::u16string oneLine(std::u16string_view s);

// Only blanks, the no-break space among them.
bool blank(std::u16string_view s);

// The article's lines: Access stores CR LF, other programs want LF; a lone CR is a break too.
template <typename F>
void forEachLine(std::u16string_view text, F&& line) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        line(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    line(text.substr(start));
}

void appendArticleUtf8(std::string& out, std::u16string_view article);

// The Russian words of `rus`: split at commas and semicolons, trimmed, each once.
std::vector<std::u16string> russianWords(std::u16string_view rus);

// `s` in lower case, as UTF-8: by the one case-folding table (text/CaseFolding.h) rather than the
// locale, so that the output does not depend on the machine.
std::string lowerUtf8(std::u16string_view s);

// ---- headword store --------------------------------------------------------------------------

// Headwords live in one arena; an index row names its slice and the article's place in the data.
struct IndexRow {
    uint64_t wordOffset;
    uint32_t wordLength;
    uint64_t dataOffset;
    uint64_t dataLength;
};

class IndexRows {
public:
    void add(std::string_view word, uint64_t dataOffset, uint64_t dataLength) {
        rows_.push_back({arena_.size(), uint32_t(word.size()), dataOffset, dataLength});
        arena_.append(word);
    }
    std::string_view word(const IndexRow& r) const {
        return std::string_view(arena_).substr(r.wordOffset, r.wordLength);
    }
    std::vector<IndexRow>& rows() { return rows_; }
    size_t size() const { return rows_.size(); }

private:
    std::string arena_;
    std::vector<IndexRow> rows_;
};

}  // namespace vrk::publishing
