#include "tools/vrk/PublishForms.h"

#include <algorithm>
#include <set>

#include "text/Utf8.h"
#include "tools/vrk/Lookup.h"

namespace vrk::publishing {

namespace {

// Forms whose flexions add more letters are not listed: the chosen categories need at most six
// (гурт-ъёс-а-зы), and the paradigms' walk grows fast with the bound.
constexpr size_t kMaxSuffixLetters = 8;

// The categories: by tokens found per listed form, chosen greedily on the first half of
// bench/data/udmwiki.txt (bench/form_choice): its first 190, where the edition holds about 2.7
// million forms and sdcv's first lookup stays within 100 MB; measured on other text
// (bench/README.md). Whatever one text gives them, the verbs' everyday forms are listed too: every
// person and number of the present, past and future, the imperative, the conditional and the
// negative forms (мыноз, мынэ, мынысал), and the nouns' plural with the possessive of the 3rd
// person plural in the locative and illative (гуртъёсазы). Nominative singular, the headword
// itself, needs no listing; "" is a form without tags of its own (a lemma's other spelling).
// clang-format off
const std::map<std::string, std::vector<std::string>> kCategories = {
    {"ADJ", {"", "adj_nmlz,acc", "adj_nmlz,gen", "adj_nmlz,ill,2sg", "adj_nmlz,pl,3sg,abl",
            "adj_nmlz,pl,3sg,nom", "case_comp,ill"}},
    {"ADJPRO", {"adj_nmlz,acc", "adj_nmlz,pl,gen", "pl,acc", "pl,acc,3sg", "sg,3sg,nom",
            "sg,acc,3sg", "sg,dat,3sg", "sg,ill,3sg", "sg,nom,3sg"}},
    {"ADV", {"3sg", "acc", "acc,3sg", "comp", "dat", "nom,comp", "pl,1sg,nom", "sg,1sg,nom",
            "sg,3pl,nom", "sg,3sg,nom", "sg,abl", "sg,egr", "sg,gen", "sg,ill,3sg", "sg,loc",
            "sg,loc,comp", "sg,term"}},
    {"ADVPRO", {"3sg,nom", "acc,3sg", "comp", "sg,3pl,nom"}},
    {"N", {"", "attr,attr_em", "attr,attr_o", "el", "ill", "loc", "pl,1sg,nom", "pl,2pl,nom",
            "pl,3sg,nom", "pl,abl", "pl,adv", "pl,dat", "pl,gen", "pl,ill,3pl", "pl,loc",
            "pl,loc,3pl", "pl,nom", "sg,1pl,gen", "sg,3pl,dat", "sg,3pl,gen", "sg,3pl,nom",
            "sg,3sg,gen", "sg,3sg,nom", "sg,abl", "sg,acc,3pl", "sg,acc,3sg", "sg,adv", "sg,dat",
            "sg,egr", "sg,el", "sg,gen", "sg,gen,1sg", "sg,gen,3sg", "sg,ill", "sg,ill,3pl",
            "sg,ill,3sg", "sg,ins", "sg,ins,3sg", "sg,loc", "sg,nom", "sg,nom,1sg", "sg,nom,3pl",
            "sg,nom,3sg", "sg,term"}},
    {"NUM", {"", "3sg,abl", "3sg,gen", "abl", "case_comp,acc", "case_comp,dat",
            "case_comp,el,nonst", "case_comp,ins", "case_comp,poss_comp,acc",
            "case_comp,poss_comp,ill", "coll,1sg", "coll,3sg", "ord", "ord,adj_nmlz,acc",
            "ord,case_comp,poss_comp,acc", "ord,case_comp,poss_comp,ill", "pl,1sg,nom",
            "pl,3sg,dat", "pl,3sg,nom", "pl,acc,2sg", "pl,el", "pl,gen", "pl,ill,3sg", "pl,loc",
            "pl,prol"}},
    {"POST", {"", "1sg", "3pl", "3sg", "comp"}},
    {"PRO", {"", "3pl,acc,pl,nonst", "3pl,nom", "nom", "pl,2pl,nom", "pl,3sg,nom", "pl,abl",
            "pl,dat", "pl,gen", "pl,loc", "pl,nom", "sg,3pl,abl", "sg,3pl,dat", "sg,abl",
            "sg,acc", "sg,acc,2sg", "sg,acc,3pl", "sg,adv", "sg,adv,1sg", "sg,dat", "sg,gen",
            "sg,ill,3sg", "sg,ins", "sg,nom,3sg"}},
    {"V", {"1,pl,fut", "1,pl,prs", "1,pl,prs,neg", "1,pl,pst", "1,pl,subj", "1,sg,fut",
            "1,sg,prs", "1,sg,prs,neg", "1,sg,pst", "1,sg,subj", "2,pl,fut", "2,pl,prs",
            "2,pl,prs,neg", "2,pl,pst", "2,pl,subj", "2,sg,fut", "2,sg,prs", "2,sg,prs,neg",
            "2,sg,pst", "2,sg,subj", "3,pl,fut", "3,pl,prs", "3,pl,prs,neg", "3,pl,pst",
            "3,pl,subj", "3,sg,fut", "3,sg,prs", "3,sg,prs,neg", "3,sg,pst", "3,sg,subj",
            "caus,ptcp,pst,sg,loc", "cvb,gen", "cvb,simult,3,sg", "deb", "evid,1,sg", "evid,2,pl",
            "evid,3,sg", "imp,pl", "imp,pl,neg", "imp,sg", "imp,sg,neg", "inf,nonst",
            "iter,3,pl,pst", "iter,3,sg,pst", "pass,1,sg,fut", "pass,3,pl,pst", "pass,3,sg,pst",
            "pass,inf", "pass,ptcp,act,pl,2pl,nom", "pass,ptcp,act,pl,3sg,nom",
            "pass,ptcp,act,pl,dat", "pass,ptcp,act,pl,loc", "pass,ptcp,pst,pl,3pl,nom",
            "pass,ptcp,pst,pl,dat", "pass,ptcp,pst,sg,loc", "pass,vn,pl,3sg,nom",
            "pass,vn,pl,loc", "pass,vn,sg,3pl,gen", "pass,vn,sg,ins,3pl", "pl,fut,neg",
            "pl,pst,neg", "ptcp,act", "ptcp,act,pl", "ptcp,act,pl,3sg,nom", "ptcp,act,pl,abl",
            "ptcp,act,pl,gen", "ptcp,act,sg,acc", "ptcp,prs,pass", "ptcp,pst,sg,3pl,nom",
            "ptcp,pst,sg,3sg,adv", "ptcp,pst,sg,acc,3pl", "ptcp,pst,sg,acc,3sg",
            "ptcp,pst,sg,adv", "ptcp,pst,sg,loc", "sg,fut,neg", "sg,pst,neg", "vn,pl,nom",
            "vn,sg,1sg,nom", "vn,sg,3sg,nom", "vn,sg,adv", "vn,sg,dat", "vn,sg,gen", "vn,sg,ins",
            "vn,sg,loc", "vn,sg,nom"}},
};
// clang-format on

}  // namespace

const std::map<std::string, std::vector<std::string>>& FormLister::categories() {
    return kCategories;
}

FormLister::FormLister(const morph::Analyzer& analyzer) : analyzer_(analyzer) {
    std::set<std::string> tags;
    for (const auto& [pos, list] : kCategories)
        tags.insert(list.begin(), list.end());
    generator_ = std::make_unique<morph::FormGenerator>(
        analyzer, std::vector<std::string>(tags.begin(), tags.end()), kMaxSuffixLetters);
    for (uint32_t id = 0; id < analyzer.lexemeCount(); ++id)
        lexemes_[morph::normalizedSpelling(analyzer.lexeme(id).lemma)].push_back(id);
}

FormLister::~FormLister() = default;

std::vector<std::u16string> FormLister::forms(std::u16string_view headword,
                                              std::u16string_view article) {
    const std::string word = text::toUtf8(headword);
    std::string firstLine = text::toUtf8(article.substr(0, article.find_first_of(u"\r\n")));
    const std::string pos = lookup::articlePartOfSpeech(word, firstLine);
    std::set<std::string> out;
    auto add = [&](const std::string& form) {
        out.insert(form);
        out.insert(morph::withoutDiacritics(form));
    };
    add(word);
    auto it = lexemes_.find(morph::normalizedSpelling(word));
    if (it != lexemes_.end())
        for (uint32_t id : it->second) {
            morph::LexemeInfo info = analyzer_.lexeme(id);
            if (!pos.empty() && info.pos != pos) continue;
            auto category = kCategories.find(info.pos);
            if (category == kCategories.end()) continue;
            const std::vector<std::string>& wanted = category->second;
            generator_->forms(id, [&](const morph::GeneratedForm& g) {
                std::string tags;
                for (size_t i = g.formTagsAt; i < g.tags.size(); ++i)
                    tags += (i > g.formTagsAt ? "," : "") + g.tags[i];
                if (std::find(wanted.begin(), wanted.end(), tags) != wanted.end()) add(g.form);
                return true;
            });
        }
    // The headword itself, in any case, is found already.
    const std::string own = morph::normalizedSpelling(word);
    std::vector<std::u16string> forms;
    for (const std::string& f : out)
        if (morph::normalizedSpelling(f) != own)
            if (auto u = text::toUtf16(f)) forms.push_back(*u);
    return forms;
}

}  // namespace vrk::publishing
