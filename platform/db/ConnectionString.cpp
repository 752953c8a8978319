#include "platform/db/ConnectionString.h"

#include "jet/Error.h"
#include "text/Blank.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace db {

namespace {

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && text::isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && text::isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void malformed(std::u16string_view near) {
    throw jet::Error("The connection string is malformed near '" + text::toUtf8(near) + "'.");
}

}  // namespace

ConnectionString ConnectionString::parse(std::u16string_view text) {
    std::vector<Item> items;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eq = text.find(u'=', pos);
        size_t semi = text.find(u';', pos);
        if (semi != std::u16string_view::npos && (eq == std::u16string_view::npos || semi < eq)) {
            if (!trim(text.substr(pos, semi - pos)).empty()) malformed(text.substr(pos));
            pos = semi + 1;  // an empty segment
            continue;
        }
        if (eq == std::u16string_view::npos) {
            if (!trim(text.substr(pos)).empty()) malformed(text.substr(pos));
            break;
        }
        std::u16string key(trim(text.substr(pos, eq - pos)));
        if (key.empty()) malformed(text.substr(pos));
        pos = eq + 1;
        while (pos < text.size() && text::isBlank(text[pos]))
            ++pos;
        std::u16string value;
        if (pos < text.size() && (text[pos] == u'"' || text[pos] == u'\'')) {
            const char16_t quote = text[pos];
            const size_t start = pos++;
            for (;;) {
                if (pos >= text.size()) malformed(text.substr(start));
                if (text[pos] == quote) {
                    if (pos + 1 < text.size() && text[pos + 1] == quote) {
                        value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                value += text[pos++];
            }
            while (pos < text.size() && text::isBlank(text[pos]))
                ++pos;
            if (pos < text.size() && text[pos] != u';') malformed(text.substr(start));
        } else {
            size_t end = text.find(u';', pos);
            if (end == std::u16string_view::npos) end = text.size();
            value = trim(text.substr(pos, end - pos));
            pos = end;
        }
        if (pos < text.size()) ++pos;  // the semicolon
        items.emplace_back(std::move(key), std::move(value));
    }
    return ConnectionString(std::move(items));
}

std::u16string ConnectionString::format() const {
    std::u16string out;
    for (const auto& [key, value] : items_) {
        out += key;
        out += u'=';
        const bool quote = value.empty() || value.find_first_of(u";\"'") != std::u16string::npos ||
                           text::isBlank(value.front()) || text::isBlank(value.back());
        if (quote) {
            out += u'"';
            for (char16_t c : value) {
                if (c == u'"') out += u'"';
                out += c;
            }
            out += u'"';
        } else {
            out += value;
        }
        out += u';';
    }
    return out;
}

std::optional<std::u16string> ConnectionString::value(std::u16string_view key) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (text::equalsIgnoreCase(it->first, key)) return it->second;
    return std::nullopt;
}

}  // namespace db
