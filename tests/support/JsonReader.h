#pragma once
// JSON for tests: the expected exports of the sample files and the JSON lines the independent
// readers and vrk print, read by the library's reader (text/JsonValue.h).

#include <string>
#include <vector>

#include "text/JsonValue.h"

namespace testsupport {

using Json = text::JsonValue;

// One document; throws text::JsonError (a std::runtime_error) on malformed input.
Json parseJson(const std::string& s);
// One document per non-empty line.
std::vector<Json> parseLines(const std::string& s);

}  // namespace testsupport
