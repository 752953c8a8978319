// morph-compile SOURCE_DIR OUTPUT: compiles the uniparser grammar in SOURCE_DIR (paradigms.txt,
// the lexeme and lexical rule files, bad_analyses.txt) into the file the analyser maps.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "morph/MorphError.h"
#include "morph/compile/Compiler.h"
#include "morph/source/Grammar.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::cerr << "usage: morph-compile SOURCE_DIR OUTPUT [--verbose]\n";
    return 2;
}

// Written under a temporary name and renamed, so that a build stopped halfway leaves no
// half-written grammar behind.
void writeFile(const fs::path& out, const std::string& bytes) {
    fs::path tmp = out;
    tmp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) throw morph::Error("cannot write " + tmp.string());
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.close();
        if (!f) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw morph::Error("cannot write " + tmp.string());
        }
    }
    std::error_code ec;
    fs::rename(tmp, out, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw morph::Error("cannot rename to " + out.string() + ": " + ec.message());
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool verbose = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--verbose")
            verbose = true;
        else if (a == "--help" || a == "-h")
            return usage(), 0;
        else
            args.push_back(a);
    }
    if (args.size() != 2) return usage();
    try {
        morph::source::Grammar g = morph::source::readGrammar(args[0]);
        morph::compile::Statistics stats;
        stats.warnings = g.warnings;
        std::string bytes = morph::compile::compileGrammar(g, stats);
        fs::path out = args[1];
        if (out.has_parent_path()) fs::create_directories(out.parent_path());
        writeFile(out, bytes);
        std::cerr << "morph-compile: " << out.string() << ": " << bytes.size() << " bytes; "
                  << stats.lexemes << " lexemes, " << stats.sublexemes << " stems ("
                  << stats.stemsLeftOut << " unusable), " << stats.paradigms << " paradigms, "
                  << stats.flexes << " flexions, " << stats.predicates << " conditions in "
                  << stats.predicateSets << " sets, " << stats.regexes << " regexes, "
                  << stats.rules << " lexical rules, " << stats.templates << " rejected analyses, "
                  << stats.letters << " letters; " << stats.warnings.size() << " warnings"
                  << (verbose ? ":" : "") << "\n";
        if (verbose)
            for (const std::string& w : stats.warnings)
                std::cerr << "  " << w << "\n";
    } catch (const std::exception& e) {
        std::cerr << "morph-compile: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
