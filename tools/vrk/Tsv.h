#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/Schema.h"

namespace vrk {

// A line of the dictionary TSV that cannot be read; the message starts with "line N: ".
class TsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One dictionary entry: headword, translation, article. An empty field is Null.
struct TsvEntry {
    std::optional<std::u16string> udm;
    std::optional<std::u16string> rus;
    std::optional<std::u16string> article;
};

// Reads `udm<TAB>rus<TAB>article` lines (UTF-8). In a field `\n` is a line break (stored as
// CR LF, as the dictionary keeps it), `\t` a tab and `\\` a backslash; any other backslash is
// an error. A CR at the end of a line is dropped, so CRLF files read like LF files; a UTF-8
// byte order mark before the first line is skipped.
class TsvReader {
public:
    static constexpr size_t kMaxTextLength = dictionary::kTextLength;  // of udm and rus

    explicit TsvReader(std::istream& in) : in_(in) {}

    // False at the end of the input; throws TsvError for a bad line.
    bool next(TsvEntry& entry);
    size_t lineNumber() const { return line_; }

private:
    std::istream& in_;
    std::string text_;
    size_t line_ = 0;
};

// Parses one line (without its line break) into the three fields; `line` is for messages.
TsvEntry parseTsvLine(std::string_view text, size_t line);

}  // namespace vrk
