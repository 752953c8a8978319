#include "tools/vrk/FormatValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "jet/text/ValuePrinting.h"

namespace vrk {

namespace {

void appendInt(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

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
            jet::appendCurrency(t, c.scaled);
            return ValueKind::Quoted;
        }
        ValueKind operator()(float v) { return real(double(v)); }
        ValueKind operator()(double v) { return real(v); }
        ValueKind operator()(jet::DateTime d) {
            jet::appendDateTime(t, d.days);
            return jet::dateTimeInRange(d.days) ? ValueKind::Quoted : ValueKind::Bare;
        }
        ValueKind operator()(const jet::Bytes& b) {
            appendBase64(t, b);
            return ValueKind::Quoted;
        }
        ValueKind operator()(const std::u16string&) { return ValueKind::Text; }
        ValueKind operator()(const jet::Guid& g) {
            jet::appendGuid(t, g);
            return ValueKind::Quoted;
        }
        ValueKind operator()(const jet::Decimal& d) {
            jet::appendDecimal(t, d);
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
            jet::appendDouble(t, v);
            return ValueKind::Bare;
        }
    };
    return std::visit(Visitor{text}, value);
}

std::string typeName(const jet::Column& column) {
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
    std::snprintf(buf, sizeof buf, "unknown-0x%02X", unsigned(column.type));
    return buf;
}

}  // namespace vrk
