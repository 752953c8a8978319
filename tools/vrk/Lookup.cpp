#include "tools/vrk/Lookup.h"

#include <algorithm>

#include "morph/Russian.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace vrk::lookup {

namespace {

std::string key(std::string_view word) {
    return morph::normalizedSpelling(word);
}

std::string foldedKey(std::string_view word) {
    return morph::withoutDiacritics(key(word));
}

// ё as е, and nothing else changed.
std::string yoKey(std::string_view word) {
    return text::encode(text::foldDiacritics(text::decode(key(word)), text::Fold::YoOnly));
}

const std::vector<uint32_t>& at(const std::unordered_map<std::string, std::vector<uint32_t>>& index,
                                const std::string& k) {
    static const std::vector<uint32_t> none;
    auto it = index.find(k);
    return it == index.end() ? none : it->second;
}

bool namesPartOfSpeech(const Entry& e, std::string_view pos) {
    std::string_view article = e.article;
    return !pos.empty() &&
           articlePartOfSpeech(e.headword, article.substr(0, article.find('\n'))) == pos;
}

}  // namespace

// The longest of the abbreviations that stands there, as "мест. прил." is more than "мест.".
std::string articlePartOfSpeech(std::string_view headword, std::string_view line) {
    if (!line.starts_with(headword)) return {};
    line.remove_prefix(headword.size());
    while (!line.empty() && line.front() == ' ')
        line.remove_prefix(1);
    static const char* const kParts[] = {"N",      "V",      "ADJ",     "ADV",   "IMIT", "PRO",
                                         "ADVPRO", "ADJPRO", "PART",    "INTRJ", "POST", "NUM",
                                         "CNJ",    "PREDIC", "PARENTH", "PREP"};
    std::string_view best, named;
    for (const char* p : kParts) {
        std::string_view n = morph::partOfSpeechName(p);
        if (!n.empty() && line.starts_with(n) &&
            (line.size() == n.size() || line[n.size()] == ' ') && n.size() > named.size()) {
            named = n;
            best = p;
        }
    }
    return std::string(best);
}

void Dictionary::add(Entry e) {
    uint32_t i = uint32_t(entries_.size());
    exact_[key(e.headword)].push_back(i);
    folded_[foldedKey(e.headword)].push_back(i);
    yo_[yoKey(e.headword)].push_back(i);
    entries_.push_back(std::move(e));
}

std::vector<uint32_t> Dictionary::headword(std::string_view word) const {
    std::vector<uint32_t> out = at(exact_, key(word));
    std::stable_partition(out.begin(), out.end(),
                          [&](uint32_t i) { return entries_[i].headword == word; });
    return out;
}

std::vector<uint32_t> Dictionary::withoutDiacritics(std::string_view word) const {
    return at(folded_, foldedKey(word));
}

std::vector<uint32_t> Dictionary::lemma(std::string_view lemma, std::string_view pos) const {
    std::vector<uint32_t> all = at(exact_, key(lemma));
    if (all.empty()) all = at(yo_, yoKey(lemma));
    std::vector<uint32_t> named;
    for (uint32_t i : all)
        if (namesPartOfSpeech(entries_[i], pos)) named.push_back(i);
    return named.empty() ? all : named;
}

void Lookup::addWay(Result& r, Way way, const std::vector<uint32_t>& entries) const {
    if (entries.empty()) return;
    for (uint32_t e : entries) {
        auto it = std::find(r.entries.begin(), r.entries.end(), e);
        uint32_t at = uint32_t(it - r.entries.begin());
        if (it == r.entries.end()) r.entries.push_back(e);
        way.entries.push_back(at);
    }
    r.ways.push_back(std::move(way));
}

void Lookup::byHeadword(Result& r, const std::string& word, const std::string& shown,
                        Kind kind) const {
    std::vector<uint32_t> found =
        kind == Kind::Headword ? dictionary_.headword(word) : dictionary_.withoutDiacritics(word);
    // One way per headword spelling, and the entries an earlier kind showed are not its.
    std::vector<std::pair<std::string, std::vector<uint32_t>>> byHeadword;
    for (uint32_t e : found) {
        if (std::find(r.entries.begin(), r.entries.end(), e) != r.entries.end()) continue;
        const std::string& h = dictionary_.entries()[e].headword;
        auto it = std::find_if(byHeadword.begin(), byHeadword.end(),
                               [&](const auto& p) { return p.first == h; });
        if (it == byHeadword.end())
            byHeadword.push_back({h, {e}});
        else
            it->second.push_back(e);
    }
    for (auto& [h, entries] : byHeadword)
        addWay(r, Way{kind, shown, h, {}, {}}, entries);
}

void Lookup::byReadings(Result& r, const std::string& shown,
                        const std::vector<morph::Reading>& readings) const {
    for (const morph::Reading& reading : readings) {
        // A form of a lexeme a rule derives leads to that lexeme's entry first, then to the
        // lemma it is made of.
        std::vector<uint32_t> entries;
        if (!reading.derivedLemma.empty())
            entries = dictionary_.lemma(reading.derivedLemma, reading.derivedPos);
        for (uint32_t e : dictionary_.lemma(reading.lemma, reading.pos))
            if (std::find(entries.begin(), entries.end(), e) == entries.end()) entries.push_back(e);
        addWay(r, Way{Kind::Analysis, shown, {}, reading, {}}, entries);
    }
}

Result Lookup::find(std::string_view typed) const {
    Result r;
    r.word = std::string(typed);
    while (!r.word.empty() &&
           (r.word.back() == ' ' || r.word.back() == '\t' || r.word.back() == '\r'))
        r.word.pop_back();
    size_t lead = r.word.find_first_not_of(" \t");
    r.word.erase(0, lead == std::string::npos ? r.word.size() : lead);
    if (r.word.empty()) return r;

    morph::Analysis strict = analyzer_.analyze(r.word, morph::Spelling::Strict);
    morph::Analysis loose = analyzer_.analyze(r.word, morph::Spelling::NoDiacritics);
    // The analyser drops punctuation around the word ("гурт," "(гурт)"); the headwords see the
    // word as it does, unless the typed word itself is a headword (a headword may end in a dot).
    std::string word = dictionary_.headword(r.word).empty() ? strict.word : r.word;
    if (word.empty()) word = r.word;

    byHeadword(r, word, r.word, Kind::Headword);
    byHeadword(r, word, r.word, Kind::WithoutDiacritics);
    // Strict readings first; of the others, those the strict ones do not have.
    std::vector<morph::Reading> readings = strict.readings;
    auto same = [](const morph::Reading& a, const morph::Reading& b) {
        return a.lemma == b.lemma && a.tags == b.tags && a.derivedLemma == b.derivedLemma &&
               a.derivedTranslation == b.derivedTranslation;
    };
    for (const morph::Reading& x : loose.readings)
        if (std::none_of(readings.begin(), readings.end(),
                         [&](const morph::Reading& y) { return same(x, y); }))
            readings.push_back(x);
    byReadings(r, r.word, readings);

    // A hyphenated word the analyser reads only part by part: each part as a word of its own,
    // when the whole led nowhere.
    if (r.entries.empty()) {
        const auto& parts = strict.parts.empty() ? loose.parts : strict.parts;
        for (size_t p = 0; p < parts.size(); ++p) {
            const std::string& part = parts[p].text;
            byHeadword(r, part, part, Kind::Headword);
            byHeadword(r, part, part, Kind::WithoutDiacritics);
            std::vector<morph::Reading> partReadings = parts[p].readings;
            if (!strict.parts.empty() && p < loose.parts.size())
                for (const morph::Reading& x : loose.parts[p].readings)
                    if (std::none_of(partReadings.begin(), partReadings.end(),
                                     [&](const morph::Reading& y) { return same(x, y); }))
                        partReadings.push_back(x);
            byReadings(r, part, partReadings);
        }
    }
    if (r.entries.empty() && !readings.empty() &&
        std::all_of(readings.begin(), readings.end(), leftOutByDesign))
        r.readNoEntry = readings;
    return r;
}

bool personalName(const morph::Reading& r) {
    return std::any_of(r.tags.begin(), r.tags.end(), [](const std::string& t) {
        return t == "persn" || t == "famn" || t == "patrn";
    });
}

bool leftOutByDesign(const morph::Reading& r) {
    return personalName(r) || std::find(r.tags.begin(), r.tags.end(), "rus_inf") != r.tags.end();
}

std::string readingText(const morph::Reading& r) {
    // A Russian infinitive has no form of its own; it stands in mixed text as it is.
    if (!personalName(r)) return r.lemma + " (рус. инфинитив)";
    std::string kind = "имя";
    for (const std::string& t : r.tags)
        if (t == "famn")
            kind = "фамилия";
        else if (t == "patrn")
            kind = "отчество";
    // The form's grammar without the part of speech, which "имя" says.
    std::string grammar = morph::describe(r);
    const std::string pos(morph::partOfSpeechName(r.pos));
    if (!pos.empty() && grammar.starts_with(pos)) {
        grammar.erase(0, pos.size());
        if (grammar.starts_with(", ")) grammar.erase(0, 2);
    }
    return r.lemma + " (" + kind + (grammar.empty() ? "" : ", " + grammar) + ")";
}

namespace {

bool cyrillic(char32_t c) {
    return (c >= 0x400 && c <= 0x481) || (c >= 0x48A && c <= 0x52F);
}

// Inside a word: a combining mark (diaeresis, stress) and the Latin ö ï typed for ӧ ӥ.
bool inWord(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || c == U'ö' || c == U'ï' || c == U'Ö' || c == U'Ï';
}

bool hyphen(char32_t c) {
    return c == U'-' || c == 0x2010 || c == 0x2011;
}

}  // namespace

std::vector<std::string> textWords(std::string_view text) {
    std::vector<std::string> out;
    const std::u32string t = text::decode(text);
    size_t i = 0;
    while (i < t.size()) {
        if (!cyrillic(t[i]) && !inWord(t[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        bool any = false;
        while (i < t.size()) {
            if (cyrillic(t[i])) {
                any = true;
                ++i;
            } else if (inWord(t[i])) {
                ++i;
            } else if (hyphen(t[i]) && i + 1 < t.size() && i > start &&
                       (cyrillic(t[i + 1]) || inWord(t[i + 1]))) {
                ++i;
            } else {
                break;
            }
        }
        // A Latin word's ö or ï alone is no Udmurt word.
        if (any) out.push_back(text::encode(t.substr(start, i - start)));
    }
    return out;
}

}  // namespace vrk::lookup
