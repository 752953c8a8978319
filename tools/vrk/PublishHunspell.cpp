// vrk publish --format hunspell: udm_RU.aff and udm_RU.dic, the spelling dictionary of Hunspell
// (LibreOffice, Firefox, GoldenDict's morphology), made from the grammar's stems and paradigms and
// the dictionary's headwords.
//
// Each stem of the grammar carries its class of endings as one affix flag. An ending is split
// after its first flexion that adds letters: that flexion is a suffix of the first level, and
// what the later flexions add is one suffix of the second level, in a class shared by every
// first-level suffix that the same set of continuations follows (Hunspell strips two suffixes).
// A stem that is no word alone (мын- of мыныны) needs an affix; so does a first-level suffix
// that is no ending alone. Every stem names its lemma (st:) and part of speech (po:), so that
// stemming gives the dictionary's headword.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "morph/Inflection.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "tools/vrk/PublishStaging.h"
#include "tools/vrk/PublishWriter.h"

namespace vrk::publishing {

namespace {

namespace fs = std::filesystem;

// Endings of more letters are left out: the longest in running text add about a dozen
// (bench/README.md, "The Hunspell dictionary").
constexpr size_t kMaxEndingLetters = 8;
constexpr unsigned kNeedAffix = 1;

// The stem written with the lemma's capitals where their letters agree (Давид for давид-), so
// that the dictionary holds names as they are written.
std::string casedStem(std::string_view stem, std::string_view lemma) {
    std::u32string s = text::decode(stem), l = text::decode(lemma);
    for (size_t i = 0; i < s.size() && i < l.size(); ++i) {
        if (text::foldCase(l[i]) != s[i]) break;
        s[i] = l[i];
    }
    return text::encode(s);
}

// A word Hunspell can hold as one line of the .dic: no blank, no slash.
bool oneWord(std::string_view w) {
    return !w.empty() && w.find_first_of(" \t/") == std::string_view::npos;
}

std::string flagList(const std::set<unsigned>& flags) {
    std::string s;
    for (unsigned f : flags) {
        if (!s.empty()) s += ',';
        s += std::to_string(f);
    }
    return s;
}

class HunspellWriter : public Writer {
public:
    HunspellWriter(const fs::path& dir, const morph::Analyzer& analyzer, Summary& summary)
        : dir_(dir), analyzer_(analyzer), summary_(summary) {}

    void add(const Entry& e) override {
        std::string word = text::toUtf8(e.headword);
        if (oneWord(word)) headwords_.insert(std::move(word));
    }

    void finish() override;

private:
    struct Line {
        std::set<unsigned> flags;
        bool bare = false;  // the word alone is a form
    };

    fs::path dir_;
    const morph::Analyzer& analyzer_;
    Summary& summary_;
    std::set<std::string> headwords_;
};

void HunspellWriter::finish() {
    const morph::Inflection inf = morph::inflectionOf(analyzer_, kMaxEndingLetters);

    // First, each class's endings grouped by their first piece: the continuations after it.
    std::map<std::vector<std::string>, uint32_t> continuations;  // each set of them once
    std::vector<std::vector<std::tuple<std::string, bool, uint32_t>>> levels(inf.classes.size());
    std::vector<bool> bareClass(inf.classes.size(), false);
    constexpr uint32_t kNoContinuation = UINT32_MAX;
    for (size_t c = 0; c < inf.classes.size(); ++c) {
        std::map<std::string, std::pair<bool, std::vector<std::string>>> byFirst;
        for (uint32_t e : inf.classes[c]) {
            const std::vector<uint32_t>& pieces = inf.endings[e];
            if (pieces.empty()) {
                bareClass[c] = true;
                continue;
            }
            auto& [alone, rests] = byFirst[inf.pieces[pieces[0]]];
            if (pieces.size() == 1) {
                alone = true;
                continue;
            }
            std::string rest;
            for (size_t k = 1; k < pieces.size(); ++k)
                rest += inf.pieces[pieces[k]];
            rests.push_back(std::move(rest));
        }
        for (auto& [letters, value] : byFirst) {
            auto& [alone, rests] = value;
            uint32_t next = kNoContinuation;
            if (!rests.empty()) {
                std::sort(rests.begin(), rests.end());
                rests.erase(std::unique(rests.begin(), rests.end()), rests.end());
                next = continuations.emplace(std::move(rests), uint32_t(continuations.size()))
                           .first->second;
            }
            levels[c].emplace_back(letters, alone, next);
        }
    }
    // The second level: a continuation's suffixes are split into groups of those that every set
    // either has all of or none of, so that each suffix is one affix entry, whatever number of
    // sets hold it: Hunspell tries every entry that ends a word, and a suffix such as -ы, in
    // hundreds of sets, would be tried hundreds of times.
    std::map<std::string, std::vector<uint32_t>> holders;
    for (const auto& [rests, id] : continuations)
        for (const std::string& r : rests)
            holders[r].push_back(id);
    unsigned nextFlag = kNeedAffix + 1;
    std::map<std::vector<uint32_t>, unsigned> groupFlag;
    std::map<unsigned, std::vector<std::string>> groups;
    std::vector<std::set<unsigned>> flagsOf(continuations.size());
    for (auto& [rest, sets] : holders) {
        std::sort(sets.begin(), sets.end());
        auto [it, added] = groupFlag.emplace(sets, nextFlag);
        if (added) ++nextFlag;
        groups[it->second].push_back(rest);
        for (uint32_t id : sets)
            flagsOf[id].insert(it->second);
    }
    // The first level: a class's suffixes with the groups that may follow each; classes of the
    // same suffixes share a flag.
    std::map<std::vector<std::string>, unsigned> firsts;
    std::vector<unsigned> firstOfClass(inf.classes.size(), 0);
    for (size_t c = 0; c < inf.classes.size(); ++c) {
        if (levels[c].empty()) continue;
        std::vector<std::string> entries;
        for (const auto& [letters, alone, next] : levels[c]) {
            std::set<unsigned> cont;
            if (next != kNoContinuation) cont = flagsOf[next];
            if (!alone) cont.insert(kNeedAffix);
            std::string entry = letters;
            if (!cont.empty()) entry += '/' + flagList(cont);
            entries.push_back(std::move(entry));
        }
        auto [it, added] = firsts.emplace(std::move(entries), nextFlag);
        if (added) ++nextFlag;
        firstOfClass[c] = it->second;
    }
    if (nextFlag > 65000)
        throw std::runtime_error("the grammar needs more affix classes than Hunspell holds");

    // The .dic: one line per word, lemma and part of speech.
    std::map<std::tuple<std::string, std::string, std::string>, Line> lines;
    for (const morph::InflectedStem& s : inf.stems) {
        morph::LexemeInfo lx = analyzer_.lexeme(s.lexeme);
        // A spelling the lexicon itself marks as a misspelling is no word to a spell checker.
        if (std::find(lx.tags.begin(), lx.tags.end(), "missp") != lx.tags.end()) continue;
        const size_t c = s.inflection;
        if (s.stem.empty()) {
            // All its letters are flexions (a pronoun's suppletive forms): each form a word.
            for (uint32_t e : inf.classes[c]) {
                std::string form;
                for (uint32_t p : inf.endings[e])
                    form += inf.pieces[p];
                if (oneWord(form)) lines[{casedStem(form, lx.lemma), lx.lemma, lx.pos}].bare = true;
            }
            continue;
        }
        std::string word = casedStem(s.stem, lx.lemma);
        if (!oneWord(word)) continue;
        Line& line = lines[{word, lx.lemma, lx.pos}];
        if (firstOfClass[c]) line.flags.insert(firstOfClass[c]);
        line.bare = line.bare || bareClass[c];
    }
    // Headwords the grammar does not read: as they are.
    for (const std::string& h : headwords_)
        if (analyzer_.analyze(h).readings.empty()) lines[{h, h, ""}].bare = true;

    std::string dic = std::to_string(lines.size()) + "\n";
    for (const auto& [key, line] : lines) {
        const auto& [word, lemma, pos] = key;
        std::set<unsigned> flags = line.flags;
        if (!line.bare) flags.insert(kNeedAffix);
        dic += word;
        if (!flags.empty()) dic += "/" + flagList(flags);
        dic += "\tst:" + lemma;
        if (!pos.empty()) dic += " po:" + pos;
        dic += "\n";
    }

    std::string aff =
        "# Udmurt spelling dictionary, made by vrk publish from the Udmurt grammar and the\n"
        "# dictionary of uniparser-grammar-udm (MIT licence).\n"
        "SET UTF-8\n"
        "LANG udm_RU\n"
        "FLAG num\n"
        // The letters Udmurt has, by frequency, for the suggestions' tries.
        "TRY оеаиынзлрктсудмьшявгёчбйжпӵӧӟюӥцхэӝфщъАМКТУСЛВБПГДИНОЭЕЁЗЖЧЦШЩХФЮЯЬЪЫЙӜӞӤӦӴ-\n"
        "WORDCHARS -\n"
        "NEEDAFFIX 1\n"
        // Typed without the Udmurt letters: the letter in their place is tried first.
        "MAP 12\nMAP иӥ\nMAP оӧ\nMAP жӝ\nMAP зӟ\nMAP чӵ\nMAP её\n"
        "MAP ИӤ\nMAP ОӦ\nMAP ЖӜ\nMAP ЗӞ\nMAP ЧӴ\nMAP ЕЁ\n";
    auto block = [&](unsigned flag, const std::vector<std::string>& entries) {
        aff += "SFX " + std::to_string(flag) + " Y " + std::to_string(entries.size()) + "\n";
        for (const std::string& e : entries)
            aff += "SFX " + std::to_string(flag) + " 0 " + e + " .\n";
    };
    std::vector<std::pair<unsigned, std::vector<std::string>>> blocks(groups.begin(), groups.end());
    for (const auto& [entries, flag] : firsts)
        blocks.emplace_back(flag, entries);
    std::sort(blocks.begin(), blocks.end());
    for (const auto& [flag, entries] : blocks)
        block(flag, entries);

    File affFile(dir_ / "udm_RU.aff");
    affFile.write(aff);
    affFile.close();
    File dicFile(dir_ / "udm_RU.dic");
    dicFile.write(dic);
    dicFile.close();
    summary_.forms = lines.size();
    summary_.affixClasses = nextFlag - 2;
}

}  // namespace

std::unique_ptr<Writer> makeHunspellWriter(const fs::path& dir, const morph::Analyzer& analyzer,
                                           Summary& summary) {
    return std::make_unique<HunspellWriter>(dir, analyzer, summary);
}

}  // namespace vrk::publishing
