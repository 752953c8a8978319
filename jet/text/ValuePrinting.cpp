#include "jet/text/ValuePrinting.h"

#include <charconv>
#include <cmath>

namespace jet {

namespace {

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

}  // namespace

bool dateTimeInRange(double oleDays) {
    return std::isfinite(oleDays) && std::fabs(oleDays) <= kMaxFormattedOleDays;
}

void appendDouble(std::string& out, double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendFloat(std::string& out, float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendDateTime(std::string& out, double days, DateTimeStyle style) {
    if (!dateTimeInRange(days)) {
        appendDouble(out, days);
        return;
    }
    const int64_t unitsPerDay = style.milliseconds ? 86400000 : 86400;
    const double whole = std::trunc(days);
    int64_t day = int64_t(whole);
    // Rounded at the precision shown, so that 23:59:59.9996 never prints as 24:00.
    int64_t units = std::llround(std::fabs(days - whole) * double(unitsPerDay));
    if (units >= unitsPerDay) {
        units -= unitsPerDay;
        ++day;
    }
    const int64_t ms = style.milliseconds ? units : units * 1000;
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
    out.push_back(style.separator);
    appendPadded(out, uint64_t(ms / 3600000), 2);
    out.push_back(':');
    appendPadded(out, uint64_t(ms / 60000 % 60), 2);
    out.push_back(':');
    appendPadded(out, uint64_t(ms / 1000 % 60), 2);
    if (style.milliseconds) {
        out.push_back('.');
        appendPadded(out, uint64_t(ms % 1000), 3);
    }
}

void appendCurrency(std::string& out, int64_t scaled, bool allDecimals) {
    const uint64_t magnitude = scaled < 0 ? 0 - uint64_t(scaled) : uint64_t(scaled);
    if (scaled < 0) out.push_back('-');
    appendPadded(out, magnitude / 10000, 1);
    std::string fraction;
    appendPadded(fraction, magnitude % 10000, 4);
    if (!allDecimals)
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
    if (!fraction.empty()) out += '.' + fraction;
}

void appendDecimal(std::string& out, const Decimal& d) {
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

void appendGuid(std::string& out, const Guid& g) {
    static const char hex[] = "0123456789ABCDEF";
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    out.push_back('{');
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        const uint8_t b = g.bytes[size_t(order[i])];
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    out.push_back('}');
}

}  // namespace jet
