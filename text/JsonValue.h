#pragma once

// JSON read into a tree: the grammar's bad_analyses.txt, and in the tests the exports of the
// independent readers and of vrk.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace text {

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    std::string text;               // a string's value (UTF-8), or a number as written
    std::vector<JsonValue> items;   // an array's elements, or an object's values
    std::vector<std::string> keys;  // an object's keys, in the document's order

    // The value of `key`; null when the object has none.
    const JsonValue* find(std::string_view key) const;
    // The same; throws JsonError when there is none.
    const JsonValue& operator[](std::string_view key) const;
    double number() const;
};

class JsonError : public std::runtime_error {
public:
    JsonError(const std::string& why, size_t line)
        : std::runtime_error(why), why_(why), line_(line) {}
    const std::string& why() const { return why_; }
    size_t line() const { return line_; }  // from 1; 0 for a missing key

private:
    std::string why_;
    size_t line_;
};

// One document (UTF-8, a byte order mark allowed). A \u escape of a surrogate that pairs with
// nothing reads as U+FFFD. Throws JsonError at the first fault, with its line.
JsonValue parseJson(std::string_view document);

}  // namespace text
