#pragma once
// A small JSON reader for tests: the expected exports of the sample files and the JSON lines the
// independent readers print.

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    std::string text;               // a string's value, or a number as written
    std::vector<Json> items;        // an array's elements, or an object's values
    std::vector<std::string> keys;  // an object's keys, in file order

    const Json& operator[](const std::string& key) const {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return items[i];
        throw std::runtime_error("no key " + key);
    }
    double number() const { return std::stod(text); }
};

// One document; throws std::runtime_error on malformed input.
Json parseJson(const std::string& s);
// One document per non-empty line.
std::vector<Json> parseLines(const std::string& s);

}  // namespace testsupport
