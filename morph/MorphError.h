#pragma once

#include <stdexcept>

namespace morph {

// Every failure of the morphology: a grammar source that does not parse, a compiled file that is
// missing, truncated, foreign or damaged. The message is meant for the user as it stands.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace morph
