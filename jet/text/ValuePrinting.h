#pragma once

#include <cstdint>
#include <string>

#include "jet/Value.h"

// Value to text, computed one way for every program that shows values (the window, vrk). The
// callers choose only the presentation: the date/time separator, whether milliseconds and all
// four currency decimals are shown.
namespace jet {

struct DateTimeStyle {
    char separator = 'T';  // between the date and the time
    bool milliseconds =
        true;  // ".mmm" after the seconds; without it the time is rounded to seconds
};

// Far beyond any date Access accepts (years 100..9999); past it a date is printed as its number.
constexpr double kMaxFormattedOleDays = 1e8;
// Whether appendDateTime prints `oleDays` as a calendar date (finite and within range).
bool dateTimeInRange(double oleDays);

// YYYY-MM-DD, the separator, HH:MM:SS[.mmm]. The integer part of an OLE date counts days from
// 1899-12-30, negative before it; the fraction is the time of that day whatever the sign, so
// -1.25 is 1899-12-29 06:00. Out of range (see above): the number as appendDouble prints it.
void appendDateTime(std::string& out, double oleDays, DateTimeStyle style = {});

// The value of a currency (scaled by 10,000): all four decimals, or without trailing zeros
// (and without the point when nothing is left after it).
void appendCurrency(std::string& out, int64_t scaled, bool allDecimals = true);

// Plain decimal notation, at least one digit before the point.
void appendDecimal(std::string& out, const Decimal& d);

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case, in the order Access shows: the first three
// groups are little-endian numbers in storage, the rest plain bytes.
void appendGuid(std::string& out, const Guid& g);

// The shortest text that reads back as the same number ("nan", "inf" for those).
void appendDouble(std::string& out, double v);
void appendFloat(std::string& out, float v);

}  // namespace jet
