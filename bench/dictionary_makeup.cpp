// The make-up of a dictionary made from the Udmurt lexicon, as its reader meets it: entries by
// kind, articles with a grammar line and with examples, and the share of a text's word tokens
// whose form is a headword.
//
//   dictionary_makeup DICTIONARY LEXICON_DIR [--grammar COMPILED] [TEXT...]
//
// DICTIONARY is a udm.vrk. The kinds are read off each article, and for derived nouns off the
// lexicon (their articles did not always say so):
//   reference entry  one line leading to its lemma: "мынам мест. род. п. от мон (я)";
//   derived verb     the grammar line names a derivation and its base: "[возвр.-страд. от вераны";
//   derived noun     the headword is a noun udm_lexrules_N.txt derives and no lexeme has;
//   proper name      the headword begins with a capital (places, organisations, abbreviations);
//   Russian loan     the first line says "рус.";
//   native word      the rest.
// Examples are senses with "~" for the headword or " — " between an Udmurt phrase and its
// Russian. Tokens are those of MorphCorpus.h; "exact" compares the token as written with the
// headwords as written, "any case" both in lower case (letters composed).
//
// With --grammar, each text also gets the share of its tokens that the analyser reads (as typed)
// as a form of a pronoun or a postpositional noun other than its lemma, the share of those that
// are headwords, and the forms missed most, by what kind of form they are.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MorphCorpus.h"
#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "morph/Analyzer.h"
#include "morph/source/Grammar.h"
#include "text/Utf8.h"

namespace {

struct Article {
    std::string headword;
    std::vector<std::string> lines;
};

std::vector<Article> readDictionary(const std::string& file) {
    jet::OpenOptions o;
    o.readOnly = true;
    auto db = jet::Database::open(file, o);
    std::vector<Article> out;
    for (auto& row : db->readAll(db->table(dictionary::kTable))) {
        auto text = [&](size_t at) {
            const auto* s = std::get_if<std::u16string>(&row[at]);
            return s ? text::toUtf8(*s) : std::string();
        };
        Article a{text(dictionary::kUdmAt), {}};
        std::string memo = text(dictionary::kMemoAt);
        for (size_t start = 0; start <= memo.size();) {
            size_t end = memo.find('\n', start);
            if (end == std::string::npos) end = memo.size();
            std::string line = memo.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            a.lines.push_back(line);
            start = end + 1;
        }
        out.push_back(std::move(a));
    }
    return out;
}

bool startsWithCapital(const std::string& word) {
    std::string lower = morphbench::normalized(word);
    return !word.empty() && lower.substr(0, 2) != word.substr(0, 2);
}

bool hasGrammarLine(const Article& a) {
    return a.lines.size() > 1 && a.lines[1].starts_with("[") && a.lines[1].ends_with("]");
}

bool isReference(const Article& a) {
    return a.lines.size() == 1 && a.lines[0].find(" от ") != std::string::npos;
}

bool isDerivedVerb(const Article& a) {
    if (!hasGrammarLine(a)) return false;
    const std::string& g = a.lines[1];
    for (const char* d : {"[возвр.-страд.", "[многократн.", "[понуд."})
        if (g.starts_with(d)) return g.find(" от ") != std::string::npos;
    return false;
}

bool hasExamples(const Article& a) {
    for (size_t i = 1; i < a.lines.size(); ++i)
        if (a.lines[i].find('~') != std::string::npos ||
            a.lines[i].find(" — ") != std::string::npos)
            return true;
    return false;
}

// The token's first reading when it is a form of a pronoun or a postpositional noun other than
// its lemma, one of the forms reference entries are for; null otherwise.
const morph::Reading* closedClassForm(const morph::Analysis& a, const std::string& lower) {
    if (a.readings.empty()) return nullptr;
    const morph::Reading& r = a.readings.front();
    bool pronoun = r.pos == "PRO" || r.pos == "ADJPRO" || r.pos == "ADVPRO";
    bool postpositional = std::find(r.tags.begin(), r.tags.end(), "rel_n") != r.tags.end();
    if ((pronoun || postpositional) && morphbench::normalized(r.lemma) != lower) return &r;
    return nullptr;
}

// Why such a form is no entry: what kind of form it is.
std::string kindOfForm(const std::string& token, const morph::Reading& r) {
    auto has = [&](const char* t) {
        return std::find(r.tags.begin(), r.tags.end(), t) != r.tags.end();
    };
    if (token.find('-') != std::string::npos) return "joined by a hyphen or with a clitic";
    if (has("case_comp") || has("comp") || has("adj_nmlz")) return "a case upon a case, or derived";
    if (r.pos == "ADVPRO") return "of an adverbial pronoun";
    if (has("pl") && !has("PRO") && !has("ADJPRO")) return "plural of a postpositional noun";
    return "other";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<morph::Analyzer> analyzer;
    auto grammarAt = std::find(args.begin(), args.end(), "--grammar");
    if (grammarAt != args.end() && grammarAt + 1 != args.end()) {
        try {
            analyzer = morph::Analyzer::open(*(grammarAt + 1));
        } catch (const std::exception& e) {
            std::cerr << "dictionary_makeup: " << e.what() << "\n";
            return 1;
        }
        args.erase(grammarAt, grammarAt + 2);
    }
    if (args.size() < 2) {
        std::cerr << "usage: dictionary_makeup DICTIONARY LEXICON_DIR [--grammar COMPILED] "
                     "[TEXT...]\n";
        return 2;
    }
    try {
        std::vector<Article> articles = readDictionary(args[0]);
        morph::source::Grammar g = morph::source::readGrammar(args[1]);
        std::set<std::string> nounLexemes, derivedNouns;
        for (const morph::source::Lexeme& x : g.lexemes)
            if (x.gramm == "N" || x.gramm.starts_with("N,")) nounLexemes.insert(x.lex);
        for (const morph::source::Rule& r : g.rules)
            for (const auto& [k, v] : r.add)
                if (k == "lex2" && r.pos == "N" && !nounLexemes.count(v)) derivedNouns.insert(v);

        std::map<std::string, size_t> kinds;
        size_t grammar = 0, examples = 0;
        std::set<std::string> exact, anyCase, onlyReferences, notReferences;
        for (const Article& a : articles) {
            std::string first = a.lines.empty() ? "" : a.lines[0];
            std::string kind;
            if (isReference(a))
                kind = "reference entry";
            else if (isDerivedVerb(a))
                kind = "derived verb";
            else if (derivedNouns.count(a.headword) && first.starts_with(a.headword + " сущ."))
                kind = "derived noun";
            else if (startsWithCapital(a.headword))
                kind = "place or other proper name";
            else if (first.find(" рус.") != std::string::npos)
                kind = "Russian loan";
            else
                kind = "native word";
            ++kinds[kind];
            grammar += hasGrammarLine(a);
            examples += hasExamples(a);
            exact.insert(a.headword);
            std::string lower = morphbench::normalized(a.headword);
            anyCase.insert(lower);
            (kind == "reference entry" ? onlyReferences : notReferences).insert(lower);
        }
        std::printf("entries: %zu\n", articles.size());
        for (const char* k : {"native word", "Russian loan", "place or other proper name",
                              "derived verb", "derived noun", "reference entry"})
            std::printf("  %-28s %7zu\n", k, kinds[k]);
        std::printf("articles with a grammar line: %zu (%.1f %%)\n", grammar,
                    morphbench::percent(grammar, articles.size()));
        std::printf("articles with examples: %zu (%.1f %%)\n", examples,
                    morphbench::percent(examples, articles.size()));
        for (size_t i = 2; i < args.size(); ++i) {
            std::vector<std::string> tokens = morphbench::wordTokens(morphbench::readText(args[i]));
            size_t e = 0, c = 0, r = 0, forms = 0, formsFound = 0;
            std::map<std::string, size_t> missedKinds;
            std::map<std::string, size_t> missed;
            for (const std::string& t : tokens) {
                e += exact.count(t);
                std::string lower = morphbench::normalized(t);
                bool found = anyCase.count(lower);
                c += found;
                r += found && onlyReferences.count(lower) && !notReferences.count(lower);
                if (!analyzer) continue;
                morph::Analysis a = analyzer->analyze(t);
                if (const morph::Reading* form = closedClassForm(a, lower)) {
                    ++forms;
                    formsFound += found;
                    if (!found) {
                        ++missedKinds[kindOfForm(t, *form)];
                        ++missed[lower];
                    }
                }
            }
            std::printf(
                "%s: %zu tokens; headwords exact %.2f %%, in any case %.2f %% (of them only "
                "reference entries %.2f %%)\n",
                args[i].c_str(), tokens.size(), morphbench::percent(e, tokens.size()),
                morphbench::percent(c, tokens.size()), morphbench::percent(r, tokens.size()));
            if (!analyzer) continue;
            std::printf(
                "  forms of pronouns and postpositional nouns: %.2f %% of the tokens, "
                "headwords %.2f %%, not %.2f %%\n",
                morphbench::percent(forms, tokens.size()),
                morphbench::percent(formsFound, tokens.size()),
                morphbench::percent(forms - formsFound, tokens.size()));
            for (const auto& [kind, n] : missedKinds)
                std::printf("    not: %-40s %.2f %%\n", kind.c_str(),
                            morphbench::percent(n, tokens.size()));
            std::vector<std::pair<size_t, std::string>> most;
            for (const auto& [w, n] : missed)
                most.emplace_back(n, w);
            std::sort(most.begin(), most.end(), [](const auto& x, const auto& y) {
                return x.first != y.first ? x.first > y.first : x.second < y.second;
            });
            std::printf("    missed most:");
            for (size_t k = 0; k < most.size() && k < 12; ++k)
                std::printf(" %s %zu", most[k].second.c_str(), most[k].first);
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::cerr << "dictionary_makeup: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
