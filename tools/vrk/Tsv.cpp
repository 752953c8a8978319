#include "tools/vrk/Tsv.h"

#include <cerrno>
#include <cstring>

#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace vrk {

namespace {

[[noreturn]] void fail(size_t line, const std::string& message) {
    throw TsvError("line " + std::to_string(line) + ": " + message);
}

std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// An escape as a message shows it: as written when the character after the backslash is a
// printable UTF-8 character, else by its first byte in hexadecimal.
std::string shownEscape(std::string_view raw, size_t at) {
    size_t end = at + 1;
    while (end < raw.size() && (uint8_t(raw[end]) & 0xC0) == 0x80 && end - at < 4)
        ++end;
    std::string one(raw.substr(at, end - at));
    const uint8_t first = uint8_t(raw[at]);
    if (first >= 0x20 && first != 0x7F && text::toUtf16(one)) return "'\\" + one + "'";
    static const char hex[] = "0123456789ABCDEF";
    return std::string("(a backslash, then the byte 0x") + hex[first >> 4] + hex[first & 15] + ")";
}

std::optional<std::u16string> parseText(std::string_view raw, const std::string& name,
                                        size_t maxLength, size_t line) {
    if (raw.empty()) return std::nullopt;
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            text.push_back(raw[i]);
            continue;
        }
        if (i + 1 == raw.size()) fail(line, "the " + name + " field ends with a lone backslash");
        switch (raw[++i]) {
            case 'n':
                text += "\r\n";
                break;
            case 'r':
                text.push_back('\r');
                break;
            case 't':
                text.push_back('\t');
                break;
            case '\\':
                text.push_back('\\');
                break;
            default:
                fail(line, "unknown escape " + shownEscape(raw, i) + " in the " + name +
                               " field (only \\n, \\r, \\t and \\\\ are allowed)");
        }
    }
    std::optional<std::u16string> value = text::toUtf16(text);
    if (!value) fail(line, "the " + name + " field is not valid UTF-8");
    if (maxLength && value->size() > maxLength)
        fail(line, "the " + name + " field is " + std::to_string(value->size()) +
                       " UTF-16 units long; at most " + std::to_string(maxLength) +
                       " are allowed (Access counts UTF-16 units: a character beyond U+FFFF, "
                       "such as an emoji, takes two)");
    return value;
}

std::optional<int32_t> parseCode(std::string_view raw, const std::string& name, size_t line) {
    if (raw.empty()) return std::nullopt;
    int64_t v = 0;
    bool ok = raw.size() <= 10 && raw.find_first_not_of("0123456789") == std::string_view::npos;
    for (char c : raw)
        v = v * 10 + (c - '0');
    if (!ok || v < 1 || v > INT32_MAX)
        fail(line, "the " + name + " field is not a number from 1 to 2147483647");
    return int32_t(v);
}

}  // namespace

bool TsvReader::header(std::string_view text) {
    const std::pair<const char16_t*, Field> columns[] = {{dictionary::kCode, Field::Code},
                                                         {dictionary::kUdm, Field::Udm},
                                                         {dictionary::kRus, Field::Rus},
                                                         {dictionary::kMemo, Field::Article}};
    std::vector<Field> fields;
    std::vector<std::string> names;
    for (std::string_view name : splitFields(text)) {
        std::optional<std::u16string> u = text::toUtf16(std::string(name));
        if (!u) return false;
        const Field* found = nullptr;
        for (const auto& [column, field] : columns)
            if (text::equalsIgnoreCase(*u, column)) found = &field;
        if (!found) return false;
        for (Field f : fields)
            if (f == *found) return false;
        fields.push_back(*found);
        names.emplace_back(name);
    }
    fields_ = std::move(fields);
    names_ = std::move(names);
    return true;
}

TsvEntry TsvReader::parse(std::string_view text) const {
    std::vector<std::string_view> raw = splitFields(text);
    if (raw.size() != fields_.size()) {
        std::string list;
        for (const std::string& n : names_)
            list += (list.empty() ? "" : ", ") + n;
        fail(line_, "expected " + std::to_string(fields_.size()) + " tab-separated fields (" +
                        list + "), found " + std::to_string(raw.size()));
    }
    bool empty = true;
    for (std::string_view f : raw)
        empty &= f.empty();
    if (empty) fail(line_, "every field is empty");
    TsvEntry e;
    for (size_t k = 0; k < raw.size(); ++k) {
        switch (fields_[k]) {
            case Field::Code:
                e.code = parseCode(raw[k], names_[k], line_);
                break;
            case Field::Udm:
                e.udm = parseText(raw[k], names_[k], kMaxTextLength, line_);
                break;
            case Field::Rus:
                e.rus = parseText(raw[k], names_[k], kMaxTextLength, line_);
                break;
            case Field::Article:
                e.article = parseText(raw[k], names_[k], 0, line_);
                break;
        }
    }
    return e;
}

bool TsvReader::next(TsvEntry& entry) {
    while (true) {
        errno = 0;
        if (!std::getline(in_, text_)) {
            if (in_.bad())
                throw TsvError(std::string("cannot read the input") +
                               (errno ? std::string(": ") + std::strerror(errno) : ""));
            return false;
        }
        ++line_;
        if (!text_.empty() && text_.back() == '\r') text_.pop_back();
        std::string_view view = text_;
        if (view.starts_with("\xEF\xBB\xBF")) {
            if (line_ > 1)
                fail(line_,
                     "starts with a byte order mark (U+FEFF), which only the first line may have");
            view.remove_prefix(3);
        }
        if (line_ == 1 && header(view)) continue;
        entry = parse(view);
        return true;
    }
}

}  // namespace vrk
