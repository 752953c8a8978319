#include "morph/Russian.h"

#include <algorithm>
#include <array>

namespace morph {

namespace {

// Where a tag goes in a description; the lexeme's own classes go nowhere.
enum class Kind {
    Class,       // the lexeme's: animate, transitive, loanword, name...
    Derivation,  // causative, iterative, reflexive-passive...
    NonFinite,   // infinitive, participle, converb, verbal noun and their kinds
    Mood,
    Tense,
    Negation,
    Number,
    Case,
    Possessor,  // 1sg..3pl on a noun
    Person,     // 1, 2, 3 on a verb, with the number after it
    Other,      // comparative, attributive, collective, ordinal, non-standard...
    Hidden,     // marks of a form's make-up that add nothing for a reader
};

struct Term {
    std::string_view tag;
    std::string_view name;
    Kind kind;
};

constexpr std::pair<std::string_view, std::string_view> kPartsOfSpeech[] = {
    {"N", "сущ."},
    {"V", "гл."},
    {"ADJ", "прил."},
    {"ADV", "нареч."},
    {"IMIT", "подраж."},
    {"PRO", "мест."},
    {"ADVPRO", "мест. нареч."},
    {"ADJPRO", "мест. прил."},
    {"PART", "част."},
    {"INTRJ", "межд."},
    {"POST", "послел."},
    {"NUM", "числ."},
    {"CNJ", "союз"},
    {"PREDIC", "предик."},
    {"PARENTH", "вводн. сл."},
    {"PREP", "предл."},
    // Two lexemes of the lexicon write these for CNJ and V.
    {"CONJ", "союз"},
    {"V_inf", "гл."},
};

constexpr Term kTerms[] = {
    // cases
    {"nom", "именительный падеж", Kind::Case},
    {"gen", "родительный падеж", Kind::Case},
    {"acc", "винительный падеж", Kind::Case},
    {"abl", "отделительный падеж", Kind::Case},
    {"dat", "дательный падеж", Kind::Case},
    {"ins", "творительный падеж", Kind::Case},
    {"car", "лишительный падеж", Kind::Case},
    {"adv", "соответственный падеж", Kind::Case},
    {"loc", "местный падеж", Kind::Case},
    {"ill", "входный падеж", Kind::Case},
    {"el", "исходный падеж", Kind::Case},
    {"egr", "отправительный падеж", Kind::Case},
    {"prol", "переходный падеж", Kind::Case},
    {"term", "предельный падеж", Kind::Case},
    {"app", "направительный падеж", Kind::Case},
    // number, possessor, person
    {"sg", "ед. ч.", Kind::Number},
    {"pl", "мн. ч.", Kind::Number},
    {"1sg", "1 л. ед. ч.", Kind::Possessor},
    {"2sg", "2 л. ед. ч.", Kind::Possessor},
    {"3sg", "3 л. ед. ч.", Kind::Possessor},
    {"1pl", "1 л. мн. ч.", Kind::Possessor},
    {"2pl", "2 л. мн. ч.", Kind::Possessor},
    {"3pl", "3 л. мн. ч.", Kind::Possessor},
    {"poss_comp", "3 л. ед. ч.", Kind::Possessor},
    {"1", "1 л.", Kind::Person},
    {"2", "2 л.", Kind::Person},
    {"3", "3 л.", Kind::Person},
    // verbs
    {"prs", "наст. вр.", Kind::Tense},
    {"pst", "прош. вр.", Kind::Tense},
    {"fut", "буд. вр.", Kind::Tense},
    {"imp", "повелит. накл.", Kind::Mood},
    {"subj", "сослагат. накл.", Kind::Mood},
    {"hort", "побудит. накл.", Kind::Mood},
    {"evid", "заглазное прош. вр.", Kind::Mood},
    {"neg", "отриц.", Kind::Negation},
    {"inf", "инфинитив", Kind::NonFinite},
    {"ptcp", "причастие", Kind::NonFinite},
    {"act", "действ.", Kind::NonFinite},
    {"res", "результатив", Kind::NonFinite},
    {"deb", "причастие долженствования", Kind::NonFinite},
    {"cvb", "деепричастие", Kind::NonFinite},
    {"simult", "одновременности", Kind::NonFinite},
    {"lim", "предела", Kind::NonFinite},
    {"dur", "длительности", Kind::NonFinite},
    {"vn", "отглаг. сущ.", Kind::NonFinite},
    {"nmlz_place", "имя места", Kind::NonFinite},
    {"nmlz_ni", "с суффиксом -ни", Kind::Hidden},
    {"nmlz_ti", "с суффиксом -тӥ", Kind::Hidden},
    {"adj_nmlz", "субстантивир.", Kind::NonFinite},
    {"caus", "понуд.", Kind::Derivation},
    {"iter", "многократн.", Kind::Derivation},
    {"mult", "многократн.", Kind::Derivation},
    {"pass", "возвр.-страд.", Kind::Derivation},
    {"fict", "мнимое действие", Kind::Derivation},
    {"fict_neg", "мнимое недействие", Kind::Derivation},
    {"detr", "детранзитив", Kind::Derivation},
    // other forms
    {"comp", "сравн. ст.", Kind::Other},
    {"dat.comp", "дательный падеж, сравн. ст.", Kind::Other},
    {"attr", "определит. форма", Kind::Other},
    {"attr_o", "прил. на -о", Kind::Other},
    {"attr_em", "прил. на -ем", Kind::Other},
    {"attr_tem", "прил. на -тэм", Kind::Other},
    {"coll", "собир.", Kind::Other},
    {"distr", "разделит.", Kind::Other},
    {"ord", "порядк.", Kind::Other},
    {"period", "кратн.", Kind::Other},
    {"dms", "уменьш.-ласк.", Kind::Other},
    {"case_comp", "в составе сочетания", Kind::Hidden},
    {"pl_comp", "мн. ч. в составе сочетания", Kind::Hidden},
    {"nonst", "нестандартная форма", Kind::Other},
    {"dial", "диал.", Kind::Other},
    {"missp", "ошибочное написание", Kind::Other},
    // the lexeme's classes
    {"PN", "имя собств.", Kind::Class},
    {"persn", "личное имя", Kind::Class},
    {"famn", "фамилия", Kind::Class},
    {"patrn", "отчество", Kind::Class},
    {"topn", "топоним", Kind::Class},
    {"anim", "одуш.", Kind::Class},
    {"hum", "лицо", Kind::Class},
    {"body", "часть тела", Kind::Class},
    {"transport", "транспорт", Kind::Class},
    {"supernat", "сверхъестеств.", Kind::Class},
    {"time_meas", "мера времени", Kind::Class},
    {"abbr", "сокр.", Kind::Class},
    {"rel_n", "служебное имя", Kind::Class},
    {"rel_adj", "служебное прил.", Kind::Class},
    {"oblin", "прил. на -есь", Kind::Class},
    {"intr", "неперех.", Kind::Class},
    {"tr", "перех.", Kind::Class},
    {"refl", "возвр.", Kind::Class},
    {"impers", "безл.", Kind::Class},
    {"I", "1-е спряж.", Kind::Class},
    {"II", "2-е спряж.", Kind::Class},
    {"with_ill", "управляет входным падежом", Kind::Class},
    {"with_instr", "управляет творительным падежом", Kind::Class},
    {"with_el", "управляет исходным падежом", Kind::Class},
    {"with_dat", "управляет дательным падежом", Kind::Class},
    {"with_abl", "управляет отделительным падежом", Kind::Class},
    {"with_inf", "управляет инфинитивом", Kind::Class},
    {"with_detr", "имеет детранзитив", Kind::Class},
    {"rus", "рус. заимств.", Kind::Class},
    {"rusP", "рус. прил. на -ой", Kind::Class},
    {"rus_afx", "с рус. суффиксом", Kind::Class},
    {"rus_inf", "от рус. инфинитива", Kind::Class},
    {"rus_ipfv", "от рус. глагола несов. вида", Kind::Class},
    {"ris_ipfv", "от рус. глагола несов. вида", Kind::Class},
    {"rus_pfv", "от рус. глагола сов. вида", Kind::Class},
    {"rus_pfv_ipfv", "от рус. глагола сов. и несов. вида", Kind::Class},
    {"fin", "финск. заимств.", Kind::Class},
};

const Term* find(std::string_view tag) {
    for (const Term& t : kTerms)
        if (t.tag == tag) return &t;
    return nullptr;
}

int rank(Kind k) {
    switch (k) {
        case Kind::Derivation:
            return 1;
        case Kind::NonFinite:
            return 2;
        case Kind::Mood:
            return 3;
        case Kind::Tense:
            return 4;
        case Kind::Negation:
            return 5;
        case Kind::Number:
            return 6;
        case Kind::Case:
            return 7;
        case Kind::Possessor:
            return 8;
        case Kind::Person:
            return 9;
        default:
            return 10;
    }
}

}  // namespace

std::string_view partOfSpeechName(std::string_view pos) {
    for (const auto& [tag, name] : kPartsOfSpeech)
        if (tag == pos) return name;
    return {};
}

std::string_view tagName(std::string_view tag) {
    if (auto pos = partOfSpeechName(tag); !pos.empty()) return pos;
    const Term* t = find(tag);
    return t ? t->name : std::string_view();
}

std::string describe(const Reading& r) {
    struct Item {
        int rank;
        size_t order;
        std::string text;
    };
    std::vector<Item> items;
    auto has = [&](std::string_view tag) {
        return std::find(r.tags.begin(), r.tags.end(), tag) != r.tags.end();
    };
    bool converb = has("cvb");
    // pass after ptcp is the participle's voice (-ымон); before it, the verb's -ськ- stem.
    auto at = [&](std::string_view tag) {
        return size_t(std::find(r.tags.begin(), r.tags.end(), tag) - r.tags.begin());
    };
    bool passiveParticiple = has("ptcp") && at("ptcp") < at("pass");
    // A verb's person takes its number: "3 л. ед. ч.".
    std::string person;
    for (const std::string& t : r.tags)
        if (const Term* term = find(t); term && term->kind == Kind::Person)
            person = std::string(term->name);
    bool numberTaken = false;
    for (size_t i = 0; i < r.tags.size(); ++i) {
        const std::string& tag = r.tags[i];
        bool ownTag = i >= r.formTagsAt;
        if (i == 0 && !partOfSpeechName(tag).empty()) continue;
        const Term* term = find(tag);
        if (!term) continue;
        Kind kind = term->kind;
        if (kind == Kind::Class || kind == Kind::Hidden) continue;
        // The lexeme's own tags count only where they name its form (a pronoun's case...).
        if (!ownTag && kind != Kind::Number && kind != Kind::Case && kind != Kind::Possessor &&
            kind != Kind::Person && kind != Kind::Tense && kind != Kind::Mood &&
            kind != Kind::Negation)
            continue;
        std::string text(term->name);
        if (tag == "gen" && converb) continue;  // the converb in -са is its plain kind
        if (tag == "pass" && passiveParticiple) {
            text = "страд.";
            kind = Kind::NonFinite;
        }
        if (kind == Kind::Possessor && ownTag) text = "притяж. " + text;
        if (kind == Kind::Person) continue;
        if (kind == Kind::Number && !person.empty()) {
            if (!numberTaken) person += " " + text;
            numberTaken = true;
            continue;
        }
        bool repeated = false;
        for (const Item& it : items)
            repeated |= it.text == text;
        if (!repeated) items.push_back({rank(kind), i, text});
    }
    if (!person.empty()) items.push_back({rank(Kind::Person), r.tags.size(), person});
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.rank < b.rank; });
    std::string out(partOfSpeechName(r.pos));
    for (const Item& it : items)
        out += (out.empty() ? "" : ", ") + it.text;
    return out;
}

std::string summary(const Reading& r) {
    std::string head = r.lemma;
    if (!r.derivedLemma.empty()) head = r.derivedLemma + " ← " + r.lemma;
    return head + " (" + describe(r) + ")";
}

}  // namespace morph
