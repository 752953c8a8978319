// The grammar compiler's lexemes: their stems as sublexemes, the letters of the grammar, and
// the conditions on a lexeme, evaluated once per stem.

#include <set>

#include "morph/MorphError.h"
#include "morph/compile/Compilation.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace morph::compile::detail {

void Compiler::makeSublexemes() {
    stemCount_.assign(g_.lexemes.size(), 1);
    for (size_t x = 0; x < g_.lexemes.size(); ++x) {
        const source::Lexeme& lex = g_.lexemes[x];
        std::vector<std::vector<std::string>> stems;
        for (const std::string& s : split(lex.stem, '|'))
            stems.push_back(splitOn(s, "//"));
        std::vector<std::vector<std::vector<std::string>>> paradigms;
        bool ok = true;
        for (const std::string& p : lex.paradigms) {
            std::vector<std::vector<std::string>> perStem;
            for (const std::string& part : split(p, '|'))
                perStem.push_back(splitOn(part, "//"));
            if (perStem.size() != 1 && perStem.size() != stems.size()) ok = false;
            paradigms.push_back(std::move(perStem));
        }
        std::vector<std::string> gramms = split(lex.gramm, '|');
        std::string gloss = lex.gloss.empty() ? "STEM" : lex.gloss;
        std::vector<std::string> glosses = split(gloss, '|');
        if ((gramms.size() != 1 && gramms.size() != stems.size()) ||
            (glosses.size() != 1 && glosses.size() != stems.size()))
            ok = false;
        if (!ok) {
            warn(lex.file, lex.line,
                 "lexeme " + lex.lex +
                     ": stems, paradigms, tags or glosses do not pair up, left out");
            continue;
        }
        if (stems.size() > kMaxStems)
            throw Error(lex.file + ":" + std::to_string(lex.line) + ": more than 8 stems");
        size_t first = subs_.size();
        for (size_t s = 0; s < stems.size(); ++s) {
            std::string gramm = gramms.size() == 1 ? gramms[0] : gramms[s];
            std::string stemGloss = splitOn(glosses.size() == 1 ? glosses[0] : glosses[s], "//")[0];
            std::vector<std::string> names;
            for (const auto& perStem : paradigms) {
                const auto& v = perStem.size() == 1 ? perStem[0] : perStem[s];
                names.insert(names.end(), v.begin(), v.end());
            }
            for (const std::string& variant : stems[s]) {
                for (const std::string& name : names) {
                    auto it = paradigmIndex_.find(name);
                    if (it == paradigmIndex_.end()) {
                        warn(lex.file, lex.line, "lexeme " + lex.lex + ": no paradigm " + name);
                        continue;
                    }
                    std::string plain;
                    for (char c : variant)
                        if (c != '&') plain.push_back(c);
                    std::string glossParts;
                    for (char c : stemGloss)
                        glossParts.push_back(c == '&' ? '-' : c);
                    bool merged = false;
                    for (size_t k = first; k < subs_.size(); ++k) {
                        Sub& other = subs_[k];
                        if (other.stem == plain && other.paradigm == int(it->second) &&
                            other.gramm == gramm && other.gloss == glossParts) {
                            other.mask |= uint8_t(1u << s);
                            merged = true;
                        }
                    }
                    if (merged) continue;
                    subs_.push_back({static_cast<int>(x), uint8_t(1u << s), plain, variant, gramm,
                                     glossParts, static_cast<int>(it->second)});
                }
            }
        }
        stemCount_[x] = static_cast<uint8_t>(stems.size());
    }
}

void Compiler::makeAlphabet() {
    std::set<char32_t> chars;
    auto take = [&](std::u32string_view s) {
        for (char32_t c : s) {
            chars.insert(c);
            chars.insert(text::foldDiacritics(c));
        }
    };
    for (const Sub& s : subs_)
        take(text::decode(s.stem));
    for (const auto& flexes : compiled_)
        for (const CFlex& f : flexes)
            for (const Piece& p : f.pieces)
                take(p.letters);
    chars.erase(U'.');
    if (chars.size() > kMaxLetters) throw Error("the grammar uses more than 255 letters");
    for (char32_t c : chars) {
        letterOf_.emplace(c, static_cast<uint8_t>(alphabet_.size() + 1));
        alphabet_.push_back(c);
    }
    stats_.letters = alphabet_.size();
}

std::vector<uint8_t> Compiler::lettersOf(std::u32string_view s, bool folded) const {
    std::vector<uint8_t> out;
    for (char32_t c : s)
        out.push_back(letterOf_.at(folded ? text::foldDiacritics(c) : c));
    return out;
}

uint32_t Compiler::addLetters(std::u32string_view s) {
    uint32_t at = static_cast<uint32_t>(letters_.size());
    for (uint8_t l : lettersOf(s, false))
        letters_.push_back(l);
    return at;
}

uint16_t Compiler::predicate(const std::string& field, const std::string& pattern) {
    auto key = std::make_pair(field == "prev" ? std::string("stem") : field, pattern);
    auto it = predicateIndex_.find(key);
    if (it != predicateIndex_.end()) return it->second;
    Predicate p{};
    p.regex = narrow16(regexes_.index(pattern), "regexes");
    const std::string& f = key.first;
    p.field = f == "stem"    ? kStemField
              : f == "lex"   ? kLemmaField
              : f == "gramm" ? kGrammField
              : f == "gloss" ? kGlossField
              : (f == "paradigm" || f == "lexref" || f.find("incorp") != std::string::npos)
                  ? kNeverField
                  : kDataField;
    if (p.field == kDataField) p.name = strings_.id(f);
    uint16_t id = narrow16(predicates_.size(), "conditions");
    predicates_.push_back(p);
    predicateKeys_.push_back(key);
    predicateIndex_.emplace(key, id);
    return id;
}

bool Compiler::holds(uint16_t id, const Sub& s) {
    const Predicate& p = predicates_[id];
    const source::Lexeme& lex = g_.lexemes[s.lexeme];
    auto memo = [&](const std::string& value) {
        auto key = std::make_pair(id, value);
        auto it = memo_.find(key);
        if (it != memo_.end()) return it->second;
        bool r = regexes_.search(p.regex, text::decode(value));
        memo_.emplace(key, r);
        return r;
    };
    switch (p.field) {
        case kStemField:
            return regexes_.search(p.regex, text::decode(s.stem));
        case kLemmaField:
            return memo(lex.lex);
        case kGrammField:
            return memo(lex.gramm);
        case kGlossField:
            return memo(lex.gloss.empty() ? "STEM" : lex.gloss);
        case kDataField: {
            bool any = false;
            for (const auto& [k, v] : lex.data)
                if (k == predicateKeys_[id].first) {
                    any = true;
                    if (!memo(v)) return false;
                }
            return any;
        }
        default:
            return false;
    }
}

}  // namespace morph::compile::detail
