#pragma once

// Inside the grammar compiler: a flexion as the joining of paradigms sees it, the text helpers
// the joining uses, and the regular expressions, each compiled once.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morph/MorphError.h"
#include "morph/Regex.h"
#include "morph/format/Layout.h"
#include "morph/source/Grammar.h"
#include "text/Utf8.h"

namespace morph::compile::detail {

using namespace morph::format;
using source::Test;

// ---- the pieces of a flexion -------------------------------------------------------------------

struct Piece {
    std::u32string letters;
    std::string gloss;
    uint8_t kind = kText;
    bool operator==(const Piece&) const = default;
    auto operator<=>(const Piece&) const = default;
};

// A flexion as the joining sees it: a stem mark '.', pieces, and maybe <.> at the end.
struct CFlex {
    uint8_t mask = 0;  // stem numbers; 0: none named
    std::vector<Piece> pieces;
    bool next = false;
    bool final = false;
    std::string gramm;
    std::vector<int> links;
    std::vector<Test> tests;
    int line = 0;

    // Letters without the characters upstream does not count (digits, ( ) ~ ! , |).
    size_t length() const {
        size_t n = 0;
        for (const Piece& p : pieces)
            for (char32_t c : p.letters)
                if (!(c >= U'0' && c <= U'9') &&
                    std::u32string_view(U"()~!,|").find(c) == std::u32string_view::npos)
                    ++n;
        return n;
    }
    // What makes two flexions the same alternative.
    std::string key() const {
        std::string k(1, char(mask));
        k += next ? '>' : '.';
        for (const Piece& p : pieces)
            k += text::encode(p.letters) + '\x1f' + p.gloss + char('0' + p.kind) + '\x1e';
        k += '\x1d' + gramm + '\x1d';
        for (int l : links)
            k += std::to_string(l) + ',';
        for (const Test& t : tests)
            k += '\x1d' + t.field + '\x1f' + t.pattern;
        return k;
    }
};

inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

inline std::vector<std::string> splitOn(const std::string& s, std::string_view sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + sep.size();
    }
}

// Tags of a later flexion join those before it, each tag once.
inline std::string joinGramm(const std::string& left, const std::string& right) {
    if (left.empty() || right.empty()) return left + right;
    std::string out = left + ",";
    std::vector<std::string> have = split(out, ',');
    std::vector<std::string> added;
    for (const std::string& t : split(right, ','))
        if (std::find(have.begin(), have.end(), t) == have.end()) added.push_back(t);
    for (size_t i = 0; i < added.size(); ++i)
        out += (i ? "," : "") + added[i];
    return out;
}

// The flexion as upstream writes it for its conditions on the preceding flexion.
inline std::u32string valueOf(const CFlex& f) {
    std::u32string v;
    if (f.mask) {
        v += U'<';
        bool first = true;
        for (int n = 0; n < 8; ++n)
            if (f.mask & (1 << n)) {
                if (!first) v += U',';
                v += char32_t(U'0' + n);
                first = false;
            }
        v += U'>';
    }
    v += U'.';
    for (const Piece& p : f.pieces) {
        if (p.letters.empty()) continue;
        char32_t last = v.back();
        if (std::u32string_view(U".[]<>").find(last) == std::u32string_view::npos) v += U'|';
        v += p.letters;
    }
    if (f.next) v += U"<.>";
    return v;
}

// ---- regexes, compiled once each ---------------------------------------------------------------

class Regexes {
public:
    explicit Regexes(std::vector<std::string>& warnings) : warnings_(warnings) {}

    // The index of a pattern; one that does not compile matches everything, as upstream.
    int index(const std::string& pattern) {
        auto it = ids_.find(pattern);
        if (it != ids_.end()) return it->second;
        std::string usable = pattern;
        std::optional<Regex> re;
        try {
            re.emplace(Regex::fromUtf8(pattern));
        } catch (const Error& e) {
            warnings_.push_back(std::string(e.what()) + ": it matches everything");
            usable.clear();
            re.emplace(Regex(U""));
        }
        int id = static_cast<int>(patterns_.size());
        patterns_.push_back(usable);
        compiled_.push_back(std::move(*re));
        ids_.emplace(pattern, id);
        return id;
    }
    bool search(int id, std::u32string_view text) const { return compiled_[id].search(text); }
    bool search(const std::string& pattern, std::u32string_view text) {
        return search(index(pattern), text);
    }
    const std::vector<std::string>& patterns() const { return patterns_; }

private:
    std::vector<std::string>& warnings_;
    std::map<std::string, int> ids_;
    std::vector<std::string> patterns_;
    std::vector<Regex> compiled_;
};

}  // namespace morph::compile::detail
