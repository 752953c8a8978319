#pragma once

// What the tests of vrk share: the build's vrk and compiled grammar, and the dictionary's table
// name as vrk and the other readers print it.

#include <string>
#include <vector>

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

// The grammar the build compiled.
inline const std::string kGrammar = TOLVARIN_MORPH_FILE;

}  // namespace vrktest
