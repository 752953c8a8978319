#include "jet/index/IndexKey.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "jet/format/Bytes.h"
#include "jet/format/Format.h"
#include "text/Utf8.h"

namespace jet {

namespace {

using namespace indexpage;

constexpr uint8_t kGeneralLegacyVersion = 0;

std::string columnLabel(const ColumnDef& column) {
    return "'" + text::toUtf8(column.name) + "'";
}

[[noreturn]] void badValue(const ColumnDef& column) {
    throw Error("Cannot compute the index key of column " + columnLabel(column) +
                ": the value does not match the column type.");
}

void invert(std::vector<uint8_t>& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i)
        out[i] = uint8_t(~out[i]);
}

int64_t integerOf(const ColumnDef& column, const Value& v) {
    if (auto* b = std::get_if<uint8_t>(&v)) return *b;
    if (auto* s = std::get_if<int16_t>(&v)) return *s;
    if (auto* l = std::get_if<int32_t>(&v)) return *l;
    if (auto* c = std::get_if<Currency>(&v)) return c->scaled;
    badValue(column);
}

double floatingOf(const ColumnDef& column, const Value& v) {
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* t = std::get_if<DateTime>(&v)) return t->days;
    if (std::holds_alternative<uint8_t>(v) || std::holds_alternative<int16_t>(v) ||
        std::holds_alternative<int32_t>(v))
        return double(integerOf(column, v));
    badValue(column);
}

// The low `size` bytes (1, 2, 4 or 8) of v, most significant first.
void appendBigEndian(std::vector<uint8_t>& out, uint64_t v, size_t size) {
    switch (size) {
        case 1:
            out.push_back(uint8_t(v));
            break;
        case 2:
            appendBE16(out, uint16_t(v));
            break;
        case 4:
            appendBE32(out, uint32_t(v));
            break;
        default:
            appendBE64(out, v);
            break;
    }
}

// Two's complement with the sign bit flipped sorts as unsigned bytes.
void appendInteger(std::vector<uint8_t>& out, int64_t v, size_t size, bool ascending) {
    const size_t from = out.size();
    appendBigEndian(out, uint64_t(v), size);
    out[from] ^= kSignBit;
    if (!ascending) invert(out, from);
}

// IEEE bits: positives get the sign bit set, negatives are inverted, so that the bytes sort
// like the numbers (negative zero sorts just below zero).
void appendFloating(std::vector<uint8_t>& out, uint64_t bits, size_t size, bool ascending) {
    const size_t from = out.size();
    appendBigEndian(out, bits, size);
    const bool negative = out[from] & kSignBit;
    if (!negative) out[from] ^= kSignBit;
    if (negative == ascending) invert(out, from);
}

// Binary data in groups of 8 bytes, each followed by 09 when more data follows, the last one
// zero-padded and followed by its real length. Descending inverts the data and the final
// length byte, not the 09 markers.
void appendBinary(std::vector<uint8_t>& out, const uint8_t* data, size_t size, bool ascending) {
    size_t pos = 0;
    while (size - pos > kBinaryGroup) {
        for (size_t i = 0; i < kBinaryGroup; ++i)
            out.push_back(ascending ? data[pos + i] : uint8_t(~data[pos + i]));
        out.push_back(kBinaryMore);
        pos += kBinaryGroup;
    }
    if (pos == size) return;
    const size_t from = out.size();
    const size_t rest = size - pos;
    for (size_t i = 0; i < kBinaryGroup; ++i)
        out.push_back(i < rest ? data[pos + i] : 0);
    out.push_back(uint8_t(rest));
    if (!ascending) invert(out, from);
}

// The stored GUID has its first three fields little-endian; keys use the textual order.
void appendGuid(std::vector<uint8_t>& out, const Guid& guid, bool ascending) {
    uint8_t b[valueformat::kGuidSize];
    std::memcpy(b, guid.bytes.data(), sizeof b);
    size_t at = 0;
    for (size_t field : valueformat::kGuidLittleEndianFields) {
        std::reverse(b + at, b + at + field);
        at += field;
    }
    appendBinary(out, b, sizeof b, ascending);
}

using U128 = unsigned __int128;

U128 magnitudeOf(const Decimal& d) {
    U128 m = 0;
    for (uint32_t word : d.magnitude)
        m = (m << 32) | word;
    return m;
}

// Numeric: a sign byte and the 16-byte magnitude at the column's scale. Jet 4 keeps the
// old ordering (fixed in later versions): FF for positive, 00 for negative, and the magnitude
// inverted when the sign matches the direction (negative ascending, positive descending).
void appendNumeric(std::vector<uint8_t>& out, const ColumnDef& column, const Decimal& d,
                   bool ascending) {
    U128 m = magnitudeOf(d);
    for (int s = d.scale; s < column.scale; ++s) {
        if (m > ~U128(0) / 10)
            throw Error("Cannot compute the index key of column " + columnLabel(column) +
                        ": the number is too large.");
        m *= 10;
    }
    for (int s = d.scale; s > column.scale; --s)
        m /= 10;
    const bool negative = d.negative && m != 0;
    const size_t from = out.size();
    out.push_back(0);
    appendBE64(out, uint64_t(m >> 64));
    appendBE64(out, uint64_t(m));
    if (negative == ascending) invert(out, from);
    out[from] = negative ? kKeyLow : kKeyHigh;
}

void appendText(std::vector<uint8_t>& out, const ColumnDef& column, const Value& v,
                bool ascending) {
    auto* text = std::get_if<std::u16string>(&v);
    if (!text) badValue(column);
    if (!sortOrderSupported(column.sortOrder, column.sortVersion))
        throw UnsupportedSortOrder("Cannot compute the index key of column " + columnLabel(column) +
                                   ": its sort order " + std::to_string(column.sortOrder) +
                                   " is not supported.");
    const std::vector<uint8_t> bytes = encodeGeneralLegacyText(*text, ascending);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendColumn(std::vector<uint8_t>& out, const ColumnDef& column, const Value& v,
                  bool ascending) {
    const uint8_t start = ascending ? kAscendingStart : kDescendingStart;
    if (column.type == ColumnType::Boolean) {
        // Yes/No values are never null; a missing value counts as No. The flag byte comes
        // first as for every other type (the reading of the jackcess writer).
        const bool* b = std::get_if<bool>(&v);
        if (!b && !isNull(v)) badValue(column);
        const bool yes = b && *b;
        out.push_back(start);
        out.push_back(yes == ascending ? kKeyLow : kKeyHigh);
        return;
    }
    if (isNull(v)) {
        out.push_back(ascending ? kAscendingNull : kDescendingNull);
        return;
    }
    out.push_back(start);
    switch (column.type) {
        case ColumnType::Byte:  // unsigned: no sign bit to flip
            out.push_back(ascending ? uint8_t(integerOf(column, v))
                                    : uint8_t(~integerOf(column, v)));
            return;
        case ColumnType::Integer:
            appendInteger(out, integerOf(column, v), declaredFixedSize(column.type), ascending);
            return;
        case ColumnType::Long:
            appendInteger(out, integerOf(column, v), declaredFixedSize(column.type), ascending);
            return;
        case ColumnType::Currency:
            appendInteger(out, integerOf(column, v), declaredFixedSize(column.type), ascending);
            return;
        case ColumnType::Single:
            appendFloating(out, std::bit_cast<uint32_t>(float(floatingOf(column, v))),
                           sizeof(uint32_t), ascending);
            return;
        case ColumnType::Double:
        case ColumnType::DateTime:
            appendFloating(out, std::bit_cast<uint64_t>(floatingOf(column, v)), sizeof(uint64_t),
                           ascending);
            return;
        case ColumnType::Guid: {
            auto* g = std::get_if<Guid>(&v);
            if (!g) badValue(column);
            appendGuid(out, *g, ascending);
            return;
        }
        case ColumnType::Binary: {
            auto* b = std::get_if<Bytes>(&v);
            if (!b) badValue(column);
            appendBinary(out, b->data(), b->size(), ascending);
            return;
        }
        case ColumnType::Numeric: {
            auto* d = std::get_if<Decimal>(&v);
            if (!d) badValue(column);
            appendNumeric(out, column, *d, ascending);
            return;
        }
        case ColumnType::Text:
        case ColumnType::Memo:
            appendText(out, column, v, ascending);
            return;
        default:
            throw Error("Cannot compute the index key of column " + columnLabel(column) +
                        ": columns of this type cannot be indexed.");
    }
}

// Position in def.columns (and in a row) of an index column.
size_t columnAt(const TableDef& def, const IndexColumn& ic, const std::vector<Value>& row) {
    size_t at = 0;
    while (at < def.columns.size() && def.columns[at].number != ic.columnNumber)
        ++at;
    if (at == def.columns.size())
        throw CorruptError("An index of table '" + text::toUtf8(def.name) +
                           "' refers to column number " + std::to_string(ic.columnNumber) +
                           ", which the table does not have.");
    if (at >= row.size())
        throw Error("Cannot compute the index key of column " + columnLabel(def.columns[at]) +
                    ": the row has no value for it.");
    return at;
}

}  // namespace

bool sortOrderSupported(uint16_t lcid, uint8_t version) {
    return lcid == kSortGeneral && version == kGeneralLegacyVersion;
}

std::vector<uint8_t> encodeIndexKey(const TableDef& def, const RealIndexDef& index,
                                    const std::vector<Value>& row) {
    std::vector<uint8_t> key;
    for (const IndexColumn& ic : index.columns) {
        const size_t at = columnAt(def, ic, row);
        appendColumn(key, def.columns[at], row[at], ic.ascending);
    }
    return key;
}

bool allKeyColumnsNull(const TableDef& def, const RealIndexDef& index,
                       const std::vector<Value>& row) {
    for (const IndexColumn& ic : index.columns) {
        const size_t at = columnAt(def, ic, row);
        if (!isNull(row[at]) || def.columns[at].type == ColumnType::Boolean) return false;
    }
    return true;
}

bool indexIncludesRow(const TableDef& def, const RealIndexDef& index,
                      const std::vector<Value>& row) {
    return !index.ignoreNulls() || !allKeyColumnsNull(def, index, row);
}

}  // namespace jet
