// The analyser on damaged grammars: how long one word can take when the compiled file says
// anything at all. The file is damaged the way a person trying on purpose would: records of the
// tables set to extremes (whole tables as one node's items, lists of the longest length, strings
// stretched over the string data, the lists of one section pointed at another), then further
// damage kept whenever it makes some word slower (a hill climb). The checksum is not compared,
// as if each damaged file had been made to fit it.
//
//   morph_damage GRAMMAR [--seconds N] [--seed S] [--save WORST.morph]
//
// Prints the slowest word found, on which file and spelling, its time (the median of 5 runs)
// and its outcome.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "fuzz/GrammarDamage.h"
#include "morph/Analyzer.h"
#include "morph/MorphError.h"
#include "morph/format/CompiledFile.h"
#include "morph/format/Layout.h"

namespace {

using Clock = std::chrono::steady_clock;
using morph::format::CompiledFile;
namespace fmt = morph::format;

const char* const kWords[] = {"гуртъёсазы",  "лыдӟиськомы",
                              "мынӥсько",    "пыриськисьёсызлэн",
                              "ӟеч-а",       "дышетскисьёслы",
                              "уг",          "синмын",
                              "вуыны",       "кузьмаськонъёсыз",
                              "корка",       "гуртъесазы",
                              "лыдзиськомы", "одӥг",
                              "карыны",      "ужъёсыз"};

using grammardamage::Section;
using grammardamage::sections;

const Section* find(const std::vector<Section>& all, uint32_t id) {
    for (const Section& s : all)
        if (s.id == id) return &s;
    return nullptr;
}

template <typename T>
void put(std::string& bytes, uint64_t at, T value) {
    if (at + sizeof value <= bytes.size()) std::memcpy(bytes.data() + at, &value, sizeof value);
}

struct Outcome {
    double ms = 0;
    std::string word, spelling, result;
};

// The slowest word of the list on the file; ms < 0 when the file does not open.
Outcome slowest(const std::string& bytes, int repeats = 1) {
    Outcome worst;
    std::shared_ptr<const CompiledFile> file;
    std::unique_ptr<morph::Analyzer> a;
    try {
        a = std::make_unique<morph::Analyzer>(morph::Analyzer::fromFile(
            CompiledFile::fromBytes(bytes, "damaged.morph", CompiledFile::Checksum::Skip)));
    } catch (const morph::Error& e) {
        worst.ms = -1;
        worst.result = e.what();
        return worst;
    }
    for (const char* w : kWords)
        for (morph::Spelling s : {morph::Spelling::Strict, morph::Spelling::NoDiacritics}) {
            std::vector<double> times;
            std::string result;
            for (int r = 0; r < repeats; ++r) {
                auto start = Clock::now();
                try {
                    morph::Analysis x = a->analyze(w, s);
                    result = std::to_string(x.readings.size()) + " readings";
                } catch (const morph::Error& e) {
                    result = e.what();
                }
                times.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            std::sort(times.begin(), times.end());
            double ms = times[times.size() / 2];
            if (ms > worst.ms)
                worst = {ms, w, s == morph::Spelling::Strict ? "strict" : "no diacritics", result};
        }
    return worst;
}

// Sets every record's field at `field` (of `width` bytes) in section `id` by `value(index)`.
void everyRecord(std::string& bytes, const std::vector<Section>& all, uint32_t id, size_t field,
                 size_t width, const std::function<uint64_t(uint64_t)>& value) {
    const Section* s = find(all, id);
    if (!s || s->recordSize == 0) return;
    for (uint64_t i = 0; i < s->size / s->recordSize; ++i) {
        uint64_t at = s->offset + i * s->recordSize + field, v = value(i);
        if (width == 1) put<uint8_t>(bytes, at, uint8_t(v));
        if (width == 2) put<uint16_t>(bytes, at, uint16_t(v));
        if (width == 4) put<uint32_t>(bytes, at, uint32_t(v));
    }
}

// Damage of whole tables at once, each a way to make every word do the most work. Lists are
// pointed at the last 65,535 entries of the list section, filled with 1 (a valid tag, regex,
// paradigm, predicate, template and rule), so that they are read to their end.
std::vector<std::pair<std::string, std::string>> extremes(const std::string& real) {
    std::vector<Section> all = sections(real);
    auto count = [&](uint32_t id) {
        const Section* s = find(all, id);
        return s ? s->size / s->recordSize : 0;
    };
    std::vector<std::pair<std::string, std::string>> out;
    const uint64_t u16 = count(fmt::kU16);
    // In entries; the run starts at a multiple of 8 bytes, as a section must.
    const uint64_t ones = (u16 - std::min<uint64_t>(0xFFFF, u16) + 3) / 4 * 4;
    const uint64_t longList = u16 - ones;
    auto add = [&](const std::string& name, const std::function<void(std::string&)>& damage) {
        std::string b = real;
        const Section* lists = find(all, fmt::kU16);
        for (uint64_t i = ones; i < u16; ++i)
            put<uint16_t>(b, lists->offset + 2 * i, 1);
        damage(b);
        out.emplace_back(name, std::move(b));
    };
    auto list = [&](std::string& b, uint32_t id, size_t at, size_t countAt) {
        everyRecord(b, all, id, at, 4, [&](uint64_t) { return ones; });
        everyRecord(b, all, id, countAt, 2, [&](uint64_t) { return longList; });
    };
    using fmt::Flex;
    using fmt::Node;
    const uint64_t flexes = count(fmt::kFlexes);
    add("every flexion node holds every flexion", [&](std::string& b) {
        everyRecord(b, all, fmt::kFlexNodes, offsetof(Node, firstItem), 4,
                    [](uint64_t) { return 0; });
        everyRecord(b, all, fmt::kFlexNodes, offsetof(Node, itemCount), 4,
                    [&](uint64_t) { return flexes; });
    });
    add("every flexion goes on to 65,535 paradigms", [&](std::string& b) {
        list(b, fmt::kFlexes, offsetof(Flex, links), offsetof(Flex, linkCount));
        everyRecord(b, all, fmt::kFlexes, offsetof(Flex, flags), 1,
                    [](uint64_t) { return fmt::kContinues; });
    });
    add("every flexion has 65,535 tags", [&](std::string& b) {
        list(b, fmt::kFlexes, offsetof(Flex, tags), offsetof(Flex, tagCount));
    });
    add("every flexion has 65,535 conditions on what precedes it", [&](std::string& b) {
        list(b, fmt::kFlexes, offsetof(Flex, prevRegexes), offsetof(Flex, prevCount));
        list(b, fmt::kFlexes, offsetof(Flex, prevPredicates), offsetof(Flex, prevCount));
        list(b, fmt::kFlexes, offsetof(Flex, prevGramm), offsetof(Flex, prevGrammCount));
        list(b, fmt::kFlexes, offsetof(Flex, predicates), offsetof(Flex, predicateCount));
    });
    add("the stem trie's root holds every stem", [&](std::string& b) {
        const Section* s = find(all, fmt::kStemNodes);
        put<uint32_t>(b, s->offset + offsetof(Node, firstItem), 0);
        put<uint32_t>(b, s->offset + offsetof(Node, itemCount), uint32_t(count(fmt::kSublexemes)));
    });
    add("every tag stretched to 65,282 characters (byte 665, as found)", [&](std::string& b) {
        // The string before the 12th start of the string index runs on to the changed start.
        b[665] = char(0xff);
        everyRecord(b, all, fmt::kTags, 0, 4, [&](uint64_t i) { return i ? 11 : 0; });
    });
    add("every template has every condition, every lexeme 65,535 templates", [&](std::string& b) {
        everyRecord(b, all, fmt::kTemplates, offsetof(fmt::Template, conditions), 4,
                    [](uint64_t) { return 0; });
        everyRecord(b, all, fmt::kTemplates, offsetof(fmt::Template, conditionCount), 2,
                    [&](uint64_t) { return std::min<uint64_t>(0xFFFF, count(fmt::kConditions)); });
        everyRecord(b, all, fmt::kTemplates, offsetof(fmt::Template, conditional), 1,
                    [](uint64_t) { return 0; });
        list(b, fmt::kLexemes, offsetof(fmt::Lexeme, templates),
             offsetof(fmt::Lexeme, templateCount));
    });
    add("65,535 general templates", [&](std::string& b) {
        fmt::Header h;
        std::memcpy(&h, b.data(), sizeof h);
        const Section* lists = find(all, fmt::kU16);
        for (uint32_t i = 0; i < h.sectionCount; ++i)
            if (all[i].id == fmt::kGlobalTemplates) {
                uint64_t at = sizeof h + i * sizeof(fmt::SectionEntry);
                put<uint64_t>(b, at + offsetof(fmt::SectionEntry, offset),
                              lists->offset + 2 * ones);
                put<uint64_t>(b, at + offsetof(fmt::SectionEntry, size), 2 * longList);
            }
    });
    add("every stem has 65,535 lexical rules", [&](std::string& b) {
        list(b, fmt::kSublexemes, offsetof(fmt::Sublexeme, rules),
             offsetof(fmt::Sublexeme, ruleCount));
    });
    add("every pattern is the longest", [&](std::string& b) {
        const Section* regexes = find(all, fmt::kRegexes);
        const Section* index = find(all, fmt::kStringIndex);
        uint32_t longest = 0;
        size_t most = 0;
        for (uint64_t i = 0; i < regexes->size / 4; ++i) {
            uint32_t id, from, to;
            std::memcpy(&id, b.data() + regexes->offset + 4 * i, 4);
            std::memcpy(&from, b.data() + index->offset + 4 * id, 4);
            std::memcpy(&to, b.data() + index->offset + 4 * id + 4, 4);
            if (to - from > most) most = to - from, longest = id;
        }
        everyRecord(b, all, fmt::kRegexes, 0, 4, [&](uint64_t) { return longest; });
    });
    add("every pattern backtracks without end, in the bytes of the longest", [&](std::string& b) {
        const Section* regexes = find(all, fmt::kRegexes);
        const Section* index = find(all, fmt::kStringIndex);
        const Section* data = find(all, fmt::kStringData);
        uint32_t longest = 0, from = 0, to = 0;
        for (uint64_t i = 0; i < regexes->size / 4; ++i) {
            uint32_t id, f, t;
            std::memcpy(&id, b.data() + regexes->offset + 4 * i, 4);
            std::memcpy(&f, b.data() + index->offset + 4 * id, 4);
            std::memcpy(&t, b.data() + index->offset + 4 * id + 4, 4);
            if (t - f > to - from) longest = id, from = f, to = t;
        }
        // Nested repeats of alternatives that match alike, which no text ends.
        std::string pattern = "((.|.)*(.|.)*)*[^\\s\\S]";
        while (pattern.size() + 4 <= to - from)
            pattern = "(?:)" + pattern;
        const char* const fill[] = {"", ".", "a?", "a??"};
        pattern = fill[(to - from - pattern.size()) % 4] + pattern;
        b.replace(data->offset + from, to - from, pattern);
        everyRecord(b, all, fmt::kRegexes, 0, 4, [&](uint64_t) { return longest; });
    });
    return out;
}

// One random change of a record field in a table the analysis reads, or of a string's bounds.
void mutate(std::string& bytes, const std::vector<Section>& all, std::mt19937_64& random) {
    static const uint32_t kTables[] = {
        fmt::kStemNodes,  fmt::kStemEdges,     fmt::kParadigms,       fmt::kFlexNodes,
        fmt::kFlexEdges,  fmt::kFlexes,        fmt::kPieces,          fmt::kTemplates,
        fmt::kConditions, fmt::kRules,         fmt::kRegexes,         fmt::kTags,
        fmt::kU16,        fmt::kStringIndex,   fmt::kGlobalTemplates, fmt::kFold,
        fmt::kLetters,    fmt::kPredicateSets, fmt::kSublexemes};
    const Section* s = find(all, kTables[random() % (sizeof kTables / sizeof kTables[0])]);
    if (!s || s->size < 4) return;
    uint64_t records = s->size / s->recordSize;
    uint64_t record = random() % records;
    // Stems: the ones near the words' own, which are early in trie order, more often.
    if (s->id == fmt::kSublexemes && random() % 2)
        record = random() % std::min<uint64_t>(records, 64);
    uint64_t at = s->offset + record * s->recordSize;
    size_t width = s->recordSize >= 4 ? (random() % 3 == 0 ? 2 : 4) : s->recordSize;
    if (s->recordSize > width) at += (random() % (s->recordSize / width)) * width;
    const uint64_t value = grammardamage::damagedValue(random, bytes, *s, at, width, records);
    if (width == 1) put<uint8_t>(bytes, at, uint8_t(value));
    if (width == 2) put<uint16_t>(bytes, at, uint16_t(value));
    if (width == 4) put<uint32_t>(bytes, at, uint32_t(value));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    double seconds = 60;
    uint64_t seed = 1;
    std::string save;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--save" && i + 1 < argc)
            save = argv[++i];
        else
            args.push_back(a);
    }
    if (args.size() != 1) {
        std::cerr << "usage: morph_damage GRAMMAR [--seconds N] [--seed S] [--save WORST.morph]\n";
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    const std::string real((std::istreambuf_iterator<char>(in)), {});
    if (real.size() < sizeof(fmt::Header)) {
        std::cerr << "morph_damage: cannot read " << args[0] << "\n";
        return 1;
    }
    const std::vector<Section> all = sections(real);
    std::mt19937_64 random(seed);

    Outcome sound = slowest(real, 5);
    std::printf("sound file: slowest word %s (%s) %.3f ms, %s\n", sound.word.c_str(),
                sound.spelling.c_str(), sound.ms, sound.result.c_str());

    Outcome best{};
    std::string bestBytes, bestHow;
    size_t tried = 0, opened = 0;
    std::vector<std::pair<std::string, std::string>> starts = extremes(real);
    starts.emplace_back("the sound file", real);
    for (auto& [name, bytes] : starts) {
        Outcome o = slowest(bytes, 3);
        ++tried;
        opened += o.ms >= 0;
        std::printf("  %-66s %8.3f ms  %s (%s): %.90s\n", name.c_str(), o.ms, o.word.c_str(),
                    o.spelling.c_str(), o.result.c_str());
        if (o.ms > best.ms) best = o, bestBytes = bytes, bestHow = name;
    }
    // The climb: from each start in turn, further changes kept while they make a word slower.
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    size_t climb = 0;
    while (Clock::now() < deadline) {
        auto& [name, start] = starts[climb++ % starts.size()];
        std::string current = start;
        double currentMs = slowest(current).ms;
        for (int step = 0; step < 200 && Clock::now() < deadline; ++step) {
            std::string next = current;
            for (int k = 1 + int(random() % 8); k > 0; --k)
                mutate(next, all, random);
            Outcome o = slowest(next);
            ++tried;
            if (o.ms < 0) continue;
            ++opened;
            if (o.ms > currentMs) current = std::move(next), currentMs = o.ms;
        }
        Outcome o = slowest(current, 5);
        if (o.ms > best.ms) best = o, bestBytes = current, bestHow = name + ", then climbed";
    }
    best = slowest(bestBytes, 5);
    std::printf(
        "%zu damaged files tried, %zu opened; the slowest word: %s (%s) %.3f ms (median of 5) "
        "on \"%s\": %s\n",
        tried, opened, best.word.c_str(), best.spelling.c_str(), best.ms, bestHow.c_str(),
        best.result.c_str());
    if (!save.empty()) {
        std::ofstream out(save, std::ios::binary);
        out << bestBytes;
    }
    return 0;
}
