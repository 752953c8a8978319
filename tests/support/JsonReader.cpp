#include "tests/support/JsonReader.h"

#include <sstream>

namespace testsupport {

Json parseJson(const std::string& s) {
    return text::parseJson(s);
}

std::vector<Json> parseLines(const std::string& s) {
    std::vector<Json> rows;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) rows.push_back(parseJson(line));
    return rows;
}

}  // namespace testsupport
