#include "tools/vrk/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vrk {

namespace {

void appendInt(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendPadded(std::string& out, uint64_t v, int width) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (int n = int(r.ptr - buf); n < width; ++n)
        out.push_back('0');
    out.append(buf, r.ptr);
}

// Proleptic Gregorian date of a day count relative to 1970-01-01.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

constexpr int64_t kOleEpochFromUnix = -25569;  // 1899-12-30 in days since 1970-01-01
constexpr int64_t kMsPerDay = 86400000;
// Far beyond any date Access accepts (years 100..9999); past it the number is printed as is.
constexpr double kMaxOleDays = 1e8;

}  // namespace

void appendDouble(std::string& out, double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendDateTime(std::string& out, double days) {
    if (!std::isfinite(days) || std::fabs(days) > kMaxOleDays) {
        appendDouble(out, days);
        return;
    }
    // The integer part counts days from 1899-12-30 (negative before it); the fraction is the
    // time of that day, whatever the sign.
    double whole = std::trunc(days);
    int64_t day = int64_t(whole);
    int64_t ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++day;
    }
    int64_t y;
    unsigned m, d;
    civilFromDays(day + kOleEpochFromUnix, y, m, d);
    if (y < 0) {
        out.push_back('-');
        y = -y;
    }
    appendPadded(out, uint64_t(y), 4);
    out.push_back('-');
    appendPadded(out, m, 2);
    out.push_back('-');
    appendPadded(out, d, 2);
    out.push_back('T');
    appendPadded(out, uint64_t(ms / 3600000), 2);
    out.push_back(':');
    appendPadded(out, uint64_t(ms / 60000 % 60), 2);
    out.push_back(':');
    appendPadded(out, uint64_t(ms / 1000 % 60), 2);
    out.push_back('.');
    appendPadded(out, uint64_t(ms % 1000), 3);
}

void appendCurrency(std::string& out, int64_t scaled) {
    uint64_t magnitude = scaled < 0 ? 0 - uint64_t(scaled) : uint64_t(scaled);
    if (scaled < 0) out.push_back('-');
    appendPadded(out, magnitude / 10000, 1);
    out.push_back('.');
    appendPadded(out, magnitude % 10000, 4);
}

void appendDecimal(std::string& out, const jet::Decimal& d) {
    unsigned __int128 v = 0;
    for (uint32_t word : d.magnitude)
        v = v << 32 | word;
    std::string digits;
    do {
        digits.push_back(char('0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    while (digits.size() <= d.scale)
        digits.push_back('0');  // at least one digit before the point
    if (d.negative && digits.find_first_not_of('0') != std::string::npos) out.push_back('-');
    for (size_t i = digits.size(); i-- > 0;) {
        out.push_back(digits[i]);
        if (i == d.scale && i != 0) out.push_back('.');
    }
}

void appendGuid(std::string& out, const jet::Guid& g) {
    static const char hex[] = "0123456789ABCDEF";
    // The first three groups are little-endian numbers, the rest plain bytes.
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    out.push_back('{');
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        uint8_t b = g.bytes[size_t(order[i])];
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    out.push_back('}');
}

void appendBase64(std::string& out, const jet::Bytes& bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out.push_back(table[n >> 18]);
        out.push_back(table[n >> 12 & 63]);
        out.push_back(table[n >> 6 & 63]);
        out.push_back(table[n & 63]);
    }
    if (size_t rest = bytes.size() - i) {
        uint32_t n = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        out.push_back(table[n >> 18]);
        out.push_back(table[n >> 12 & 63]);
        out.push_back(rest == 2 ? table[n >> 6 & 63] : '=');
        out.push_back('=');
    }
}

ValueKind formatValue(const jet::Value& value, std::string& text) {
    text.clear();
    struct Visitor {
        std::string& t;
        ValueKind operator()(jet::Null) { return ValueKind::Null; }
        ValueKind operator()(bool b) {
            t = b ? "true" : "false";
            return ValueKind::Bare;
        }
        ValueKind operator()(uint8_t v) { return integer(v); }
        ValueKind operator()(int16_t v) { return integer(v); }
        ValueKind operator()(int32_t v) { return integer(v); }
        ValueKind operator()(jet::Currency c) {
            appendCurrency(t, c.scaled);
            return ValueKind::Quoted;
        }
        ValueKind operator()(float v) { return real(double(v)); }
        ValueKind operator()(double v) { return real(v); }
        ValueKind operator()(jet::DateTime d) {
            appendDateTime(t, d.days);
            return std::isfinite(d.days) && std::fabs(d.days) <= kMaxOleDays ? ValueKind::Quoted
                                                                             : ValueKind::Bare;
        }
        ValueKind operator()(const jet::Bytes& b) {
            appendBase64(t, b);
            return ValueKind::Quoted;
        }
        ValueKind operator()(const std::u16string&) { return ValueKind::Text; }
        ValueKind operator()(const jet::Guid& g) {
            appendGuid(t, g);
            return ValueKind::Quoted;
        }
        ValueKind operator()(const jet::Decimal& d) {
            appendDecimal(t, d);
            return ValueKind::Quoted;
        }
        ValueKind integer(int64_t v) {
            appendInt(t, v);
            return ValueKind::Bare;
        }
        ValueKind real(double v) {
            // JSON has no NaN or infinities; print them as words in quotes.
            if (std::isnan(v)) {
                t = "NaN";
                return ValueKind::Quoted;
            }
            if (std::isinf(v)) {
                t = v > 0 ? "Infinity" : "-Infinity";
                return ValueKind::Quoted;
            }
            appendDouble(t, v);
            return ValueKind::Bare;
        }
    };
    return std::visit(Visitor{text}, value);
}

std::string typeName(const jet::ColumnDef& column) {
    using jet::ColumnType;
    switch (column.type) {
        case ColumnType::Boolean:
            return "boolean";
        case ColumnType::Byte:
            return "byte";
        case ColumnType::Integer:
            return "integer";
        case ColumnType::Long:
            return "long";
        case ColumnType::Currency:
            return "currency";
        case ColumnType::Single:
            return "single";
        case ColumnType::Double:
            return "double";
        case ColumnType::DateTime:
            return "datetime";
        case ColumnType::Binary:
            return "binary";
        case ColumnType::Text:
            return "text";
        case ColumnType::Ole:
            return "ole";
        case ColumnType::Memo:
            return "memo";
        case ColumnType::Guid:
            return "repid";
        case ColumnType::Numeric:
            return "numeric";
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "unknown-0x%02X", column.rawType);
    return buf;
}

}  // namespace vrk
