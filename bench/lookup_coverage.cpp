// How many word tokens of real Udmurt text each way of looking them up finds an entry for:
// (a) the exact headword, (b) `vrk lookup`, (c) sdcv on the published StarDict edition. Each text
// as written and without diacritics (и о ж з ч е for ӥ ӧ ӝ ӟ ӵ ё).
//
//   lookup_coverage VRK DICTIONARY GRAMMAR STARDICT_DIR TEXT... [--half first|second] [--misses N]
//
// VRK is the vrk program (driven in batch mode), DICTIONARY the udm.vrk, GRAMMAR the udm.morph,
// STARDICT_DIR the folder of the published edition (its *-udm-rus book is asked). sdcv is run with
// -e (exact: no fuzzy search, which answers something for any word), on the token as written and,
// when that finds nothing, on it in lower case as a reader types it: sdcv itself matches case only
// in Latin letters. Tokens: bench/MorphCorpus.h; each distinct token is asked once. It also
// prints the share of tokens vrk lookup reads but finds no entry for and answers with the reading
// ("read, no entry": personal names and the Russian infinitives of mixed text, which the dictionary
// leaves out), and what it finds of the others.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "MorphCorpus.h"
#include "morph/Analyzer.h"

namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> readLines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

void writeLines(const fs::path& p, const std::vector<std::string>& lines) {
    std::ofstream out(p);
    for (const std::string& l : lines)
        out << l << '\n';
}

void run(const std::string& command) {
    if (std::system(command.c_str()) == -1) throw std::runtime_error("cannot run " + command);
}

struct Setup {
    std::string vrk, dictionary, grammar, stardict, book;
    fs::path work;
};

// For each word: found by vrk lookup, found as a headword, read with no entry.
// vrk reads the words as running text and answers each distinct word (in any case) once.
void lookup(const Setup& s, const std::vector<std::string>& words, std::vector<bool>& found,
            std::vector<bool>& headword, std::vector<bool>& read) {
    writeLines(s.work / "words", words);
    run(quote(s.vrk) + " lookup " + quote(s.dictionary) + " --grammar " + quote(s.grammar) +
        " --format json <" + quote((s.work / "words").string()) + " >" +
        quote((s.work / "lookup").string()));
    struct Answer {
        bool found, headword, read;
    };
    std::map<std::string, Answer> answers;
    for (const std::string& l : readLines(s.work / "lookup")) {
        // {"word":"...","found":...: the word has no quote or backslash of its own.
        const std::string start = "{\"word\":\"";
        size_t end = l.find("\",\"found\":");
        if (!l.starts_with(start) || end == std::string::npos)
            throw std::runtime_error("vrk lookup answered " + l);
        answers[morph::normalizedSpelling(l.substr(start.size(), end - start.size()))] = {
            l.find("\"found\":true") != std::string::npos,
            l.find("\"kind\":\"headword\"") != std::string::npos,
            l.find("\"read\":true") != std::string::npos};
    }
    found.resize(words.size());
    headword.resize(words.size());
    read.resize(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        // A token of Latin ö ï alone ("Ïï", in a list of letters) is no word to vrk.
        auto it = answers.find(morph::normalizedSpelling(words[i]));
        if (it == answers.end()) continue;
        found[i] = it->second.found;
        headword[i] = it->second.headword;
        read[i] = it->second.read;
    }
}

// For each word: sdcv finds an article in the Udmurt-Russian book.
std::vector<bool> sdcv(const Setup& s, const std::vector<std::string>& words) {
    writeLines(s.work / "words", words);
    run("cd " + quote(s.work.string()) + " && HOME=" + quote(s.work.string()) +
        " xargs -d '\\n' sdcv -n -e -j -x --data-dir " + quote(s.stardict) + " -u " +
        quote(s.book) + " <words >sdcv");
    std::vector<std::string> out = readLines(s.work / "sdcv");
    if (out.size() != words.size())
        throw std::runtime_error("sdcv answered " + std::to_string(out.size()) + " of " +
                                 std::to_string(words.size()) + " words");
    std::vector<bool> found(words.size());
    for (size_t i = 0; i < out.size(); ++i)
        found[i] = out[i] != "[]";
    return found;
}

struct Counts {
    size_t tokens = 0, headword = 0, lookup = 0, sdcvAsWritten = 0, sdcv = 0;
    // Tokens vrk lookup reads but has no entry for (personal names, Russian infinitives of mixed
    // text: the dictionary leaves them out by design), and how many of the others it finds.
    size_t names = 0, lookupOfOthers = 0;
    std::map<std::string, size_t> misses;
};

Counts measure(const Setup& s, const std::vector<std::string>& tokens) {
    std::map<std::string, size_t> types;
    for (const std::string& t : tokens)
        ++types[t];
    std::vector<std::string> words;
    for (const auto& [w, n] : types)
        words.push_back(w);
    std::vector<bool> found, headword, read;
    lookup(s, words, found, headword, read);
    std::vector<bool> asWritten = sdcv(s, words);
    std::vector<std::string> lower;
    std::vector<size_t> lowerOf;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string l = morph::normalizedSpelling(words[i]);
        if (!asWritten[i] && l != words[i]) {
            lower.push_back(l);
            lowerOf.push_back(i);
        }
    }
    std::vector<bool> typed = asWritten;
    if (!lower.empty()) {
        std::vector<bool> f = sdcv(s, lower);
        for (size_t k = 0; k < lower.size(); ++k)
            typed[lowerOf[k]] = f[k];
    }
    Counts c;
    for (size_t i = 0; i < words.size(); ++i) {
        size_t n = types[words[i]];
        c.tokens += n;
        c.headword += headword[i] * n;
        c.lookup += found[i] * n;
        c.sdcvAsWritten += asWritten[i] * n;
        c.sdcv += typed[i] * n;
        if (!found[i]) c.misses[words[i]] += n;
        if (read[i])
            c.names += n;
        else
            c.lookupOfOthers += found[i] * n;
    }
    return c;
}

void report(const std::string& label, const Counts& c) {
    std::printf("%-40s %8zu  %7.2f %%  %7.2f %%  %7.2f %%  %7.2f %%  %7.2f %%  %7.2f %%\n",
                label.c_str(), c.tokens, morphbench::percent(c.headword, c.tokens),
                morphbench::percent(c.lookup, c.tokens),
                morphbench::percent(c.sdcvAsWritten, c.tokens),
                morphbench::percent(c.sdcv, c.tokens), morphbench::percent(c.names, c.tokens),
                morphbench::percent(c.lookupOfOthers, c.tokens - c.names));
}

}  // namespace

int main(int argc, char** argv) {
    const morphbench::CommandLine line =
        morphbench::readCommandLine(argc, argv, {"--half", "--misses"});
    const std::vector<std::string>& args = line.positional;
    const std::string half = line.text("--half");
    const size_t misses = line.count("--misses", 0);
    if (args.size() < 5 || (!half.empty() && half != "first" && half != "second")) {
        std::cerr << "usage: lookup_coverage VRK DICTIONARY GRAMMAR STARDICT_DIR TEXT... "
                     "[--half first|second] [--misses N]\n";
        return 2;
    }
    char dir[] = "/tmp/lookup_coverage.XXXXXX";
    if (!::mkdtemp(dir)) {
        std::cerr << "lookup_coverage: cannot make a temporary folder\n";
        return 1;
    }
    Setup s{fs::absolute(args[0]).string(),
            fs::absolute(args[1]).string(),
            fs::absolute(args[2]).string(),
            fs::absolute(args[3]).string(),
            {},
            dir};
    int status = 0;
    try {
        for (const auto& f : fs::directory_iterator(s.stardict))
            if (f.path().string().ends_with("-udm-rus.ifo"))
                for (const std::string& l : readLines(f.path()))
                    if (l.starts_with("bookname=")) s.book = l.substr(9);
        if (s.book.empty()) throw std::runtime_error("no *-udm-rus.ifo in " + s.stardict);
        std::printf("%-40s %8s  %9s  %9s  %9s  %9s  %9s  %9s\n", "text", "tokens", "(a)", "(b)",
                    "(c)as-is", "(c)", "(d)read", "(b)others");
        for (size_t t = 4; t < args.size(); ++t) {
            std::vector<std::string> tokens =
                morphbench::wordTokens(morphbench::halfOf(morphbench::readText(args[t]), half));
            std::string name = fs::path(args[t]).filename().string();
            if (!half.empty()) name += " (" + half + " half)";
            Counts written = measure(s, tokens);
            report(name, written);
            std::vector<std::string> stripped;
            for (const std::string& w : tokens)
                stripped.push_back(morph::withoutDiacritics(w));
            report(name + " without diacritics", measure(s, stripped));
            if (misses) {
                std::vector<std::pair<size_t, std::string>> top;
                for (const auto& [w, n] : written.misses)
                    top.emplace_back(n, w);
                std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) {
                    return a.first != b.first ? a.first > b.first : a.second < b.second;
                });
                std::printf("\nmost frequent tokens vrk lookup finds nothing for:\n");
                for (size_t i = 0; i < top.size() && i < misses; ++i)
                    std::printf("%6zu  %s\n", top[i].first, top[i].second.c_str());
                std::printf("\n");
            }
        }
        std::printf(
            "\n(a) the token is a headword (in any case); (b) vrk lookup shows an entry; (c) sdcv\n"
            "-e shows an article of the Udmurt-Russian book, as-is: for the token as written,\n"
            "else for it in lower case; (d) read, no entry: vrk lookup reads the token only as a\n"
            "personal name, patronymic or surname, or a Russian infinitive (the dictionary leaves\n"
            "them out), and shows the reading; (b)others: (b) of the tokens other than (d).\n");
    } catch (const std::exception& e) {
        std::cerr << "lookup_coverage: " << e.what() << "\n";
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
