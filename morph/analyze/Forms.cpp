// Forms generation: every form of a lexeme (Analyzer::forms) and the forms of chosen
// categories for a whole lexicon (FormGenerator), on the chains Search walks.

#include <map>
#include <unordered_map>

#include "morph/analyze/Search.h"

namespace morph {

using format::CompiledFile;
using namespace analyze;

void analyze::generationTooLong(const std::string& file, const Budget& budget,
                                const std::string& what, size_t maxLetters) {
    throw Error(file + ": " + what + " took more than " + std::to_string(budget.total()) +
                " steps: the grammar is damaged, or the forms of up to " +
                std::to_string(maxLetters) + " added letters are too many to list");
}

namespace {

// A generated candidate, judged and handed on; false when visit asks to stop.
bool visitCandidate(const Analyzer::Impl& impl, Search& search, Candidate& c,
                    const std::function<bool(const GeneratedForm&)>& visit) {
    search.describe(c);
    if (search.rejected(c, nullptr)) return true;
    search.budget().spend(1 + c.form.size() + c.gramm.size());
    GeneratedForm g;
    g.form = text::encode(c.form);
    for (uint16_t t : c.tags)
        g.tags.push_back(text::encode(impl.tagText[t]));
    g.formTagsAt = c.formTagsAt;
    std::vector<Derived> derived = search.derived(c);
    if (derived.empty()) return visit(g);
    for (Derived& d : derived) {
        search.budget().spend(1 + c.form.size() + c.gramm.size());
        GeneratedForm v = g;
        v.derivedLemma = std::move(d.lemma);
        v.derivedPos = std::move(d.pos);
        if (!visit(v)) return false;
    }
    return true;
}

}  // namespace

void Analyzer::forms(uint32_t lexeme, const std::function<bool(const GeneratedForm&)>& visit,
                     size_t maxSuffixLetters) const {
    const auto& subs = impl_->sublexemesByLexeme();
    if (lexeme >= subs.size())
        throw Error("no lexeme " + std::to_string(lexeme) + " in " + fileName());
    Budget budget(kGenerationSteps);
    struct Release {
        ~Release() { Regex::releaseMemory(); }
    } release;
    try {
        for (uint32_t s : subs[lexeme]) {
            Search search(*impl_, Spelling::Strict, budget);
            std::vector<Candidate> found;
            search.generate(s, maxSuffixLetters, found);
            for (Candidate& c : found)
                if (!visitCandidate(*impl_, search, c, visit)) return;
        }
    } catch (const BudgetExhausted&) {
        generationTooLong(impl_->file->name(), budget,
                          "making the forms of lexeme " + std::to_string(lexeme), maxSuffixLetters);
    }
}

struct FormGenerator::State {
    const Analyzer::Impl& impl;
    std::vector<std::u32string> wanted;  // sorted
    size_t maxLetters;
    struct Walked {
        std::unique_ptr<Budget> budget;  // of walking the paradigm
        std::unique_ptr<Search> search;
        std::vector<std::vector<uint16_t>> tags;  // of each chain
        // The chains of a wanted category for a lexeme with the given tags of its own, which its
        // forms' tags leave out; lexemes of one paradigm mostly share them.
        std::map<std::vector<uint16_t>, std::vector<uint32_t>> chainsFor;
    };
    std::unordered_map<uint16_t, Walked> paradigms;

    bool isWanted(const std::vector<uint16_t>& tags, const std::vector<uint16_t>& own) const {
        std::u32string joined;
        bool first = true;
        for (uint16_t t : tags) {
            if (std::find(own.begin(), own.end(), t) != own.end()) continue;
            if (!first) joined += U',';
            first = false;
            joined += impl.tagText[t];
        }
        return std::binary_search(wanted.begin(), wanted.end(), joined);
    }

    const std::vector<uint32_t>& chains(uint16_t paradigm, const std::vector<uint16_t>& own) {
        auto it = paradigms.find(paradigm);
        if (it == paradigms.end()) {
            Walked w;
            w.budget = std::make_unique<Budget>(kGenerationSteps);
            w.search = std::make_unique<Search>(impl, Spelling::Strict, *w.budget);
            try {
                w.search->walkAll(paradigm, maxLetters);
                for (uint32_t c = 0; c < w.search->chainCount(); ++c)
                    w.tags.push_back(w.search->chainTags(c));
            } catch (const BudgetExhausted&) {
                generationTooLong(impl.file->name(), *w.budget,
                                  "walking paradigm " + std::to_string(paradigm), maxLetters);
            }
            it = paradigms.emplace(paradigm, std::move(w)).first;
        }
        Walked& w = it->second;
        auto known = w.chainsFor.find(own);
        if (known != w.chainsFor.end()) return known->second;
        std::vector<uint32_t> out;
        for (uint32_t c = 0; c < w.tags.size(); ++c)
            if (isWanted(w.tags[c], own)) out.push_back(c);
        return w.chainsFor.emplace(own, std::move(out)).first->second;
    }
};

FormGenerator::FormGenerator(const Analyzer& analyzer, std::vector<std::string> formTags,
                             size_t maxSuffixLetters)
    : state_(std::make_unique<State>(State{*analyzer.impl_, {}, maxSuffixLetters, {}})) {
    for (const std::string& t : formTags)
        state_->wanted.push_back(text::decode(t));
    std::sort(state_->wanted.begin(), state_->wanted.end());
}

FormGenerator::~FormGenerator() = default;

void FormGenerator::forms(uint32_t lexeme, const std::function<bool(const GeneratedForm&)>& visit) {
    const Analyzer::Impl& impl = state_->impl;
    const CompiledFile& f = *impl.file;
    const auto& subs = impl.sublexemesByLexeme();
    if (lexeme >= subs.size())
        throw Error("no lexeme " + std::to_string(lexeme) + " in " + f.name());
    Budget budget(kGenerationSteps);
    for (uint32_t s : subs[lexeme]) {
        format::Sublexeme sub = f.sublexemes[s];
        std::vector<uint16_t> own;
        format::CompiledFile::U16List lexTags = f.list(sub.tags, sub.tagCount);
        for (size_t i = 0; i < lexTags.size(); ++i)
            if (lexTags[i] != 0) own.push_back(lexTags[i]);
        const std::vector<uint32_t>& chains = state_->chains(sub.paradigm, own);
        Search& search = *state_->paradigms.at(sub.paradigm).search;
        search.setBudget(budget);
        try {
            std::vector<Candidate> found;
            search.acceptChains(s, chains, found);
            for (Candidate& c : found)
                if (!visitCandidate(impl, search, c, visit)) return;
        } catch (const BudgetExhausted&) {
            generationTooLong(impl.file->name(), budget,
                              "making the forms of lexeme " + std::to_string(lexeme),
                              state_->maxLetters);
        }
    }
}

}  // namespace morph
