#include "morph/Analyzer.h"

#include <algorithm>
#include <bit>
#include <set>

#include "morph/MorphError.h"
#include "morph/analyze/Search.h"
#include "morph/format/CompiledFile.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace morph {

using format::CompiledFile;
using namespace analyze;

namespace {

// Characters upstream removes around a token before it analyses it.
bool trimmed(char32_t c) {
    return std::u32string_view(U"-=<>[]/():;.,_!?*").find(c) != std::u32string_view::npos;
}

}  // namespace

std::string normalizedSpelling(std::string_view word) {
    return text::encode(text::normalize(text::decode(word)));
}

std::string withoutDiacritics(std::string_view word) {
    return text::encode(text::foldDiacritics(text::decode(word)));
}

std::string Reading::gramm() const {
    std::string s;
    for (size_t i = 0; i < tags.size(); ++i)
        s += (i ? "," : "") + tags[i];
    return s;
}

bool Analysis::found() const {
    if (!readings.empty()) return true;
    if (parts.empty()) return false;
    for (const Part& p : parts)
        if (p.readings.empty()) return false;
    return true;
}

Analyzer::Impl::Impl(std::shared_ptr<const CompiledFile> f) : file(std::move(f)) {
    const CompiledFile& c = *file;
    words = c.predicateWords();
    if (words > kMaxWords) throw Error(c.name() + ": too many conditions for this program");
    regexes.reserve(c.regexes.size());
    for (size_t i = 0; i < c.regexes.size(); ++i) {
        std::string_view pattern = c.string(c.regexes[i]);
        try {
            regexes.push_back(Regex::fromUtf8(pattern));
        } catch (const Error& e) {
            throw Error(c.name() + " is damaged: " + e.what());
        }
    }
    for (size_t i = 0; i < c.tags.size(); ++i)
        tagText.push_back(text::decode(c.string(c.tags[i])));
    alphabet.push_back(0);
    for (size_t i = 0; i < c.alphabet.size(); ++i) {
        char32_t cp = c.alphabet[i];
        alphabet.push_back(cp);
        uint8_t id = static_cast<uint8_t>(i + 1);
        if (cp < lowLetters.size())
            lowLetters[cp] = id;
        else
            highLetters.emplace_back(cp, id);
        uint8_t folded = c.fold[i + 1];
        if (folded == 0 || folded > c.alphabet.size())
            throw Error(c.name() + " is damaged: its letter folding names no letter");
        fold[id] = folded;
    }
    std::sort(highLetters.begin(), highLetters.end());
}

void Analyzer::Impl::exhausted(const Budget& budget, const std::string& task) const {
    throw Error(file->name() + " is damaged: " + task + " took more than " +
                std::to_string(budget.total()) +
                " steps, far more than a sound grammar needs; compile the grammar again");
}

std::vector<Reading> Analyzer::Impl::read(const std::u32string& word, Spelling spelling,
                                          Budget& budget) const {
    Search search(*this, spelling, budget);
    if (!search.setWord(word)) return {};
    std::vector<Candidate> found = search.analyses();
    std::vector<Reading> out = readings(*this, search, found);
    if (spelling == Spelling::NoDiacritics && out.size() > 1) {
        // The spellings closest to the one typed first, and one reading per lemma and tags: the
        // one spelt closest.
        auto distance = [&](const Reading& r) {
            budget.spend(1 + r.form.size());
            std::u32string form = text::decode(r.form);
            size_t d = form.size() == word.size() ? 0 : word.size() + form.size();
            for (size_t i = 0; i < form.size() && i < word.size(); ++i)
                d += form[i] != word[i];
            return d;
        };
        std::vector<std::pair<size_t, Reading>> ranked;
        for (Reading& r : out)
            ranked.emplace_back(distance(r), std::move(r));
        budget.spend(ranked.size() * std::bit_width(ranked.size()));
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        out.clear();
        std::set<std::string> seen;
        for (auto& [d, r] : ranked) {
            std::string key = r.lemma + '\x1f' + r.gramm() + '\x1f' + r.derivedLemma + '\x1f' +
                              r.derivedTranslation;
            budget.spend(1 + key.size());
            if (!seen.insert(std::move(key)).second) continue;
            out.push_back(std::move(r));
        }
    }
    return out;
}

Analyzer Analyzer::open(const std::filesystem::path& compiledFile) {
    return fromFile(CompiledFile::open(compiledFile));
}

Analyzer Analyzer::fromFile(std::shared_ptr<const CompiledFile> file) {
    return Analyzer(std::make_shared<const Impl>(std::move(file)));
}

Analysis Analyzer::analyze(std::string_view word, Spelling spelling) const {
    Analysis a;
    std::u32string w = text::normalize(text::decode(word));
    size_t b = 0, e = w.size();
    while (b < e && (trimmed(w[b]) || w[b] == U' '))
        ++b;
    while (e > b && (trimmed(w[e - 1]) || w[e - 1] == U' '))
        --e;
    w = w.substr(b, e - b);
    a.word = text::encode(w);
    // Nothing that long is a word, nor made of words.
    if (w.size() > kMaxWordLetters) return a;
    Budget budget(kWordSteps);
    struct Release {
        ~Release() { Regex::releaseMemory(); }
    } release;
    try {
        a.readings = impl_->read(w, spelling, budget);
        if (a.readings.empty() && w.find(U'-') != std::u32string::npos) {
            size_t start = 0;
            while (start <= w.size()) {
                size_t hyphen = w.find(U'-', start);
                if (hyphen == std::u32string::npos) hyphen = w.size();
                if (hyphen > start) {
                    std::u32string part = w.substr(start, hyphen - start);
                    a.parts.push_back({text::encode(part), impl_->read(part, spelling, budget)});
                }
                start = hyphen + 1;
            }
        }
    } catch (const BudgetExhausted&) {
        impl_->exhausted(budget, "reading the word " + a.word);
    }
    a.steps = budget.used();
    return a;
}

Analysis Analyzer::analyze(std::u16string_view word, Spelling spelling) const {
    return analyze(std::string_view(text::toUtf8(word)), spelling);
}

size_t Analyzer::lexemeCount() const {
    return impl_->file->lexemes.size();
}

LexemeInfo Analyzer::lexeme(uint32_t id) const {
    const CompiledFile& f = *impl_->file;
    if (id >= f.lexemes.size()) throw Error("no lexeme " + std::to_string(id) + " in " + f.name());
    format::Lexeme x = f.lexemes[id];
    LexemeInfo info;
    info.id = id;
    info.lemma = f.string(x.lemma);
    info.properName = x.flags & format::kProperName;
    info.source = f.string(x.source);
    info.line = x.line;
    const auto& subs = impl_->sublexemesByLexeme();
    if (!subs[id].empty()) {
        format::Sublexeme s = f.sublexemes[subs[id][0]];
        format::CompiledFile::U16List tags = f.list(s.tags, s.tagCount);
        for (size_t i = 0; i < tags.size(); ++i) {
            if (tags[i] >= impl_->tagText.size()) f.damaged("tags");
            info.tags.push_back(text::encode(impl_->tagText[tags[i]]));
        }
    }
    if (!info.tags.empty()) info.pos = info.tags[0];
    return info;
}

const std::string& Analyzer::fileName() const {
    return impl_->file->name();
}

}  // namespace morph
