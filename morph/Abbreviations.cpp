#include "morph/Abbreviations.h"

#include <utility>

namespace morph {

namespace {

constexpr std::pair<std::string_view, std::string_view> kAbbreviations[] = {
    {"nom", "им. п."},
    {"gen", "род. п."},
    {"acc", "вин. п."},
    {"abl", "отдел. п."},
    {"dat", "дат. п."},
    {"ins", "твор. п."},
    {"car", "лиш. п."},
    {"adv", "соотв. п."},
    {"loc", "местн. п."},
    {"ill", "вх. п."},
    {"el", "исх. п."},
    {"egr", "отправ. п."},
    // "перех." is the transitive verb's label.
    {"prol", "переходн. п."},
    {"term", "предельн. п."},
    {"app", "направ. п."},
    {"sg", "ед. ч."},
    {"pl", "мн. ч."},
    {"1sg", "1 л. ед. ч."},
    {"2sg", "2 л. ед. ч."},
    {"3sg", "3 л. ед. ч."},
    {"1pl", "1 л. мн. ч."},
    {"2pl", "2 л. мн. ч."},
    {"3pl", "3 л. мн. ч."},
    {"prs", "наст. вр."},
    {"pst", "прош. вр."},
    {"fut", "буд. вр."},
    {"inf", "инф."},
    {"vn", "отглаг. сущ."},
    {"pass", "возвр.-страд."},
    {"iter", "многократн."},
    {"caus", "понуд."},
    {"I", "1-е спряж."},
    {"II", "2-е спряж."},
    {"with_ill", "упр. вх. п."},
    {"with_instr", "упр. твор. п."},
    {"with_el", "упр. исх. п."},
    {"with_dat", "упр. дат. п."},
    {"with_abl", "упр. отдел. п."},
    {"with_inf", "упр. инф."},
};

}  // namespace

std::string_view abbreviation(std::string_view tag) {
    for (const auto& [t, a] : kAbbreviations)
        if (t == tag) return a;
    return {};
}

}  // namespace morph
