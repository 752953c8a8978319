#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

struct Null {
    friend bool operator==(Null, Null) { return true; }
};
struct Currency {  // the value times 10,000
    int64_t scaled = 0;
    friend bool operator==(Currency, Currency) = default;
};
struct DateTime {  // days since 1899-12-30, the fraction is the time of day
    double days = 0;
    friend bool operator==(DateTime, DateTime) = default;
};
struct Guid {  // bytes as stored
    std::array<uint8_t, 16> bytes{};
    friend bool operator==(const Guid&, const Guid&) = default;
};
struct Decimal {
    bool negative = false;
    uint8_t precision = 0;
    uint8_t scale = 0;
    std::array<uint32_t, 4> magnitude{};  // most significant word first
    friend bool operator==(const Decimal&, const Decimal&) = default;
};
using Bytes = std::vector<uint8_t>;

// One column value. Text and Memo are u16string; Binary and OLE are Bytes;
// Byte is uint8_t, Integer int16_t, Long int32_t, Single float, Double double.
using Value = std::variant<Null, bool, uint8_t, int16_t, int32_t, Currency, float, double, DateTime,
                           Bytes, std::u16string, Guid, Decimal>;

inline bool isNull(const Value& v) { return std::holds_alternative<Null>(v); }

}  // namespace jet
