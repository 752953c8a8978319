// The one text of a value that the window and vrk both show (jet/text/ValuePrinting.h).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "jet/text/ValuePrinting.h"

namespace {

struct DateCase {
    double days;
    const char* exported;  // the export's form
    const char* shown;     // the window's form
};

TEST(ValueFormat, DatesCountDaysBySignAndTheFractionAsTheTimeOfDay) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DateCase cases[] = {
        {0.0, "1899-12-30T00:00:00.000", "1899-12-30 00:00:00"},  // the epoch
        {1.5, "1899-12-31T12:00:00.000", "1899-12-31 12:00:00"},
        // Before the epoch the integer part counts back and the fraction still runs forward.
        {-1.25, "1899-12-29T06:00:00.000", "1899-12-29 06:00:00"},
        {-1.0, "1899-12-29T00:00:00.000", "1899-12-29 00:00:00"},
        {-0.5, "1899-12-30T12:00:00.000", "1899-12-30 12:00:00"},
        {-2.75, "1899-12-28T18:00:00.000", "1899-12-28 18:00:00"},
        {-657434.0, "0100-01-01T00:00:00.000", "0100-01-01 00:00:00"},  // Access's first day
        {36526.573266782405, "2000-01-01T13:45:30.250", "2000-01-01 13:45:30"},
        {2958465.999988426, "9999-12-31T23:59:59.000", "9999-12-31 23:59:59"},  // its last
        // Rounding at the precision shown carries into the next day, never to 24:00.
        {0.99999999999, "1899-12-31T00:00:00.000", "1899-12-31 00:00:00"},
        {-1.99999999999, "1899-12-30T00:00:00.000", "1899-12-30 00:00:00"},
        {0.5 / 86400, "1899-12-30T00:00:00.500", "1899-12-30 00:00:01"},
        // Far past any calendar Access knows: the number itself.
        {1e9, "1e+09", "1e+09"},
        {-1e9, "-1e+09", "-1e+09"},
        {nan, "nan", "nan"},
    };
    for (const DateCase& c : cases) {
        std::string exported, shown;
        jet::appendDateTime(exported, c.days);
        jet::appendDateTime(shown, c.days, {' ', false});
        EXPECT_EQ(exported, c.exported) << c.days;
        EXPECT_EQ(shown, c.shown) << c.days;
        EXPECT_EQ(jet::dateTimeInRange(c.days), exported.find('T') != std::string::npos);
    }
}

TEST(ValueFormat, CurrencyGuidDecimalAndNumbers) {
    struct CurrencyCase {
        int64_t scaled;
        const char* all;
        const char* trimmed;
    };
    const CurrencyCase currencies[] = {
        {0, "0.0000", "0"},
        {35000, "3.5000", "3.5"},
        {-120100, "-12.0100", "-12.01"},
        {-1, "-0.0001", "-0.0001"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808", "-922337203685477.5808"},
        {std::numeric_limits<int64_t>::max(), "922337203685477.5807", "922337203685477.5807"},
    };
    for (const CurrencyCase& c : currencies) {
        std::string all, trimmed;
        jet::appendCurrency(all, c.scaled);
        jet::appendCurrency(trimmed, c.scaled, false);
        EXPECT_EQ(all, c.all);
        EXPECT_EQ(trimmed, c.trimmed);
    }

    // Storage order: the first three groups little-endian.
    jet::Guid g{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
                 0xEE, 0xFF}};
    std::string guid;
    jet::appendGuid(guid, g);
    EXPECT_EQ(guid, "{00112233-4455-6677-8899-AABBCCDDEEFF}");

    jet::Decimal d;
    d.negative = true;
    d.scale = 3;
    d.magnitude = {0, 0, 0, 1500};
    std::string decimal;
    jet::appendDecimal(decimal, d);
    EXPECT_EQ(decimal, "-1.500");
    d.magnitude = {0, 0, 0, 5};
    decimal.clear();
    jet::appendDecimal(decimal, d);
    EXPECT_EQ(decimal, "-0.005");

    struct DoubleCase {
        double v;
        const char* text;
    };
    const DoubleCase doubles[] = {{0.1, "0.1"},       {-2.5, "-2.5"},
                                  {1e21, "1e+21"},    {1.0 / 3, "0.3333333333333333"},
                                  {5e-324, "5e-324"}, {-0.0, "-0"}};
    for (const DoubleCase& c : doubles) {
        std::string s;
        jet::appendDouble(s, c.v);
        EXPECT_EQ(s, c.text);
    }
    std::string single;
    jet::appendFloat(single, 0.1f);  // a Single shown as itself, not widened
    EXPECT_EQ(single, "0.1");
}

}  // namespace
