#pragma once

#include <stdexcept>
#include <string>

namespace jet {

// Every failure of the engine. The message is meant for the user as it stands:
// callers above pass it on unchanged.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes contradict the format (bad offset, length, link or type).
// Raised deep in the decoders without the file name; Database adds it.
class CorruptError : public Error {
public:
    using Error::Error;
};

}  // namespace jet
