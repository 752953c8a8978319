#pragma once

// Just enough JSON for bad_analyses.txt: values, arrays, objects with string keys.

#include <string>
#include <string_view>
#include <vector>

namespace morph::source {

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::vector<JsonMember> object;  // in the file's order
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Throws morph::Error with the position of the first fault.
JsonValue parseJson(std::string_view text, const std::string& fileName);

}  // namespace morph::source
