// The Hunspell dictionary (udm_RU.aff/.dic of vrk publish --format hunspell) against the
// analyser, on real text, through Debian's libhunspell and its hunspell command:
//
//   hunspell_bench HUNSPELL_DIR GRAMMAR DICTIONARY_TSV TEXT... [--corruptions N] [--repeat N]
//
// - accepted: of the word tokens the analyser reads (strictly), the share Hunspell accepts;
// - rejected: of N one-letter corruptions of the texts' words (a letter replaced, dropped or
//   added, from a fixed seed) that the analyser reads as no word, the share Hunspell rejects;
// - stems: of the accepted tokens, the share with a stem (Hunspell::stem, as hunspell -s gives
//   it) that is a headword of the dictionary (the first column of its TSV, in any case); and of
//   those other than personal names (the dictionary leaves them out, on purpose);
// - suggestions: of the tokens with ӝ ӟ ӥ ӧ ӵ, typed with ж з и о ч instead, the share whose
//   first suggestion is the token (in any case); typed that way and accepted as they are (they
//   are another word) are counted apart;
// - load: Hunspell's constructor, and `hunspell -l` of no text as a whole process;
// - speed: `hunspell -l` on the texts repeated --repeat times, words a second of wall time;
// - size: the two files.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>
#include <hunspell/hunspell.hxx>

#include "MorphCorpus.h"
#include "morph/Analyzer.h"
#include "text/Udmurt.h"
#include "text/Utf8.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Wall seconds of a shell command.
double timed(const std::string& command) {
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    return seconds(start);
}

std::set<std::string> headwords(const fs::path& tsv) {
    std::ifstream in(tsv);
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.insert(morph::normalizedSpelling(line.substr(0, line.find('\t'))));
    return out;
}

const std::u32string kLetters = U"абвгдеёжӝзӟиӥйклмноӧпрстуфхцчӵшщъыьэюя";

// A word with one letter replaced, dropped or added.
std::string corrupt(const std::string& word, std::mt19937& random) {
    std::u32string w = text::decode(word);
    std::uniform_int_distribution<size_t> kind(0, 2), letter(0, kLetters.size() - 1);
    size_t at = std::uniform_int_distribution<size_t>(0, w.size() - 1)(random);
    switch (kind(random)) {
        case 0:
            w[at] = kLetters[letter(random)];
            break;
        case 1:
            if (w.size() > 2) w.erase(at, 1);
            break;
        default:
            w.insert(w.begin() + long(at), kLetters[letter(random)]);
    }
    return text::encode(w);
}

// Every reading a personal, family or patronymic name: the dictionary leaves them out.
bool onlyPersonalName(const morph::Analysis& a) {
    if (a.readings.empty()) return false;
    for (const morph::Reading& r : a.readings)
        if (std::none_of(r.tags.begin(), r.tags.end(), [](const std::string& t) {
                return t == "persn" || t == "famn" || t == "patrn";
            }))
            return false;
    return true;
}

bool hasUdmurtLetter(const std::string& word) {
    for (char32_t c : text::decode(word))
        if (std::u32string_view(U"ӝӟӥӧӵӜӞӤӦӴ").find(c) != std::u32string_view::npos) return true;
    return false;
}

// Only the five letters: ё stays, as Russian keyboards have it.
std::string withoutFive(const std::string& word) {
    std::u32string w = text::decode(word);
    for (char32_t& c : w)
        if (c != U'ё' && c != U'Ё') c = text::foldDiacritics(c);
    return text::encode(w);
}

// Whether the right spelling is Hunspell's first suggestion for a word typed without the five
// letters, leaving out the typed word itself where that is a word too (ӟуч typed as зуч, which
// Hunspell takes as it is and puts first among its suggestions).
bool firstOther(Hunspell& hunspell, const std::string& typed, const std::string& right) {
    const std::string t = morph::normalizedSpelling(typed);
    for (const std::string& s : hunspell.suggest(typed)) {
        const std::string n = morph::normalizedSpelling(s);
        if (n != t) return n == morph::normalizedSpelling(right);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const morphbench::CommandLine line =
        morphbench::readCommandLine(argc, argv, {"--corruptions", "--repeat"});
    const std::vector<std::string>& args = line.positional;
    if (args.size() < 4) {
        std::cerr << "usage: hunspell_bench HUNSPELL_DIR GRAMMAR DICTIONARY_TSV TEXT... "
                     "[--corruptions N] [--repeat N]\n";
        return 2;
    }
    const size_t corruptions = line.count("--corruptions", 1000);
    const size_t repeat = line.count("--repeat", 5);
    const fs::path dir = args[0];
    const std::string aff = (dir / "udm_RU.aff").string(), dic = (dir / "udm_RU.dic").string();
    try {
        morph::Analyzer analyzer = morph::Analyzer::open(args[1]);
        const std::set<std::string> heads = headwords(args[2]);
        auto start = Clock::now();
        Hunspell hunspell(aff.c_str(), dic.c_str());
        const double load = seconds(start);

        std::vector<std::string> all;
        std::string allText;
        std::printf("%-28s %8s %10s %10s %10s %10s %10s\n", "text", "tokens", "read", "accepted",
                    "stems", "(no names)", "suggested");
        size_t totalRead = 0, totalAccepted = 0, totalStems = 0, totalFolded = 0,
               totalSuggested = 0, totalOtherWord = 0, totalNames = 0, totalBeside = 0;
        std::map<std::string, bool> suggestedCache;
        for (size_t t = 3; t < args.size(); ++t) {
            const std::string text = morphbench::readText(args[t]);
            allText += text + "\n";
            std::vector<std::string> tokens = morphbench::wordTokens(text);
            all.insert(all.end(), tokens.begin(), tokens.end());
            size_t read = 0, accepted = 0, stems = 0, folded = 0, suggested = 0, otherWord = 0,
                   names = 0, besideWord = 0;
            for (const std::string& w : tokens) {
                morph::Analysis analysis = analyzer.analyze(w);
                if (!analysis.found()) continue;
                ++read;
                if (!hunspell.spell(w)) continue;
                ++accepted;
                names += onlyPersonalName(analysis);
                for (const std::string& s : hunspell.stem(w))
                    if (heads.count(morph::normalizedSpelling(s))) {
                        ++stems;
                        break;
                    }
                if (!hasUdmurtLetter(w)) continue;
                ++folded;
                const std::string typed = withoutFive(w);
                const bool isWord = hunspell.spell(typed);
                otherWord += isWord;
                auto known = suggestedCache.find(typed);
                if (known == suggestedCache.end())
                    known = suggestedCache.emplace(typed, firstOther(hunspell, typed, w)).first;
                if (isWord)
                    besideWord += known->second;
                else
                    suggested += known->second;
            }
            std::printf(
                "%-28s %8zu %10zu %9.2f%% %9.2f%% %9.2f%% %9.2f%%  (%zu typed without "
                "the five letters, %zu of them another word)\n",
                fs::path(args[t]).filename().c_str(), tokens.size(), read,
                morphbench::percent(accepted, read), morphbench::percent(stems, accepted),
                morphbench::percent(stems, accepted - names),
                morphbench::percent(suggested, folded), folded, otherWord);
            totalNames += names;
            totalRead += read;
            totalAccepted += accepted;
            totalStems += stems;
            totalFolded += folded;
            totalSuggested += suggested;
            totalOtherWord += otherWord;
            totalBeside += besideWord;
        }
        std::printf(
            "%-28s %8zu %10zu %9.2f%% %9.2f%% %9.2f%% %9.2f%%  (%zu typed without, %zu of "
            "them another word: %.2f %% of the rest suggested first)\n",
            "all", all.size(), totalRead, morphbench::percent(totalAccepted, totalRead),
            morphbench::percent(totalStems, totalAccepted),
            morphbench::percent(totalStems, totalAccepted - totalNames),
            morphbench::percent(totalSuggested, totalFolded), totalFolded, totalOtherWord,
            morphbench::percent(totalSuggested, totalFolded - totalOtherWord));
        std::printf(
            "typed without the five letters and another word as typed: %zu; the right spelling "
            "the first suggestion beside that word: %.2f %%; so of all %zu, the right spelling "
            "comes first (beside the word as typed, where that is a word) for %.2f %%\n",
            totalOtherWord, morphbench::percent(totalBeside, totalOtherWord), totalFolded,
            morphbench::percent(totalSuggested + totalBeside, totalFolded));

        // Corruptions the analyser rejects.
        std::mt19937 random(20240501);
        std::vector<std::string> words;
        for (const std::string& w : all)
            if (text::decode(w).size() >= 3) words.push_back(w);
        size_t tried = 0, kept = 0, rejected = 0;
        std::vector<std::string> accepted;
        while (kept < corruptions && !words.empty() && tried < corruptions * 100) {
            ++tried;
            const std::string& w = words[random() % words.size()];
            std::string c = corrupt(w, random);
            if (c == w || analyzer.analyze(c).found()) continue;
            ++kept;
            if (!hunspell.spell(c))
                ++rejected;
            else if (accepted.size() < 20)
                accepted.push_back(c);
        }
        std::printf(
            "\ncorruptions the analyser rejects: %zu (of %zu made); Hunspell rejects "
            "%zu: %.2f %%\n",
            kept, tried, rejected, morphbench::percent(rejected, kept));
        std::printf("  some it accepts:");
        for (const std::string& a : accepted)
            std::printf(" %s", a.c_str());
        std::printf("\n");

        // The command: load, and checking a long text.
        char tmp[] = "/tmp/hunspell_bench.XXXXXX";
        if (!::mkdtemp(tmp)) throw std::runtime_error("cannot make a temporary folder");
        const fs::path work = tmp;
        {
            std::ofstream out(work / "text");
            for (size_t i = 0; i < repeat; ++i)
                out << allText;
        }
        const std::string d = quote((dir / "udm_RU").string());
        const double empty = timed("hunspell -d " + d + " -l </dev/null >/dev/null");
        const double check = timed("hunspell -d " + d + " -l <" + quote((work / "text").string()) +
                                   " >" + quote((work / "misspelt").string()));
        const size_t words_ = all.size() * repeat;
        fs::remove_all(work);
        std::printf("\nload: Hunspell() %.3f s; hunspell -l of no text %.3f s (whole process)\n",
                    load, empty);
        std::printf(
            "hunspell -l on %zu words: %.2f s, %.0f words/s (%.0f words/s after its "
            "load)\n",
            words_, check, double(words_) / check, double(words_) / (check - empty));
        std::printf("size: %.1f MB (.aff %.1f MB, .dic %.1f MB)\n",
                    double(fs::file_size(aff) + fs::file_size(dic)) / 1e6,
                    double(fs::file_size(aff)) / 1e6, double(fs::file_size(dic)) / 1e6);
    } catch (const std::exception& e) {
        std::cerr << "hunspell_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
