// Judging what Search found and making readings of it: tags, glosses, the templates of
// bad_analyses.txt and the lexical rules.

#include <set>
#include <string_view>

#include "morph/analyze/Search.h"

namespace morph::analyze {

namespace {

// Upstream's tidying of glosses and segmented forms: no doubled or dangling separators.
std::string tidy(std::string s) {
    auto strip = [](std::string& t) {
        size_t b = t.find_first_not_of("-~=");
        size_t e = t.find_last_not_of("-~=");
        t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
    };
    auto collapse = [](const std::string& t, std::string_view after, char run) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            out.push_back(t[i]);
            if (after.find(t[i]) != std::string_view::npos)
                while (i + 1 < t.size() && t[i + 1] == run)
                    ++i;
        }
        return out;
    };
    s = collapse(s, ">~-=", '-');
    strip(s);
    s = collapse(s, ">~=", '=');
    strip(s);
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '-') {
            out.push_back(s[i++]);
            continue;
        }
        size_t j = i;
        while (j < s.size() && s[j] == '-')
            ++j;
        bool drop = j == s.size() || s[j] == '<' || s[j] == '~' || s[j] == '=';
        if (!drop) out.append(j - i, '-');
        i = j;
    }
    strip(out);
    return out;
}

}  // namespace

std::vector<uint16_t> Search::chainTags(uint32_t chain) const {
    const Chain& ch = chains_[chain];
    budget_->spend(1 + ch.grammCount);
    std::vector<uint16_t> out;
    for (uint16_t k = 0; k < ch.grammCount; ++k)
        if (uint16_t t = grammPool_[ch.grammFirst + k]; t != 0) {
            if (t >= impl_.tagText.size()) f_.damaged("tags");
            out.push_back(t);
        }
    return out;
}

std::u32string Search::lettersOfChain(const Chain& c) const {
    std::u32string s;
    for (uint16_t k = 0; k < c.count; ++k) {
        format::Flex fx = f_.flexes[flexPool_[c.first + k]];
        budget_->spend(1 + fx.letterCount);
        s += impl_.lettersText(fx.letters, fx.letterCount);
    }
    return s;
}

void Search::describe(Candidate& c) const {
    const Chain& ch = chains_[c.chain];
    budget_->spend(1 + c.sub.headLength + c.sub.tailLength);
    std::u32string head = impl_.lettersText(c.sub.head, c.sub.headLength);
    std::u32string tail = impl_.lettersText(c.sub.tail, c.sub.tailLength);
    c.form = head + lettersOfChain(ch) + tail;
    c.lemma = text::decode(string(c.lexeme.lemma));
    // Tags: the lexeme's, then the form's that the lexeme lacks.
    format::CompiledFile::U16List lexTags = f_.list(c.sub.tags, c.sub.tagCount);
    budget_->spend(lexTags.size() + ch.grammCount * (lexTags.size() + 1));
    for (size_t i = 0; i < lexTags.size(); ++i) {
        if (lexTags[i] >= impl_.tagText.size()) f_.damaged("tags");
        if (lexTags[i] != 0) c.tags.push_back(lexTags[i]);
    }
    c.formTagsAt = c.tags.size();
    for (uint16_t k = 0; k < ch.grammCount; ++k) {
        uint16_t t = grammPool_[ch.grammFirst + k];
        if (t >= impl_.tagText.size()) f_.damaged("tags");
        if (t == 0) continue;
        bool had = false;
        for (size_t i = 0; i < c.formTagsAt; ++i)
            had |= c.tags[i] == t;
        if (!had) c.tags.push_back(t);
    }
    for (size_t i = 0; i < c.tags.size(); ++i) {
        if (i) c.gramm += U',';
        budget_->spend(1 + impl_.tagText[c.tags[i]].size());
        c.gramm += impl_.tagText[c.tags[i]];
    }
}

std::string_view Search::string(uint32_t id) const {
    std::string_view s = f_.string(id);
    budget_->spend(1 + s.size());
    return s;
}

void Search::gloss(Candidate& c) const {
    if (c.glossed) return;
    c.glossed = true;
    const Chain& ch = chains_[c.chain];
    std::string stemGloss(string(c.sub.gloss));
    std::string gloss, infixes, segmented(string(c.sub.glossedHead));
    if (c.sub.headLength) gloss = stemGloss;
    struct P {
        format::Piece piece;
        std::u32string letters;
    };
    std::vector<P> pieces;
    for (uint16_t k = 0; k < ch.count; ++k) {
        format::Flex fx = f_.flexes[flexPool_[ch.first + k]];
        budget_->spend(1 + 2 * fx.letterCount + fx.pieceCount);
        std::u32string letters = impl_.lettersText(fx.letters, fx.letterCount);
        size_t at = 0;
        for (uint8_t p = 0; p < fx.pieceCount; ++p) {
            format::Piece piece = f_.pieces[fx.pieces + p];
            if (at + piece.length > letters.size()) f_.damaged("flexion pieces");
            pieces.push_back({piece, letters.substr(at, piece.length)});
            at += piece.length;
        }
    }
    // An affix with stem letters after it is glossed as an infix.
    std::vector<bool> beforeBracket(pieces.size());
    for (size_t k = pieces.size(); k-- > 1;)
        beforeBracket[k - 1] = beforeBracket[k] || pieces[k].piece.kind == format::kBracket;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const P& p = pieces[k];
        std::string letters = text::encode(p.letters);
        if (p.piece.kind == format::kBracket) {
            segmented += letters;
            continue;
        }
        if (letters.empty()) letters = "∅";
        bool infix = beforeBracket[k];
        std::string g(string(p.piece.gloss));
        if (infix) {
            infixes += "<" + g + ">";
            segmented += "<" + letters + ">";
        } else {
            gloss += "-" + g + "-";
            segmented += "-" + letters + "-";
        }
    }
    if (c.sub.tailLength) {
        segmented += string(c.sub.glossedTail);
        gloss += stemGloss;
    }
    // Tidying goes over each string some six times.
    budget_->spend(1 + 4 * (infixes.size() + gloss.size() + segmented.size()));
    c.gloss = text::decode(tidy(infixes + gloss));
    c.segmented = text::decode(tidy(segmented));
}

bool Search::meets(const format::Template& t, Candidate& c, bool skipLemma) const {
    for (uint16_t k = 0; k < t.conditionCount; ++k) {
        budget_->spend();
        format::Condition cond = f_.conditions[t.conditions + k];
        if (cond.field == format::kWordLemma && skipLemma) continue;
        if (!meets(cond, c)) return false;
    }
    return true;
}

bool Search::meets(format::Condition cond, Candidate& c) const {
    if (cond.field == format::kWordGloss || cond.field == format::kWordGlossed) gloss(c);
    const std::u32string* s = nullptr;
    switch (cond.field) {
        case format::kWordForm:
            s = &c.form;
            break;
        case format::kWordLemma:
            s = &c.lemma;
            break;
        case format::kWordGramm:
            s = &c.gramm;
            break;
        case format::kWordGloss:
            s = &c.gloss;
            break;
        case format::kWordGlossed:
            s = &c.segmented;
            break;
        default:
            return false;
    }
    if (cond.regex >= impl_.regexes.size()) f_.damaged("regular expressions");
    return impl_.regexes[cond.regex].search(*s, *budget_);
}

bool Search::rejected(Candidate& c, std::vector<uint16_t>* conditional) const {
    auto judge = [&](uint16_t index, bool ownLemma) {
        budget_->spend();
        format::Template t = f_.templates[index];
        if (t.conditional == 2) return false;
        if (!meets(t, c, ownLemma)) return false;
        if (t.conditional == 1) {
            if (conditional) conditional->push_back(index);
            return false;
        }
        return true;
    };
    format::CompiledFile::U16List own = f_.list(c.lexeme.templates, c.lexeme.templateCount);
    for (size_t i = 0; i < own.size(); ++i)
        if (judge(own[i], true)) return true;
    for (size_t i = 0; i < f_.globalTemplates.size(); ++i)
        if (judge(f_.globalTemplates[i], false)) return true;
    return false;
}

std::vector<Derived> Search::derived(Candidate& c) const {
    std::vector<Derived> out;
    format::CompiledFile::U16List rules = f_.list(c.sub.rules, c.sub.ruleCount);
    for (size_t k = 0; k < rules.size(); ++k) {
        budget_->spend();
        format::Rule rule = f_.rules[rules[k]];
        bool ok = true;
        for (uint16_t q = 0; q < rule.conditionCount && ok; ++q) {
            budget_->spend();
            ok = meets(f_.conditions[rule.conditions + q], c);
        }
        if (ok)
            out.push_back({std::string(string(rule.lemma)), std::string(string(rule.pos)),
                           std::string(string(rule.translation))});
    }
    return out;
}

std::vector<Reading> readings(const Analyzer::Impl& impl, Search& search,
                              std::vector<Candidate>& found) {
    const CompiledFile& f = *impl.file;
    Budget& budget = search.budget();
    std::vector<bool> dropped(found.size());
    std::vector<std::vector<uint16_t>> conditional(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        search.describe(found[i]);
        dropped[i] = search.rejected(found[i], &conditional[i]);
    }
    // A template that rejects an analysis only beside another: the next template names that one.
    for (size_t i = 0; i < found.size(); ++i)
        for (uint16_t t : conditional[i]) {
            if (t + 1u >= f.templates.size()) f.damaged("rejected analyses");
            format::Template other = f.templates[t + 1];
            for (size_t j = 0; j < found.size() && !dropped[i]; ++j) {
                budget.spend();
                if (j != i && search.meets(other, found[j], false)) dropped[i] = true;
            }
        }
    std::vector<Reading> out;
    std::set<std::string> keys;
    for (size_t i = 0; i < found.size(); ++i) {
        if (dropped[i]) continue;
        Candidate& c = found[i];
        search.gloss(c);
        budget.spend(1 + c.lemma.size() + c.form.size() + c.gloss.size() + c.segmented.size() +
                     c.gramm.size());
        Reading r;
        r.lemma = text::encode(c.lemma);
        for (uint16_t t : c.tags)
            r.tags.push_back(text::encode(impl.tagText[t]));
        r.formTagsAt = c.formTagsAt;
        r.pos = r.tags.empty() ? std::string() : r.tags[0];
        r.form = text::encode(c.form);
        r.gloss = text::encode(c.gloss);
        r.segmented = text::encode(c.segmented);
        r.properName = c.lexeme.flags & format::kProperName;
        r.lexeme = c.sub.lexeme;
        std::vector<Reading> variants;
        for (const Derived& d : search.derived(c)) {
            Reading v = r;
            v.derivedLemma = d.lemma;
            v.derivedPos = d.pos;
            v.derivedTranslation = d.translation;
            variants.push_back(std::move(v));
        }
        if (variants.empty()) variants.push_back(std::move(r));
        for (Reading& v : variants) {
            std::string key = v.lemma + '\x1f' + v.gramm() + '\x1f' + v.form + '\x1f' +
                              v.derivedLemma + '\x1f' + v.derivedTranslation;
            budget.spend(1 + key.size() + c.gramm.size());
            if (!keys.insert(std::move(key)).second) continue;
            out.push_back(std::move(v));
        }
    }
    return out;
}

}  // namespace morph::analyze
