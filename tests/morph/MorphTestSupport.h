#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "morph/Analyzer.h"

namespace morphtest {

// The grammar compiled by the build from third_party/uniparser-udm.
const morph::Analyzer& udmurt();
std::filesystem::path compiledFile();
std::filesystem::path sourceDir();

// A grammar written in the test: file name → text. Compiled into memory; the bytes live as long
// as the object.
struct Fixture {
    explicit Fixture(const std::map<std::string, std::string>& files);
    std::vector<std::string> warnings;  // the reader's and the compiler's
    std::shared_ptr<std::string> bytes;
    morph::Analyzer analyzer;
};

// Compiles the grammar files in dir.
std::string compileDir(const std::filesystem::path& dir,
                       std::vector<std::string>* warnings = nullptr);

// "lemma POS tag,tag" of every reading, for comparing a word's readings at a glance.
std::vector<std::string> readings(const morph::Analyzer& a, const std::string& word,
                                  morph::Spelling spelling = morph::Spelling::Strict);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace morphtest
