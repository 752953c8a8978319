// Writes a synthetic Udmurt–Russian dictionary as TSV (udm<TAB>rus<TAB>article), the input of
// `vrk create`, for load benchmarks of any size. The same arguments give the same bytes.
//
//   gen_dictionary N [--seed S] [--lexicon TSV]
//
// With --lexicon, headwords, parts of speech and glosses come from a TSV of the same shape;
// headwords beyond the lexicon are derived from its words with Udmurt suffixes. Without it a
// small syllable model and a built-in Russian word list stand in.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dictionary/Schema.h"

namespace {

// SplitMix64: tiny, fast, and its output does not depend on the standard library's version
// (std:: distributions do), which keeps files reproducible across machines.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n); n > 0.
    uint32_t below(size_t n) { return uint32_t(((next() >> 32) * uint64_t(n)) >> 32); }
    uint32_t between(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }  // inclusive
    bool chance(uint32_t percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

size_t utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// All words live in one arena so that the many random look-ups per article stay in cache.
struct Piece {
    uint32_t offset = 0;
    uint32_t bytes = 0;
    uint32_t chars = 0;
};

struct Word {
    Piece udm;
    Piece pos;
    uint32_t firstGloss = 0;
    uint32_t glossCount = 0;
    bool verb = false;
};

class Lexicon {
public:
    std::string_view text(Piece p) const {
        return std::string_view(arena_).substr(p.offset, p.bytes);
    }
    size_t size() const { return words_.size(); }
    const Word& word(size_t i) const { return words_[i]; }
    Piece gloss(const Word& w, size_t i) const { return glosses_[w.firstGloss + i]; }

    // Tabs, newlines and backslashes would need escapes; a lexicon field never needs them.
    Piece intern(std::string_view s) {
        Piece p{uint32_t(arena_.size()), 0, 0};
        for (char c : s)
            arena_ += (c == '\t' || c == '\n' || c == '\r' || c == '\\') ? ' ' : c;
        p.bytes = uint32_t(arena_.size() - p.offset);
        p.chars = uint32_t(utf8Length(s));
        return p;
    }

    // Returns false when the word has no headword or no gloss.
    bool add(std::string_view udm, std::string_view pos, std::string_view rus) {
        while (!udm.empty() && udm.back() == ' ')
            udm.remove_suffix(1);
        if (udm.empty()) return false;
        Word w;
        w.firstGloss = uint32_t(glosses_.size());
        size_t start = 0;
        while (start <= rus.size()) {
            size_t comma = rus.find(',', start);
            if (comma == std::string_view::npos) comma = rus.size();
            std::string_view g = rus.substr(start, comma - start);
            while (!g.empty() && g.front() == ' ')
                g.remove_prefix(1);
            while (!g.empty() && g.back() == ' ')
                g.remove_suffix(1);
            if (!g.empty()) glosses_.push_back(intern(g));
            start = comma + 1;
        }
        w.glossCount = uint32_t(glosses_.size() - w.firstGloss);
        if (w.glossCount == 0) return false;
        w.udm = intern(udm);
        w.pos = intern(pos);
        w.verb = pos == "гл.";
        words_.push_back(w);
        return true;
    }

private:
    std::string arena_;
    std::vector<Piece> glosses_;
    std::vector<Word> words_;
};

// The lexicon's articles start with "<headword> <pos>"; the first token after it is enough.
void loadLexicon(const std::string& path, Lexicon& lex) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "gen_dictionary: cannot read " << path << "\n";
        std::exit(1);
    }
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = line;
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        size_t t1 = l.find('\t');
        size_t t2 = t1 == std::string_view::npos ? t1 : l.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) continue;
        std::string_view udm = l.substr(0, t1);
        std::string_view article = l.substr(t2 + 1);
        std::string_view pos;
        if (article.size() > udm.size() + 1 && article.substr(0, udm.size()) == udm) {
            pos = article.substr(udm.size() + 1);
            pos = pos.substr(0, pos.find(' '));
        }
        if (pos.empty() || pos.back() != '.') pos = "сущ.";
        lex.add(udm, pos, l.substr(t1 + 1, t2 - t1 - 1));
    }
    if (lex.size() == 0) {
        std::cerr << "gen_dictionary: no entries in " << path << "\n";
        std::exit(1);
    }
}

// The built-in stand-in for a lexicon: Udmurt-looking words from syllables, with glosses from
// a short Russian list of the matching part of speech.
void builtInLexicon(Rng& rng, Lexicon& lex) {
    static const char* const kOnsets[] = {"б", "в", "г",  "д",  "ж",  "ӝ",  "з",  "ӟ",  "й",
                                          "к", "л", "м",  "н",  "п",  "р",  "с",  "т",  "ч",
                                          "ӵ", "ш", "ль", "нь", "дь", "ть", "сь", "зь", ""};
    static const char* const kVowels[] = {"а", "е", "и", "ӥ", "о", "ӧ",
                                          "у", "ы", "э", "я", "ӧ", "ы"};
    static const char* const kSoftVowels[] = {"ӧ", "а", "о", "у"};
    static const char* const kCodas[] = {"",  "",  "",  "",  "н", "р", "л", "т", "с",
                                         "з", "к", "ш", "м", "й", "ж", "ч", "ль"};
    static const char* const kNouns[] = {
        "дом",     "деревня", "река",   "лес",    "поле",    "дорога",   "хлеб",   "вода",
        "земля",   "небо",    "солнце", "луна",   "звезда",  "ветер",    "снег",   "дождь",
        "человек", "мать",    "отец",   "сестра", "брат",    "ребёнок",  "друг",   "гость",
        "работа",  "песня",   "слово",  "язык",   "книга",   "письмо",   "школа",  "город",
        "берёза",  "ель",     "цветок", "трава",  "ягода",   "гриб",     "рыба",   "птица",
        "лошадь",  "корова",  "собака", "кошка",  "медведь", "волк",     "заяц",   "утро",
        "вечер",   "ночь",    "день",   "год",    "неделя",  "праздник", "огонь",  "печь",
        "окно",    "дверь",   "стол",   "ложка",  "одежда",  "рубашка",  "голова", "рука",
        "нога",    "глаз",    "сердце", "душа",   "сила",    "радость",  "горе",   "правда"};
    static const char* const kVerbs[] = {
        "идти",     "ходить",  "прийти",   "уйти",    "бежать",   "лететь", "плыть",
        "сидеть",   "стоять",  "лежать",   "спать",   "есть",     "пить",   "варить",
        "печь",     "делать",  "работать", "строить", "писать",   "читать", "петь",
        "говорить", "сказать", "слушать",  "видеть",  "смотреть", "знать",  "думать",
        "любить",   "ждать",   "искать",   "найти",   "брать",    "давать", "нести",
        "везти",    "играть",  "смеяться", "плакать", "жить",     "расти",  "учиться"};
    static const char* const kAdjectives[] = {
        "большой",  "маленький", "высокий", "низкий",  "длинный", "короткий", "новый",
        "старый",   "молодой",   "хороший", "плохой",  "добрый",  "злой",     "тёплый",
        "холодный", "горячий",   "белый",   "чёрный",  "красный", "зелёный",  "синий",
        "жёлтый",   "светлый",   "тёмный",  "сладкий", "горький", "мягкий",   "твёрдый",
        "быстрый",  "медленный", "весёлый", "грустный"};
    static const char* const kAdverbs[] = {"быстро", "медленно", "далеко", "близко", "сегодня",
                                           "завтра", "вчера",    "всегда", "часто",  "редко",
                                           "хорошо", "плохо",    "много",  "мало",   "тихо"};

    std::unordered_set<std::string> seen;
    while (lex.size() < 6000) {
        std::string udm;
        uint32_t syllables = rng.between(1, 3);
        for (uint32_t i = 0; i < syllables; ++i) {
            std::string_view onset = kOnsets[rng.below(std::size(kOnsets))];
            udm += onset;
            // A soft consonant is not followed by ы or э in Udmurt spelling.
            udm += endsWith(onset, "ь") ? kSoftVowels[rng.below(std::size(kSoftVowels))]
                                        : kVowels[rng.below(std::size(kVowels))];
            udm += kCodas[rng.below(std::size(kCodas))];
        }
        const char* const* list;
        size_t listSize;
        const char* pos;
        uint32_t kind = rng.below(100);
        if (kind < 50) {
            pos = "сущ.", list = kNouns, listSize = std::size(kNouns);
        } else if (kind < 75) {
            pos = "гл.", list = kVerbs, listSize = std::size(kVerbs);
            udm += rng.chance(50) ? "ыны" : "ны";
        } else if (kind < 92) {
            pos = "прил.", list = kAdjectives, listSize = std::size(kAdjectives);
            if (rng.chance(40)) udm += "о";
        } else {
            pos = "нареч.", list = kAdverbs, listSize = std::size(kAdverbs);
            if (rng.chance(50)) udm += "ак";
        }
        std::string rus = list[rng.below(listSize)];
        if (rng.chance(50)) (rus += ", ") += list[rng.below(listSize)];
        if (utf8Length(udm) < 2 || !seen.insert(udm).second) continue;
        lex.add(udm, pos, rus);
    }
}

// Udmurt word formation: enough suffixes that every headword past the lexicon is a distinct,
// plausible derived word. Derived headwords are numbered, not drawn, so no set of used words
// is needed and a million entries stay fast.
struct Suffix {
    const char* text;
    const char* pos;
    const char* note;  // how the article names the derivation
};
const Suffix kNounSuffixes[] = {
    {"лык", "сущ.", "отвлечённое сущ. от"}, {"тэм", "прил.", "не имеющий; без:"},
    {"о", "прил.", "имеющий; с:"},          {"ъёс", "сущ.", "мн. ч. от"},
    {"эз", "сущ.", "притяж. форма от"},     {"ысь", "нареч.", "исх. п. от"},
    {"ын", "нареч.", "местн. п. от"},       {"ъя", "нареч.", "по; согласно:"},
    {"лы", "нареч.", "дат. п. от"},         {"лэсь", "нареч.", "отлож. п. от"},
    {"тӥ", "нареч.", "прод. п. от"},        {"эн", "нареч.", "твор. п. от"},
};
const Suffix kVerbSuffixes[] = {
    {"ськыны", "гл.", "возвр. от"},       {"тыны", "гл.", "понуд. от"},
    {"лляны", "гл.", "многокр. от"},      {"он", "сущ.", "действие по гл."},
    {"ись", "сущ.", "тот, кто:"},         {"эм", "прил.", "прич. прош. вр. от"},
    {"ытыны", "гл.", "понуд. от"},        {"ыса", "нареч.", "дееприч. от"},
    {"ымтэ", "прил.", "отриц. прич. от"},
};
constexpr size_t kNounCount = std::size(kNounSuffixes);
constexpr size_t kVerbCount = std::size(kVerbSuffixes);

// Chain number k of a word: one suffix first, then two, then three (the last of which need not
// be idiomatic); noun suffixes follow a verb's nominal forms.
void appendChain(std::string& udm, bool verb, size_t k, const Suffix*& head) {
    if (verb) {
        if (endsWith(udm, "ыны")) {
            udm.resize(udm.size() - std::strlen("ыны"));
        } else if (endsWith(udm, "ны")) {
            udm.resize(udm.size() - std::strlen("ны"));
        }
        if (k < kVerbCount) {
            head = &kVerbSuffixes[k];
            udm += head->text;
            return;
        }
        k -= kVerbCount;
        head = &kVerbSuffixes[3 + k % 2];  // -он, -ись: nouns that take noun suffixes
        udm += head->text;
        k /= 2;
        udm += kNounSuffixes[k % kNounCount].text;
        k /= kNounCount;
    } else {
        head = &kNounSuffixes[k % kNounCount];
        udm += head->text;
        k /= kNounCount;
        if (k == 0) return;
        --k;
    }
    while (true) {
        udm += kNounSuffixes[k % kNounCount].text;
        k /= kNounCount;
        if (k == 0) return;
        --k;
    }
}

constexpr uint32_t kMinArticle = 50;

// Article lengths in characters, 50..2000: mostly short entries with a tail of long ones.
// Mean about 310 characters, which keeps a million-entry Jet file near 1 GB of UTF-16 text.
uint32_t articleLength(Rng& rng) {
    uint32_t r = rng.below(100);
    if (r < 35) return rng.between(kMinArticle, 119);
    if (r < 65) return rng.between(120, 249);
    if (r < 85) return rng.between(250, 499);
    if (r < 95) return rng.between(500, 999);
    return rng.between(1000, 2000);
}

// Builds one TSV line at a time into a reused buffer. Articles are written escaped as they
// grow ("\n" stays two bytes in the buffer and counts as one character).
class Generator {
public:
    Generator(const Lexicon& lex, uint64_t seed) : lex_(lex), rng_(seed) {}

    void entry(uint64_t index, std::string& line) {
        const Word* from = nullptr;
        const Suffix* how = nullptr;
        std::string_view pos;
        udm_.clear();
        if (index < lex_.size()) {
            // Every lexicon word once, in its own order, before any derived word.
            from = &lex_.word(index);
            udm_ = lex_.text(from->udm);
            pos = lex_.text(from->pos);
            emit(*from, nullptr, pos, line);
            return;
        }
        uint64_t derived = index - lex_.size();
        from = &lex_.word(derived % lex_.size());
        udm_ = lex_.text(from->udm);
        appendChain(udm_, from->verb, derived / lex_.size(), how);
        emit(*from, how, how->pos, line);
    }

private:
    void emit(const Word& w, const Suffix* how, std::string_view pos, std::string& line) {
        line.clear();
        line += udm_;
        line += '\t';
        size_t rusChars = 0;
        for (uint32_t i = 0; i < w.glossCount; ++i) {
            Piece g = lex_.gloss(w, i);
            if (rusChars + g.chars + 2 > dictionary::kTextLength) break;
            if (i) line += ", ";
            line += lex_.text(g);
            rusChars += g.chars + (i ? 2 : 0);
        }
        line += '\t';
        article(w, how, pos, line);
        line += '\n';
    }

    void add(std::string_view s, size_t chars) {
        out_->append(s);
        chars_ += chars;
    }
    void add(std::string_view ascii) { add(ascii, ascii.size()); }
    void add(Piece p) { add(lex_.text(p), p.chars); }
    void newline() { add("\\n", 1); }

    const Word& randomWord() { return lex_.word(rng_.below(lex_.size())); }
    Piece randomGloss(const Word& w) { return lex_.gloss(w, rng_.below(w.glossCount)); }

    // "<headword> <pos>\n1) glosses\n~ example — translation\n2) ..." up to the drawn length.
    void article(const Word& w, const Suffix* how, std::string_view pos, std::string& line) {
        uint32_t target = articleLength(rng_);
        out_ = &line;
        start_ = line.size();
        chars_ = 0;
        add(udm_, utf8Length(udm_));
        add(" ");
        add(pos, utf8Length(pos));
        if (how) {
            add(" (");
            add(how->note, utf8Length(how->note));
            add(" ");
            add(w.udm);
            add(")");
        }
        for (uint32_t sense = 1; chars_ < target; ++sense) {
            newline();
            add(std::to_string(sense));
            add(") ");
            add(sense <= w.glossCount ? lex_.gloss(w, sense - 1) : randomGloss(randomWord()));
            for (uint32_t more = rng_.below(3); more > 0; --more) {
                add(", ");
                add(randomGloss(randomWord()));
            }
            uint32_t examples = rng_.chance(60) ? rng_.between(1, 2) : 0;
            for (uint32_t e = 0; e < examples && chars_ < target; ++e)
                example();
        }
        trim(target);
    }

    void example() {
        const Word& a = randomWord();
        const Word& b = randomWord();
        bool tail = rng_.chance(50);
        newline();
        if (!tail) add("~ ");
        add(a.udm);
        add(" ");
        add(b.udm);
        if (tail) add(" ~");
        add(" — ", 3);
        add(randomGloss(a));
        add(" ");
        add(randomGloss(b));
    }

    // Cuts the article to at most `target` characters, at a word boundary when one is near,
    // and ends it with a full stop.
    void trim(uint32_t target) {
        if (chars_ <= target) return;
        std::string& s = *out_;
        // Byte offset after target - 1 characters, "\n" counting as one; remember the last
        // word boundary on the way.
        size_t cut = start_, chars = 0, boundary = 0, boundaryChars = 0;
        while (chars < target - 1) {
            unsigned char c = s[cut];
            if (c == ' ' || c == '\\') boundary = cut, boundaryChars = chars;
            cut += c == '\\' ? 2 : c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++chars;
        }
        size_t end = cut;
        if (boundary > start_ && boundaryChars + 30 >= target) {
            end = boundary;
            chars = boundaryChars;
        }
        // No dangling separator, dash or sense number before the full stop.
        for (;;) {
            std::string_view t(s.data(), end);
            if (endsWith(t, " ") || endsWith(t, ",") || endsWith(t, "~")) {
                end -= 1, chars -= 1;
            } else if (endsWith(t, "\\n")) {
                end -= 2, chars -= 1;
            } else if (endsWith(t, " —")) {
                end -= std::strlen(" —"), chars -= 2;
            } else if (endsWith(t, ")") && end >= 2 && t[end - 2] >= '0' && t[end - 2] <= '9') {
                size_t sense = t.rfind("\\n");
                if (sense == std::string::npos || sense < start_) break;
                chars -= utf8Length(t.substr(sense)) - 1;
                end = sense;
            } else {
                break;
            }
        }
        // Too short now (the cut fell early in a short article): keep every character instead.
        s.resize(chars + 1 < kMinArticle ? cut : end);
        s += '.';
    }

    const Lexicon& lex_;
    Rng rng_;
    std::string udm_;
    std::string* out_ = nullptr;
    size_t start_ = 0;
    size_t chars_ = 0;
};

[[noreturn]] void usage() {
    std::cerr << "usage: gen_dictionary N [--seed S] [--lexicon TSV]\n"
                 "Writes N synthetic dictionary entries (udm<TAB>rus<TAB>article) to stdout.\n";
    std::exit(2);
}

bool parseNumber(const char* s, uint64_t& out) {
    if (*s < '0' || *s > '9') return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtoull(s, &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t count = 0;
    uint64_t seed = 1;
    std::string lexiconPath;
    bool haveCount = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--seed" && i + 1 < argc) {
            if (!parseNumber(argv[++i], seed)) usage();
        } else if (a == "--lexicon" && i + 1 < argc) {
            lexiconPath = argv[++i];
        } else if (!haveCount && parseNumber(argv[i], count)) {
            haveCount = true;
        } else {
            usage();
        }
    }
    if (!haveCount) usage();

    Lexicon lexicon;
    if (lexiconPath.empty()) {
        Rng modelRng(seed ^ 0x5DEECE66Dull);
        builtInLexicon(modelRng, lexicon);
    } else {
        loadLexicon(lexiconPath, lexicon);
    }
    Generator gen(lexicon, seed);

    static char buffer[1 << 20];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    std::string line;
    for (uint64_t i = 0; i < count; ++i) {
        gen.entry(i, line);
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) {
            std::cerr << "gen_dictionary: write failed\n";
            return 1;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
