// Morphology benchmark: loading the compiled grammar, analysing the words of a real text one by
// one in both spellings, and the memory the loaded grammar keeps resident.
//
//   bench_morph GRAMMAR TEXT [--runs N]
//
// Loading is timed N times (default 20): mapping the file and making the analyser ready, and
// that with one word analysed (the first pages of the file it touches). Each
// word token of TEXT (see MorphCorpus.h) is then analysed on its own and timed, in text order,
// once strictly and once accepting missing diacritics; the most steps of its budget a word took
// is printed with it. Resident memory is VmRSS of this process
// before the grammar is opened and after every word has been analysed in both modes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "MorphCorpus.h"
#include "morph/Analyzer.h"

namespace {

using Clock = std::chrono::steady_clock;

long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * (v.size() - 1) + 0.5);
    return v[i];
}

struct WordTimes {
    std::vector<double> us;
    size_t readings = 0;
    size_t found = 0;
    uint64_t mostSteps = 0;  // of the word's budget
    std::string mostStepsWord;
};

WordTimes timeWords(const morph::Analyzer& a, const std::vector<std::string>& words,
                    morph::Spelling spelling) {
    WordTimes t;
    t.us.reserve(words.size());
    for (const std::string& w : words) {
        auto start = Clock::now();
        morph::Analysis an = a.analyze(w, spelling);
        auto end = Clock::now();
        t.us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        t.readings += an.readings.size();
        t.found += an.found();
        if (an.steps > t.mostSteps) t.mostSteps = an.steps, t.mostStepsWord = w;
    }
    return t;
}

void print(const char* mode, const WordTimes& t) {
    double sum = 0;
    for (double v : t.us)
        sum += v;
    std::printf(
        "%-14s %7zu words  median %6.2f us  mean %6.2f us  p90 %6.2f us  p99 %7.2f us  "
        "max %8.1f us  analysed %5.1f %%  most steps %llu (%s)\n",
        mode, t.us.size(), percentile(t.us, 0.5), sum / t.us.size(), percentile(t.us, 0.9),
        percentile(t.us, 0.99), percentile(t.us, 1.0), 100.0 * t.found / t.us.size(),
        static_cast<unsigned long long>(t.mostSteps), t.mostStepsWord.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    int runs = 20;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            args.push_back(a);
    }
    if (args.size() != 2) {
        std::cerr << "usage: bench_morph GRAMMAR TEXT [--runs N]\n";
        return 2;
    }
    try {
        std::vector<std::string> words = morphbench::wordTokens(morphbench::readText(args[1]));
        long before = residentKb();
        std::vector<double> loads, firstWords;
        for (int r = 0; r < runs; ++r) {
            auto start = Clock::now();
            morph::Analyzer a = morph::Analyzer::open(args[0]);
            auto end = Clock::now();
            a.analyze(words.empty() ? std::string("гурт") : words[r % words.size()]);
            auto first = Clock::now();
            loads.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            firstWords.push_back(std::chrono::duration<double, std::milli>(first - start).count());
        }
        long afterLoads = residentKb();
        morph::Analyzer analyzer = morph::Analyzer::open(args[0]);
        std::printf(
            "load (%d runs)  median %.2f ms  min %.2f ms  max %.2f ms; with the first word "
            "read: median %.2f ms\n",
            runs, percentile(loads, 0.5), percentile(loads, 0), percentile(loads, 1),
            percentile(firstWords, 0.5));
        WordTimes strict = timeWords(analyzer, words, morph::Spelling::Strict);
        WordTimes loose = timeWords(analyzer, words, morph::Spelling::NoDiacritics);
        print("strict", strict);
        print("no diacritics", loose);
        long after = residentKb();
        std::printf(
            "resident memory: %ld KB before opening, %ld KB after %d loads, %ld KB after "
            "every word in both modes: the grammar keeps %.1f MB\n",
            before, afterLoads, runs, after, (after - before) / 1024.0);
    } catch (const std::exception& e) {
        std::cerr << "bench_morph: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
