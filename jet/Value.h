#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// The type of a column, as the type byte of its definition names it.
enum class ColumnType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Numeric = 0x10,
};

// A row's location: page << 8 | slot, stored as 4 bytes little-endian (big-endian in index
// entries, where the page takes 3 bytes).
struct RowId {
    static constexpr unsigned kSlotBits = 8;
    static constexpr uint32_t kSlotMask = 0xFF;
    static constexpr size_t kSize = 4;

    uint32_t page = 0;
    uint8_t slot = 0;
    uint32_t packed() const { return page << kSlotBits | slot; }
    static RowId unpack(uint32_t v) { return RowId{v >> kSlotBits, uint8_t(v & kSlotMask)}; }
    friend bool operator==(const RowId&, const RowId&) = default;
    friend auto operator<=>(const RowId&, const RowId&) = default;
};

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

inline bool isNull(const Value& v) {
    return std::holds_alternative<Null>(v);
}

}  // namespace jet
