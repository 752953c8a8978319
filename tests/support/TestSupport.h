#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// ../shared (real Access files, the lexicon); nullopt when absent on this machine.
std::optional<fs::path> sharedDir();
// Skips the calling test with a reason when ../shared/<sub> is not there.
#define REQUIRE_SHARED(sub)                                                                  \
    do {                                                                                     \
        if (!testsupport::sharedDir() ||                                                     \
            !std::filesystem::exists(*testsupport::sharedDir() / (sub)))                     \
            GTEST_SKIP() << "needs ../shared/" << (sub) << ", which is not on this machine"; \
    } while (0)

fs::path sourceDir();
fs::path vrkPath();
fs::path nodeDir();  // tests/node, with node_modules/mdb-reader once installed

// Takes away the powers to override file permissions (read, search and write) while alive,
// so that permissions hold also for a test that runs as root. Does nothing where they cannot
// be changed; permissions then hold only for other users.
class WithoutFileOverride {
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;
    // Permissions hold for this process now.
    bool effective() const;

private:
    uint32_t saved_[2] = {0, 0};  // the effective capability sets taken away from
    bool changed_ = false;
};

// A fresh folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs argv[0] with the arguments (no shell), capturing stdout and stderr.
RunResult run(const std::vector<std::string>& argv, const std::string& stdinText = {});
// True when an executable of that name is on PATH.
bool haveProgram(const std::string& name);

std::string readFile(const fs::path& p);
void writeFile(const fs::path& p, const std::string& bytes);

}  // namespace testsupport
