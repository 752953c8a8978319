#include "platform/db/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "jet/Error.h"
#include "jet/text/ValuePrinting.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace db {

namespace {

// Dates in the window: a space before the time and whole seconds, as a person reads them (the
// export keeps its ISO 'T' and milliseconds for programs).
constexpr jet::DateTimeStyle kShown{' ', false};

std::u16string ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// The engine's text of a value (shared with vrk), as the window shows it.
template <typename F>
std::u16string formatted(F&& append) {
    std::string s;
    append(s);
    return ascii(s);
}

}  // namespace

std::u16string valueText(const jet::Value& value) {
    struct Visitor {
        std::u16string operator()(jet::Null) const { return {}; }
        std::u16string operator()(bool b) const { return b ? u"True" : u"False"; }
        std::u16string operator()(uint8_t v) const { return ascii(std::to_string(v)); }
        std::u16string operator()(int16_t v) const { return ascii(std::to_string(v)); }
        std::u16string operator()(int32_t v) const { return ascii(std::to_string(v)); }
        std::u16string operator()(jet::Currency c) const {
            return formatted([&](std::string& s) { jet::appendCurrency(s, c.scaled, false); });
        }
        std::u16string operator()(float v) const {
            return formatted([&](std::string& s) { jet::appendFloat(s, v); });
        }
        std::u16string operator()(double v) const {
            return formatted([&](std::string& s) { jet::appendDouble(s, v); });
        }
        std::u16string operator()(jet::DateTime d) const {
            return formatted([&](std::string& s) { jet::appendDateTime(s, d.days, kShown); });
        }
        std::u16string operator()(const jet::Bytes&) const { return u"(BLOB)"; }
        std::u16string operator()(const std::u16string& s) const { return s; }
        std::u16string operator()(const jet::Guid& g) const {
            return formatted([&](std::string& s) { jet::appendGuid(s, g); });
        }
        std::u16string operator()(const jet::Decimal& d) const {
            return formatted([&](std::string& s) { jet::appendDecimal(s, d); });
        }
    };
    return std::visit(Visitor{}, value);
}

jet::Value valueFromText(std::u16string_view text, jet::ColumnType type) {
    if (text.empty()) return jet::Null{};
    switch (type) {
        case jet::ColumnType::Text:
        case jet::ColumnType::Memo:
            return std::u16string(text);
        case jet::ColumnType::Byte:
        case jet::ColumnType::Integer:
        case jet::ColumnType::Long: {
            std::string digits;
            for (char16_t c : text)
                digits += c < 0x80 ? char(c) : '?';
            long long v = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            const bool whole = ec == std::errc() && end == digits.data() + digits.size();
            const long long lo = type == jet::ColumnType::Byte ? 0
                                 : type == jet::ColumnType::Integer
                                     ? -32768
                                     : std::numeric_limits<int32_t>::min();
            const long long hi = type == jet::ColumnType::Byte ? 255
                                 : type == jet::ColumnType::Integer
                                     ? 32767
                                     : std::numeric_limits<int32_t>::max();
            if (!whole || v < lo || v > hi)
                throw jet::Error("'" + text::toUtf8(text) +
                                 "' is not a valid number for this field.");
            if (type == jet::ColumnType::Byte) return uint8_t(v);
            if (type == jet::ColumnType::Integer) return int16_t(v);
            return int32_t(v);
        }
        case jet::ColumnType::Boolean:
            if (text::equalsIgnoreCase(text, u"True")) return true;
            if (text::equalsIgnoreCase(text, u"False")) return false;
            break;
        default:
            break;
    }
    throw jet::Error("'" + text::toUtf8(text) + "' cannot be stored in a field of this type.");
}

}  // namespace db
