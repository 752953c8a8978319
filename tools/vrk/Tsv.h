#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/Schema.h"

namespace vrk {

// A line of the dictionary TSV that cannot be read; the message starts with "line N: ".
class TsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One dictionary entry: headword, translation, article, and the AutoNumber when the TSV gives
// one. An empty field is Null.
struct TsvEntry {
    std::optional<int32_t> code;
    std::optional<std::u16string> udm;
    std::optional<std::u16string> rus;
    std::optional<std::u16string> article;
};

// Reads the dictionary TSV (UTF-8): `udm<TAB>rus<TAB>article` lines, or what `vrk export
// --format tsv` writes of the dictionary table: a first line naming the columns (Код, Udm, rus,
// memo, in any order and case, each at most once), then their values in that order. In a field
// `\n` is a line break (stored as CR LF, as the dictionary keeps it), `\r` a carriage return,
// `\t` a tab and `\\` a backslash; any other backslash is an error. A CR at the end of a line is
// dropped, so CRLF files read like LF files; a UTF-8 byte order mark before the first line is
// skipped, one at the start of a later line is an error (a file joined from several), and so is
// a line whose fields are all empty.
class TsvReader {
public:
    // Of udm and rus, in UTF-16 units as Access counts them.
    static constexpr size_t kMaxTextLength = dictionary::kTextLength;

    explicit TsvReader(std::istream& in) : in_(in) {}

    // False at the end of the input; throws TsvError for a bad line or the input's read error.
    bool next(TsvEntry& entry);
    size_t lineNumber() const { return line_; }

private:
    enum class Field { Code, Udm, Rus, Article };
    // Takes the first line as the header when it names columns of the dictionary only.
    bool header(std::string_view text);
    TsvEntry parse(std::string_view text) const;

    std::istream& in_;
    std::string text_;
    size_t line_ = 0;
    // The fields of a line, in order: udm, rus, article unless a header names others.
    std::vector<Field> fields_{Field::Udm, Field::Rus, Field::Article};
    std::vector<std::string> names_{"udm", "rus", "article"};
};

}  // namespace vrk
