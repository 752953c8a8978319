#include "MorphTestSupport.h"

#include <unistd.h>

#include <fstream>
#include <random>

#include "morph/compile/Compiler.h"
#include "morph/format/CompiledFile.h"
#include "morph/source/Grammar.h"

namespace morphtest {

namespace fs = std::filesystem;

fs::path compiledFile() {
    return TOLVARIN_MORPH_FILE;
}
fs::path sourceDir() {
    return TOLVARIN_UNIPARSER_DIR;
}

const morph::Analyzer& udmurt() {
    static const morph::Analyzer a = morph::Analyzer::open(compiledFile());
    return a;
}

TempDir::TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("morph-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string compileDir(const fs::path& dir, std::vector<std::string>* warnings) {
    morph::source::Grammar g = morph::source::readGrammar(dir);
    morph::compile::Statistics stats;
    std::string bytes = morph::compile::compileGrammar(g, stats);
    if (warnings) {
        *warnings = g.warnings;
        warnings->insert(warnings->end(), stats.warnings.begin(), stats.warnings.end());
    }
    return bytes;
}

namespace {

std::shared_ptr<std::string> compileFiles(const std::map<std::string, std::string>& files,
                                          std::vector<std::string>& warnings) {
    TempDir dir;
    for (const auto& [name, text] : files)
        std::ofstream(dir.path() / name) << text;
    return std::make_shared<std::string>(compileDir(dir.path(), &warnings));
}

}  // namespace

Fixture::Fixture(const std::map<std::string, std::string>& files)
    : bytes(compileFiles(files, warnings)),
      analyzer(
          morph::Analyzer::fromFile(morph::format::CompiledFile::fromBytes(*bytes, "fixture"))) {}

std::vector<std::string> readings(const morph::Analyzer& a, const std::string& word,
                                  morph::Spelling spelling) {
    std::vector<std::string> out;
    for (const morph::Reading& r : a.analyze(word, spelling).readings)
        out.push_back(r.lemma + " " + r.gramm() +
                      (r.derivedLemma.empty() ? "" : " +" + r.derivedLemma));
    return out;
}

}  // namespace morphtest
