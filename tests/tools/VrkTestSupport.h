#pragma once

// What the tests of vrk share: the build's vrk and compiled grammar, the dictionary's table
// name as vrk and the other readers print it, and a dictionary made by vrk create.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/Schema.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

namespace vrktest {

// The build's vrk, as the first word of a command.
inline std::string vrk() {
    return testsupport::vrkPath().string();
}

// Runs the build's vrk with the arguments.
inline testsupport::RunResult vrk(std::vector<std::string> args) {
    args.insert(args.begin(), vrk());
    return testsupport::run(args);
}

inline const std::string kTableName = text::toUtf8(dictionary::kTable);

// dir/d.vrk made by vrk create from the TSV lines given; its path.
inline std::string createDictionary(const testsupport::TempDir& dir, const std::string& tsv) {
    testsupport::writeFile(dir / "in.tsv", tsv);
    const std::string path = (dir / "d.vrk").string();
    const testsupport::RunResult r = vrk({"create", path, "--from", (dir / "in.tsv").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

// The grammar the build compiled.
inline const std::string kGrammar = TOLVARIN_MORPH_FILE;

}  // namespace vrktest
