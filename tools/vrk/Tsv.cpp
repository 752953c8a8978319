#include "tools/vrk/Tsv.h"

#include "text/Utf8.h"

namespace vrk {

namespace {

const char* const kFieldNames[3] = {"udm", "rus", "article"};

[[noreturn]] void fail(size_t line, const std::string& message) {
    throw TsvError("line " + std::to_string(line) + ": " + message);
}

std::optional<std::u16string> parseField(std::string_view raw, size_t field, size_t line) {
    if (raw.empty()) return std::nullopt;
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text.push_back(raw[i]);
            continue;
        }
        if (i + 1 == raw.size())
            fail(line,
                 std::string("the ") + kFieldNames[field] + " field ends with a lone backslash");
        switch (raw[++i]) {
            case 'n':
                text += "\r\n";
                break;
            case 't':
                text.push_back('\t');
                break;
            case '\\':
                text.push_back('\\');
                break;
            default: {
                std::string escape = "\\";
                // Show the whole (possibly multi-byte) character after the backslash.
                size_t end = i + 1;
                while (end < raw.size() && (uint8_t(raw[end]) & 0xC0) == 0x80)
                    ++end;
                escape.append(raw.substr(i, end - i));
                fail(line, "unknown escape '" + escape + "' in the " + kFieldNames[field] +
                               " field (only \\n, \\t and \\\\ are allowed)");
            }
        }
    }
    std::optional<std::u16string> value = text::toUtf16(text);
    if (!value) fail(line, std::string("the ") + kFieldNames[field] + " field is not valid UTF-8");
    if (field < 2 && value->size() > TsvReader::kMaxTextLength)
        fail(line, std::string("the ") + kFieldNames[field] + " field has " +
                       std::to_string(value->size()) + " characters; at most " +
                       std::to_string(TsvReader::kMaxTextLength) + " are allowed");
    return value;
}

}  // namespace

TsvEntry parseTsvLine(std::string_view text, size_t line) {
    std::string_view fields[3];
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t tab = text.find('\t', start);
        const size_t end = tab == std::string_view::npos ? text.size() : tab;
        if (count < 3) fields[count] = text.substr(start, end - start);
        ++count;
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (count != 3)
        fail(line,
             "expected 3 tab-separated fields (udm, rus, article), found " + std::to_string(count));
    TsvEntry e;
    e.udm = parseField(fields[0], 0, line);
    e.rus = parseField(fields[1], 1, line);
    e.article = parseField(fields[2], 2, line);
    return e;
}

bool TsvReader::next(TsvEntry& entry) {
    if (!std::getline(in_, text_)) {
        if (in_.bad()) throw TsvError("cannot read the input");
        return false;
    }
    ++line_;
    if (!text_.empty() && text_.back() == '\r') text_.pop_back();
    std::string_view view = text_;
    if (line_ == 1 && view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    entry = parseTsvLine(view, line_);
    return true;
}

}  // namespace vrk
