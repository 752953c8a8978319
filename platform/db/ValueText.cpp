#include "platform/db/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "jet/Error.h"
#include "jet/Text.h"

namespace db {

namespace {

std::u16string ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::string number(double v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string dateTime(double days) {
    // Days since 1899-12-30; the fraction is the time of day.
    const double whole = std::floor(days);
    const long long z = static_cast<long long>(whole) - 25569 + 719468;  // days since 0000-03-01
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    long long seconds = std::llround((days - whole) * 86400.0);
    if (seconds >= 86400) seconds = 86399;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", year, month,
                  day, seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buffer;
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
            const bool negative = c.scaled < 0;
            const unsigned long long magnitude =
                negative ? 0ull - static_cast<unsigned long long>(c.scaled)
                         : static_cast<unsigned long long>(c.scaled);
            std::string s = std::to_string(magnitude / 10000);
            std::string fraction = std::to_string(magnitude % 10000 + 10000).substr(1);
            while (!fraction.empty() && fraction.back() == '0')
                fraction.pop_back();
            if (!fraction.empty()) s += "." + fraction;
            return ascii(negative ? "-" + s : s);
        }
        std::u16string operator()(float v) const { return ascii(number(v)); }
        std::u16string operator()(double v) const { return ascii(number(v)); }
        std::u16string operator()(jet::DateTime d) const { return ascii(dateTime(d.days)); }
        std::u16string operator()(const jet::Bytes&) const { return u"(BLOB)"; }
        std::u16string operator()(const std::u16string& s) const { return s; }
        std::u16string operator()(const jet::Guid& g) const {
            static const char* const hex = "0123456789ABCDEF";
            std::u16string out = u"{";
            for (size_t i = 0; i < g.bytes.size(); ++i) {
                if (i == 4 || i == 6 || i == 8 || i == 10) out += u'-';
                out += char16_t(hex[g.bytes[i] >> 4]);
                out += char16_t(hex[g.bytes[i] & 15]);
            }
            return out + u"}";
        }
        std::u16string operator()(const jet::Decimal&) const { return u"(Decimal)"; }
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
                throw jet::Error("'" + jet::toUtf8(text) +
                                 "' is not a valid number for this field.");
            if (type == jet::ColumnType::Byte) return uint8_t(v);
            if (type == jet::ColumnType::Integer) return int16_t(v);
            return int32_t(v);
        }
        case jet::ColumnType::Boolean:
            if (jet::equalsIgnoreCase(text, u"True")) return true;
            if (jet::equalsIgnoreCase(text, u"False")) return false;
            break;
        default:
            break;
    }
    throw jet::Error("'" + jet::toUtf8(text) + "' cannot be stored in a field of this type.");
}

}  // namespace db
