#pragma once

// The indented key-value format of the uniparser grammar files (lexemes, paradigms, lexical
// rules): one `key: value` per line, one space of indent per level, and a leading '-' on a key
// whose block of deeper lines follows. Text from '#' to the end of a line is a comment.

#include <string>
#include <string_view>
#include <vector>

namespace morph::source {

struct Item {
    std::string name;
    std::string value;
    bool block = false;  // written with '-': content holds its deeper lines
    std::vector<Item> content;
    int line = 0;  // 1-based, in its file
};

// Reads a whole file's text. A line that does not fit the format, or sits deeper than its place
// allows, is left out together with the item after it, as the upstream reader does; each such
// line is reported in warnings as "FILE:LINE: ...".
std::vector<Item> readOutline(std::string_view text, const std::string& fileName,
                              std::vector<std::string>& warnings);

}  // namespace morph::source
