#include "tools/vrk/Json.h"

#include <array>

#include "tools/vrk/FormatValue.h"

namespace vrk {

namespace {

// Appends one character that JSON does not allow raw; returns false for ordinary ones.
bool appendEscape(std::string& out, uint32_t c) {
    static const char hex[] = "0123456789abcdef";
    switch (c) {
        case '"':
            out += "\\\"";
            return true;
        case '\\':
            out += "\\\\";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\t':
            out += "\\t";
            return true;
        case '\b':
            out += "\\b";
            return true;
        case '\f':
            out += "\\f";
            return true;
    }
    if (c >= 0x20) return false;
    out += "\\u00";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
    return true;
}

}  // namespace

void appendJsonString(std::string& out, std::u16string_view s) {
    // Every character appendEscape() spells otherwise, spelt the same.
    static const Escapes escapes = [] {
        static std::string spellings[0x80];
        std::array<const char*, 0x80> spelt{};
        for (uint32_t c = 0; c < 0x80; ++c)
            if (appendEscape(spellings[c], c)) spelt[c] = spellings[c].c_str();
        return Escapes(spelt);
    }();
    out.push_back('"');
    appendEscaped(out, s, escapes);
    out.push_back('"');
}

void appendJsonString(std::string& out, std::string_view s) {
    out.push_back('"');
    for (char ch : s)
        if (!appendEscape(out, uint8_t(ch))) out.push_back(ch);
    out.push_back('"');
}

}  // namespace vrk
