#include "MorphCorpus.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "morph/source/Grammar.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace morphbench {

namespace {

// Cyrillic letters, and the Latin ö ï typed for ӧ ӥ.
bool cyrillicLetter(char32_t c) {
    return (c >= 0x0410 && c <= 0x044F) || c == U'ё' || c == U'Ё' || (c >= 0x04D0 && c <= 0x04FF) ||
           c == U'ö' || c == U'Ö' || c == U'ï' || c == U'Ï';
}
// A combining diaeresis (и + ̈ = ӥ) or a stress mark.
bool combining(char32_t c) {
    return c == 0x0308 || c == 0x0301 || c == 0x0300;
}
bool hyphen(char32_t c) {
    return c == U'-' || c == 0x2010 || c == 0x2011;
}
bool digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool partOfRun(char32_t c) {
    return text::isLetter(c) || (c >= 0x0400 && c <= 0x052F) || digit(c) || hyphen(c) ||
           combining(c);
}

}  // namespace

std::vector<std::string> wordTokens(std::string_view text) {
    std::u32string t = text::decode(text);
    std::vector<std::string> out;
    size_t i = 0;
    while (i < t.size()) {
        if (!partOfRun(t[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < t.size() && partOfRun(t[j]))
            ++j;
        size_t b = i, e = j;
        while (b < e && hyphen(t[b]))
            ++b;
        while (e > b && hyphen(t[e - 1]))
            --e;
        bool word = b < e;
        for (size_t k = b; k < e && word; ++k) {
            char32_t c = t[k];
            if (hyphen(c))
                word = !hyphen(t[k - 1]);
            else if (combining(c))
                word = k > b && !hyphen(t[k - 1]);
            else
                word = cyrillicLetter(c);
        }
        // One letter and a full stop is an initial or an abbreviation (В. И. Ленин, г.).
        if (word && e - b == 1 && e == j && j < t.size() && t[j] == U'.') word = false;
        if (word) out.push_back(text::encode(std::u32string_view(t).substr(b, e - b)));
        i = j;
    }
    return out;
}

std::string normalized(std::string_view word) {
    return text::encode(text::normalize(text::decode(word)));
}

std::string folded(std::string_view word) {
    return text::encode(text::foldDiacritics(text::decode(word)));
}

std::set<std::string> lexiconHeadwords(const std::filesystem::path& dir) {
    morph::source::Grammar g = morph::source::readGrammar(dir);
    std::set<std::string> out;
    for (const morph::source::Lexeme& x : g.lexemes) {
        const std::string* ru = x.field("trans_ru");
        if (!ru || ru->find_first_not_of(' ') == std::string::npos) continue;
        if (x.lex.find("PLACEHOLDER") != std::string::npos) continue;
        std::string tags = "," + x.gramm + ",";
        bool name = false;
        for (const char* t : {",persn,", ",famn,", ",patrn,"})
            name |= tags.find(t) != std::string::npos;
        // The file of names holds place names too; those stay.
        bool place = tags.find(",topn,") != std::string::npos;
        if (name || (x.file.find("persn") != std::string::npos && !place)) continue;
        out.insert(normalized(x.lex));
    }
    for (const morph::source::Rule& r : g.rules) {
        std::string lex2, ru2;
        for (const auto& [k, v] : r.add) {
            if (k == "lex2") lex2 = v;
            if (k == "trans_ru2") ru2 = v;
        }
        if (!lex2.empty() && ru2.find_first_not_of(' ') != std::string::npos)
            out.insert(normalized(lex2));
    }
    return out;
}

std::set<std::string> headwordList(const std::filesystem::path& file) {
    std::istringstream in(readText(file));
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty()) out.insert(normalized(line));
    }
    return out;
}

std::string halfOf(const std::string& text, const std::string& half) {
    if (half != "first" && half != "second") return text;
    const size_t total = wordTokens(text).size();
    size_t cut = 0, seen = 0;
    while (cut < text.size() && seen * 2 < total) {
        size_t end = text.find('\n', cut);
        end = end == std::string::npos ? text.size() : end + 1;
        seen += wordTokens(std::string_view(text).substr(cut, end - cut)).size();
        cut = end;
    }
    return half == "first" ? text.substr(0, cut) : text.substr(cut);
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

CommandLine readCommandLine(int argc, char** argv, const std::set<std::string>& valued) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (valued.count(a) && i + 1 < argc)
            c.options[a] = argv[++i];
        else
            c.positional.push_back(a);
    }
    return c;
}

size_t CommandLine::count(const std::string& name, size_t otherwise) const {
    auto it = options.find(name);
    return it == options.end() ? otherwise : std::strtoul(it->second.c_str(), nullptr, 10);
}

std::string CommandLine::text(const std::string& name) const {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
}

double percent(size_t part, size_t whole) {
    return whole ? 100.0 * double(part) / double(whole) : 0;
}

}  // namespace morphbench
