// The grammar compiler's last step: the tables of the compiled file, laid out by FileWriter.

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "morph/MorphError.h"
#include "morph/compile/Compilation.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace morph::compile::detail {

uint16_t Compiler::tag(const std::string& t) {
    auto it = tagIndex_.find(t);
    if (it != tagIndex_.end()) return it->second;
    uint16_t id = narrow16(tags_.size(), "tags");
    tags_.push_back(strings_.id(t));
    tagIndex_.emplace(t, id);
    return id;
}

std::vector<uint16_t> Compiler::tagsOf(const std::string& gramm) {
    std::vector<uint16_t> out;
    if (gramm.empty()) return out;
    for (const std::string& t : split(gramm, ','))
        out.push_back(tag(t));
    return out;
}

std::string Compiler::anchored(const std::string& pattern) {
    size_t b = pattern.find_first_not_of("^$");
    if (b == std::string::npos) return "^$";
    size_t e = pattern.find_last_not_of("^$");
    std::string out(1, '^');
    out.append(pattern, b, e - b + 1);
    out.push_back('$');
    return out;
}

uint8_t Compiler::conditionField(const std::string& f) {
    return f == "wf"          ? kWordForm
           : f == "lemma"     ? kWordLemma
           : f == "gramm"     ? kWordGramm
           : f == "gloss"     ? kWordGloss
           : f == "wfGlossed" ? kWordGlossed
                              : kWordNever;
}

std::string Compiler::write() {
    tag("");
    // Paradigms: compiled flexions with their tries.
    std::vector<format::Paradigm> paradigms;
    std::vector<Node> flexNodes;
    std::vector<Edge> flexEdges;
    std::vector<format::Flex> flexes;
    std::vector<std::set<uint16_t>> startPredicates(compiled_.size());  // as the first flexion
    std::vector<std::set<uint16_t>> anyPredicates(compiled_.size());    // at any place
    std::vector<format::Piece> pieces;
    for (size_t p = 0; p < compiled_.size(); ++p) {
        format::Paradigm out{};
        out.name = strings_.id(g_.paradigms[p].name);
        out.root = static_cast<uint32_t>(flexNodes.size());
        Trie trie;
        for (size_t k = 0; k < compiled_[p].size(); ++k) {
            std::u32string all;
            for (const Piece& piece : compiled_[p][k].pieces)
                all += piece.letters;
            trie.insert(lettersOf(all, true), static_cast<uint32_t>(k));
            if (!compiled_[p][k].tests.empty()) out.flags |= kConditional;
        }
        std::vector<uint32_t> order =
            trie.flatten(flexNodes, flexEdges, static_cast<uint32_t>(flexes.size()));
        for (uint32_t k : order) {
            const CFlex& f = compiled_[p][k];
            format::Flex r{};
            std::u32string all;
            for (const Piece& piece : f.pieces)
                all += piece.letters;
            r.letters = addLetters(all);
            r.letterCount = narrow8(all.size(), "a flexion");
            r.flags = (f.next ? kContinues : 0);
            r.stemMask = f.mask;
            r.pieceCount = narrow8(f.pieces.size(), "a flexion");
            r.pieces = static_cast<uint32_t>(pieces.size());
            for (const Piece& piece : f.pieces) {
                format::Piece fp{};
                fp.length = narrow8(piece.letters.size(), "a flexion");
                fp.kind = piece.kind;
                fp.gloss = strings_.id(piece.gloss);
                pieces.push_back(fp);
            }
            std::vector<uint16_t> links;
            for (int l : f.links)
                links.push_back(static_cast<uint16_t>(l));
            r.links = lists_.add(links);
            r.linkCount = narrow16(links.size(), "links");
            std::vector<uint16_t> tags = tagsOf(f.gramm);
            r.tags = lists_.add(tags);
            r.tagCount = narrow16(tags.size(), "tags");
            std::vector<uint16_t> prevPreds, prevRegexes, preds, prevGramm;
            for (const Test& t : f.tests) {
                if (t.field == "prev") {
                    prevPreds.push_back(predicate("prev", t.pattern));
                    prevRegexes.push_back(narrow16(regexes_.index(t.pattern), "regexes"));
                } else if (t.field == "prev-gramm") {
                    prevGramm.push_back(narrow16(regexes_.index(t.pattern), "regexes"));
                } else {
                    preds.push_back(predicate(t.field, t.pattern));
                }
            }
            if (!prevGramm.empty()) r.flags |= kCannotStart;
            r.prevPredicates = lists_.add(prevPreds);
            r.prevRegexes = lists_.add(prevRegexes);
            r.prevCount = narrow16(prevPreds.size(), "conditions");
            r.predicates = lists_.add(preds);
            r.predicateCount = narrow16(preds.size(), "conditions");
            r.prevGramm = lists_.add(prevGramm);
            r.prevGrammCount = narrow16(prevGramm.size(), "conditions");
            startPredicates[p].insert(prevPreds.begin(), prevPreds.end());
            anyPredicates[p].insert(preds.begin(), preds.end());
            flexes.push_back(r);
        }
        paradigms.push_back(out);
    }
    stats_.paradigms = paradigms.size();
    stats_.flexes = flexes.size();

    // The predicates a stem of each paradigm can meet: those of its own flexions as the
    // first, and the lexeme conditions of every flexion it can reach.
    std::vector<std::vector<uint16_t>> reachable(compiled_.size());
    for (size_t p = 0; p < compiled_.size(); ++p) {
        std::set<uint16_t> preds = startPredicates[p];
        std::vector<bool> seen(compiled_.size());
        std::vector<size_t> todo{p};
        seen[p] = true;
        while (!todo.empty()) {
            size_t q = todo.back();
            todo.pop_back();
            preds.insert(anyPredicates[q].begin(), anyPredicates[q].end());
            for (const CFlex& f : compiled_[q])
                for (int l : f.links)
                    if (!seen[l]) {
                        seen[l] = true;
                        todo.push_back(l);
                    }
        }
        reachable[p].assign(preds.begin(), preds.end());
    }

    // Bad analyses: templates on a lemma go to the lexemes they name.
    std::vector<format::Template> templates;
    std::vector<Condition> conditions;
    std::vector<uint16_t> globalTemplates;
    struct LemmaTemplate {
        uint16_t index;
        int regex;
    };
    std::vector<LemmaTemplate> lemmaTemplates;
    auto addTemplate = [&](const source::Fields& fields, uint8_t conditional,
                           bool dropLemma) -> std::optional<int> {
        format::Template t{};
        t.conditions = static_cast<uint32_t>(conditions.size());
        t.conditional = conditional;
        std::optional<int> lemma;
        for (const auto& [field, pattern] : fields) {
            int regex = regexes_.index(anchored(pattern));
            if (field == "lemma" && dropLemma) {
                lemma = regex;
                continue;
            }
            Condition c{};
            c.regex = narrow16(regex, "regexes");
            c.field = conditionField(field);
            conditions.push_back(c);
        }
        t.conditionCount = narrow16(conditions.size() - t.conditions, "conditions");
        uint16_t index = narrow16(templates.size(), "templates");
        templates.push_back(t);
        if (lemma)
            lemmaTemplates.push_back({index, *lemma});
        else if (dropLemma)
            globalTemplates.push_back(index);
        return lemma;
    };
    for (const source::Template& t : g_.badAnalyses) {
        addTemplate(t.fields, t.ifExists ? 1 : 0, true);
        if (t.ifExists) addTemplate(*t.ifExists, 2, false);
    }
    stats_.templates = g_.badAnalyses.size();

    // Lexemes.
    std::vector<format::Lexeme> lexemes;
    for (size_t x = 0; x < g_.lexemes.size(); ++x) {
        const source::Lexeme& lex = g_.lexemes[x];
        format::Lexeme r{};
        r.lemma = strings_.id(lex.lex);
        r.stemCount = stemCount_[x];
        std::u32string lemma = text::decode(lex.lex);
        std::vector<uint16_t> mine;
        for (const LemmaTemplate& t : lemmaTemplates)
            if (regexes_.search(t.regex, lemma)) mine.push_back(t.index);
        r.templates = lists_.add(mine);
        r.templateCount = narrow16(mine.size(), "templates");
        for (const std::string& t : split(lex.gramm, ','))
            if (t == "PN" || t == "famn" || t == "persn" || t == "patrn" || t == "topn")
                r.flags |= kProperName;
        r.source = strings_.id(lex.file);
        r.line = static_cast<uint32_t>(lex.line);
        lexemes.push_back(r);
    }
    stats_.lexemes = lexemes.size();

    // Lexical rules, and the stems they apply to.
    std::vector<format::Rule> rules;
    std::map<std::string, std::vector<uint16_t>> rulesByLemma, rulesByStem;
    struct StaticCondition {
        std::string field;
        int regex;
    };
    std::vector<std::vector<StaticCondition>> ruleStatic;
    for (size_t k = 0; k < g_.rules.size(); ++k) {
        const source::Rule& rule = g_.rules[k];
        format::Rule r{};
        r.index = static_cast<uint32_t>(k);
        std::string lex2, trans;
        for (const auto& [f, v] : rule.add) {
            if (f == "lex2") lex2 = v;
            if (f == "trans_ru2") trans = v;
        }
        r.lemma = strings_.id(lex2);
        r.translation = strings_.id(trans);
        r.pos = strings_.id(rule.pos);
        r.conditions = static_cast<uint32_t>(conditions.size());
        std::vector<StaticCondition> fixed;
        for (const Test& c : rule.conditions) {
            uint8_t field = conditionField(c.field);
            int regex = regexes_.index(c.pattern);
            if (field == kWordNever) {
                fixed.push_back({c.field, regex});
                continue;
            }
            Condition cond{};
            cond.regex = narrow16(regex, "regexes");
            cond.field = field;
            conditions.push_back(cond);
        }
        r.conditionCount = narrow16(conditions.size() - r.conditions, "conditions");
        uint16_t id = narrow16(rules.size(), "lexical rules");
        rules.push_back(r);
        ruleStatic.push_back(std::move(fixed));
        if (rule.stem)
            rulesByStem[*rule.stem].push_back(id);
        else
            rulesByLemma[*rule.lemma].push_back(id);
    }
    stats_.rules = rules.size();

    // Sublexemes, through the stem trie.
    std::vector<format::Sublexeme> subs;
    std::vector<std::vector<uint8_t>> keys;
    std::vector<uint32_t> usable;
    for (size_t k = 0; k < subs_.size(); ++k) {
        const Sub& s = subs_[k];
        std::u32string stem = text::decode(s.stem);
        // One '.' with letters before it: a stem the analyser reads from the word's start.
        if (std::count(stem.begin(), stem.end(), U'.') != 1 || stem[0] == U'.') {
            ++stats_.stemsLeftOut;
            continue;
        }
        usable.push_back(static_cast<uint32_t>(k));
    }
    Trie stemTrie;
    for (uint32_t k : usable) {
        std::u32string stem = text::decode(subs_[k].stem);
        stemTrie.insert(lettersOf(stem.substr(0, stem.find(U'.')), true), k);
    }
    std::vector<Node> stemNodes;
    std::vector<Edge> stemEdges;
    std::vector<uint32_t> order = stemTrie.flatten(stemNodes, stemEdges, 0);
    std::map<std::vector<uint64_t>, uint32_t> setIndex;
    std::vector<uint64_t> setWords;
    size_t words = (predicates_.size() + 63) / 64;
    if (words == 0) words = 1;
    for (uint32_t k : order) {
        const Sub& s = subs_[k];
        const source::Lexeme& lex = g_.lexemes[s.lexeme];
        std::u32string stem = text::decode(s.stem);
        size_t dot = stem.find(U'.');
        std::u32string parts = text::decode(s.stemParts);
        size_t partsDot = parts.find(U'.');
        format::Sublexeme r{};
        r.lexeme = static_cast<uint32_t>(s.lexeme);
        r.head = addLetters(stem.substr(0, dot));
        r.headLength = narrow8(dot, "a stem");
        r.tail = addLetters(stem.substr(dot + 1));
        r.tailLength = narrow8(stem.size() - dot - 1, "a stem");
        r.stemMask = s.mask;
        r.paradigm = static_cast<uint16_t>(s.paradigm);
        std::vector<uint16_t> tags = tagsOf(s.gramm);
        r.tags = lists_.add(tags);
        r.tagCount = narrow16(tags.size(), "tags");
        std::vector<uint64_t> set(words);
        for (uint16_t p : reachable[s.paradigm])
            if (holds(p, s)) set[p / 64] |= uint64_t(1) << (p % 64);
        auto [it, fresh] = setIndex.emplace(set, static_cast<uint32_t>(setIndex.size()));
        if (fresh) setWords.insert(setWords.end(), set.begin(), set.end());
        r.predicates = it->second;
        r.stem = strings_.id(s.stem);
        r.gloss = strings_.id(s.gloss);
        std::string head = text::encode(parts.substr(0, partsDot));
        std::string tail = text::encode(parts.substr(partsDot + 1));
        for (char& c : head)
            if (c == '&') c = '-';
        for (char& c : tail)
            if (c == '&') c = '-';
        r.glossedHead = strings_.id(head);
        r.glossedTail = strings_.id(tail);
        std::vector<uint16_t> mine;
        auto byLemma = rulesByLemma.find(lex.lex);
        if (byLemma != rulesByLemma.end()) mine = byLemma->second;
        auto byStem = rulesByStem.find(s.stem);
        if (byStem != rulesByStem.end())
            mine.insert(mine.end(), byStem->second.begin(), byStem->second.end());
        std::vector<uint16_t> kept;
        for (uint16_t id : mine) {
            bool ok = true;
            for (const StaticCondition& c : ruleStatic[id]) {
                bool any = false;
                for (const auto& [f, v] : lex.data)
                    if (f == c.field) {
                        any = true;
                        if (!regexes_.search(c.regex, text::decode(v))) ok = false;
                    }
                if (!any) ok = false;
            }
            if (ok) kept.push_back(id);
        }
        std::sort(kept.begin(), kept.end());
        r.rules = lists_.add(kept);
        r.ruleCount = narrow16(kept.size(), "lexical rules");
        subs.push_back(r);
    }
    stats_.sublexemes = subs.size();
    stats_.predicates = predicates_.size();
    stats_.predicateSets = setIndex.size();
    stats_.regexes = regexes_.patterns().size();
    if (emptyContinuing_)
        stats_.warnings.push_back(std::to_string(emptyContinuing_) +
                                  " flexions without letters still wait for another after joining");

    std::vector<uint32_t> regexStrings;
    for (const std::string& pattern : regexes_.patterns())
        regexStrings.push_back(strings_.id(pattern));
    std::vector<uint8_t> fold(alphabet_.size() + 1);
    for (size_t i = 0; i < alphabet_.size(); ++i)
        fold[i + 1] = letterOf_.at(text::foldDiacritics(alphabet_[i]));
    std::vector<uint32_t> alphabet(alphabet_.begin(), alphabet_.end());

    FileWriter w;
    w.records(kStringIndex, strings_.index());
    w.blob(kStringData, strings_.data());
    w.records(kAlphabet, alphabet);
    w.records(kFold, fold);
    w.records(kLetters, letters_);
    w.records(kTags, tags_);
    w.records(kU16, lists_.data());
    w.records(kLexemes, lexemes);
    w.records(kSublexemes, subs);
    w.records(kStemNodes, stemNodes);
    w.records(kStemEdges, stemEdges);
    w.records(kParadigms, paradigms);
    w.records(kFlexNodes, flexNodes);
    w.records(kFlexEdges, flexEdges);
    w.records(kFlexes, flexes);
    w.records(kPieces, pieces);
    w.records(kPredicates, predicates_);
    w.records(kPredicateSets, setWords);
    w.records(kRegexes, regexStrings);
    w.records(kTemplates, templates);
    w.records(kConditions, conditions);
    w.records(kRules, rules);
    w.records(kGlobalTemplates, globalTemplates);
    return w.finish(static_cast<uint32_t>(words));
}

}  // namespace morph::compile::detail
