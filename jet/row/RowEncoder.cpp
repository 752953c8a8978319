#include "jet/row/RowEncoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "jet/Error.h"
#include "jet/format/Bytes.h"
#include "jet/text/StoredText.h"
#include "text/Utf8.h"

namespace jet {

namespace {

const char* expectedKind(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean:
            return "a Yes/No value";
        case ColumnType::Byte:
            return "a Byte value";
        case ColumnType::Integer:
            return "an Integer value";
        case ColumnType::Long:
            return "a Long Integer value";
        case ColumnType::Currency:
            return "a Currency value";
        case ColumnType::Single:
            return "a Single value";
        case ColumnType::Double:
            return "a Double value";
        case ColumnType::DateTime:
            return "a Date/Time value";
        case ColumnType::Binary:
            return "a Binary value";
        case ColumnType::Text:
            return "a Text value";
        case ColumnType::Ole:
            return "an OLE Object value";
        case ColumnType::Memo:
            return "a Memo value";
        case ColumnType::Guid:
            return "a Replication ID value";
        case ColumnType::Numeric:
            return "a Decimal value";
    }
    return "no value (its type is unknown)";
}

bool knownType(const ColumnDef& column) {
    return isKnownType(column.type) &&
           (uint8_t(column.type) == column.rawType || column.rawType == 0);
}

bool typeMatches(ColumnType type, const Value& v) {
    switch (type) {
        case ColumnType::Boolean:
            return std::holds_alternative<bool>(v);
        case ColumnType::Byte:
            return std::holds_alternative<uint8_t>(v);
        case ColumnType::Integer:
            return std::holds_alternative<int16_t>(v);
        case ColumnType::Long:
            return std::holds_alternative<int32_t>(v);
        case ColumnType::Currency:
            return std::holds_alternative<Currency>(v);
        case ColumnType::Single:
            return std::holds_alternative<float>(v);
        case ColumnType::Double:
            return std::holds_alternative<double>(v);
        case ColumnType::DateTime:
            return std::holds_alternative<DateTime>(v);
        case ColumnType::Binary:
        case ColumnType::Ole:
            return std::holds_alternative<Bytes>(v);
        case ColumnType::Text:
        case ColumnType::Memo:
            return std::holds_alternative<std::u16string>(v);
        case ColumnType::Guid:
            return std::holds_alternative<Guid>(v);
        case ColumnType::Numeric:
            return std::holds_alternative<Decimal>(v);
    }
    return false;
}

// The stored bytes of a value that is neither Boolean nor a long value.
void appendValueBytes(const ColumnDef& column, const Value& v, std::vector<uint8_t>& out) {
    switch (column.type) {
        case ColumnType::Byte:
            out.push_back(std::get<uint8_t>(v));
            break;
        case ColumnType::Integer:
            appendLE16(out, uint16_t(std::get<int16_t>(v)));
            break;
        case ColumnType::Long:
            appendLE32(out, uint32_t(std::get<int32_t>(v)));
            break;
        case ColumnType::Currency:
            appendLE64(out, uint64_t(std::get<Currency>(v).scaled));
            break;
        case ColumnType::Single:
            appendLE32(out, std::bit_cast<uint32_t>(std::get<float>(v)));
            break;
        case ColumnType::Double:
            appendLE64(out, std::bit_cast<uint64_t>(std::get<double>(v)));
            break;
        case ColumnType::DateTime:
            appendLE64(out, std::bit_cast<uint64_t>(std::get<DateTime>(v).days));
            break;
        case ColumnType::Guid: {
            const auto& g = std::get<Guid>(v).bytes;
            out.insert(out.end(), g.begin(), g.end());
            break;
        }
        case ColumnType::Numeric: {
            const Decimal& d = std::get<Decimal>(v);
            out.push_back(d.negative ? valueformat::kNumericNegative : 0);
            for (uint32_t word : d.magnitude)
                appendLE32(out, word);
            break;
        }
        case ColumnType::Binary: {
            const Bytes& b = std::get<Bytes>(v);
            out.insert(out.end(), b.begin(), b.end());
            break;
        }
        case ColumnType::Text: {
            const std::u16string& s = std::get<std::u16string>(v);
            if (column.fixed()) {
                // Fixed-length text fills its whole width, padded with spaces.
                size_t start = out.size();
                for (char16_t c : s)
                    appendLE16(out, uint16_t(c));
                while (out.size() - start + valueformat::kCharSize <= column.length)
                    appendLE16(out, uint16_t(u' '));
            } else {
                std::vector<uint8_t> t = encodeText(s, column.compressible());
                out.insert(out.end(), t.begin(), t.end());
            }
            break;
        }
        default:
            wrongType(column, expectedKind(column.type));
    }
}

}  // namespace

void RowEncoder::checkValue(const ColumnDef& column, const Value& value) {
    if (isNull(value)) return;
    if (!knownType(column) || !typeMatches(column.type, value))
        wrongType(column,
                  knownType(column) ? expectedKind(column.type) : expectedKind(ColumnType{}));
    if (column.type == ColumnType::Text) {
        // Access counts UTF-16 units, so a character beyond U+FFFF takes two.
        const size_t units = std::get<std::u16string>(value).size();
        if (units * valueformat::kCharSize > column.length)
            throw Error("The value of column '" + columnName(column) +
                        "' is too long: " + std::to_string(units) +
                        " UTF-16 units (characters; two for one beyond " + "U+FFFF), at most " +
                        std::to_string(column.length / valueformat::kCharSize) + ".");
    } else if (column.type == ColumnType::Binary) {
        const size_t bytes = std::get<Bytes>(value).size();
        if (bytes > column.length || (column.fixed() && bytes != column.length))
            throw Error("The value of column '" + columnName(column) + "' has " +
                        std::to_string(bytes) + " bytes; the column holds " +
                        std::to_string(column.length) + ".");
    }
}

RowEncoder::RowEncoder(const TableDef& def) : def_(def) {
    for (const ColumnDef& c : def.columns) {
        if (c.number >= def.maxColumns)
            throw Error("Column '" + columnName(c) + "' has number " + std::to_string(c.number) +
                        " beyond the table's column count " + std::to_string(def.maxColumns) + ".");
        if (c.fixed() && c.type != ColumnType::Boolean)
            fixedAreaSize_ = std::max<size_t>(fixedAreaSize_, size_t(c.fixedOffset) + c.length);
    }
    nullMaskSize_ = rowformat::nullMaskSize(def.maxColumns);
    columnOfVarSlot_.assign(def.varColumnSlots, -1);
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        if (c.fixed()) continue;
        if (c.varIndex >= def.varColumnSlots)
            throw Error("Column '" + columnName(c) + "' has variable slot " +
                        std::to_string(c.varIndex) + " beyond the table's " +
                        std::to_string(def.varColumnSlots) + " slots.");
        columnOfVarSlot_[c.varIndex] = int(i);
    }
}

std::vector<uint8_t> RowEncoder::encode(const std::vector<Value>& row,
                                        const std::vector<std::vector<uint8_t>>& longFields) const {
    std::vector<uint8_t> out;
    encode(row, longFields, out);
    return out;
}

void RowEncoder::encode(const std::vector<Value>& row,
                        const std::vector<std::vector<uint8_t>>& longFields,
                        std::vector<uint8_t>& out) const {
    if (!encodeIfFits(row, longFields, out)) tooLong();
}

void RowEncoder::tooLong() const {
    throw Error("A row of table '" + text::toUtf8(def_.name) + "' would take more than " +
                std::to_string(kMaxRowSize) + " bytes.");
}

void RowEncoder::encode(const std::vector<Value>& row,
                        std::vector<std::vector<uint8_t>>& longFields,
                        const LongValueMover& moveOut, std::vector<uint8_t>& out) const {
    if (encodeIfFits(row, longFields, out)) return;
    bool moved = false;
    for (size_t i = 0; i < longFields.size(); ++i) {
        std::vector<uint8_t>& f = longFields[i];
        if (f.size() < kLongValueDescriptorSize) continue;
        const uint32_t word = ByteView(f.data(), f.size()).u32(longvalue::kLengthWord);
        const size_t length = word & kLongValueLengthMask;
        if ((word & ~kLongValueLengthMask) != kLongValueInline || length == 0 ||
            kLongValueDescriptorSize + length > f.size())
            continue;
        f = moveOut(i, ByteView(f.data() + kLongValueDescriptorSize, length));
        moved = true;
    }
    if (!moved || !encodeIfFits(row, longFields, out)) tooLong();
}

bool RowEncoder::encodeIfFits(const std::vector<Value>& row,
                              const std::vector<std::vector<uint8_t>>& longFields,
                              std::vector<uint8_t>& out) const {
    const auto& columns = def_.columns;
    if (row.size() != columns.size())
        throw Error("A row of table '" + text::toUtf8(def_.name) + "' needs " +
                    std::to_string(columns.size()) + " values, not " + std::to_string(row.size()) +
                    ".");
    std::vector<uint8_t> mask(nullMaskSize_, 0);
    auto present = [&](const ColumnDef& c) { mask[c.number / 8] |= uint8_t(1u << (c.number % 8)); };

    out.clear();
    out.reserve(64);
    appendLE16(out, def_.maxColumns);
    out.resize(rowformat::kFixedData + fixedAreaSize_, 0);

    std::vector<uint8_t> scratch;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        const Value& v = row[i];
        checkValue(c, v);
        if (c.type == ColumnType::Boolean) {
            if (!isNull(v) && std::get<bool>(v)) present(c);
            continue;
        }
        if (!c.fixed() || isNull(v)) continue;
        if (c.longValue()) throw Error("Column '" + columnName(c) + "' cannot be fixed-length.");
        scratch.clear();
        appendValueBytes(c, v, scratch);
        if (scratch.size() > c.length)
            throw Error("Column '" + columnName(c) + "' is too narrow for its value.");
        std::memcpy(out.data() + rowformat::kFixedData + c.fixedOffset, scratch.data(),
                    scratch.size());
        present(c);
    }

    if (def_.varColumnSlots > 0) {
        std::vector<uint16_t> offsets(def_.varColumnSlots);
        for (size_t slot = 0; slot < columnOfVarSlot_.size(); ++slot) {
            if (out.size() > kMaxRowSize) break;  // reported below
            offsets[slot] = uint16_t(out.size());
            const int ci = columnOfVarSlot_[slot];
            if (ci < 0) continue;
            const ColumnDef& c = columns[size_t(ci)];
            const Value& v = row[size_t(ci)];
            if (isNull(v)) continue;
            if (c.longValue()) {
                if (size_t(ci) >= longFields.size() || longFields[size_t(ci)].empty())
                    throw Error("Column '" + columnName(c) + "' has no stored long value.");
                const auto& f = longFields[size_t(ci)];
                out.insert(out.end(), f.begin(), f.end());
            } else {
                appendValueBytes(c, v, out);
            }
            present(c);
        }
        if (out.size() <= kMaxRowSize) {
            appendLE16(out, uint16_t(out.size()));  // end of the variable data
            for (size_t slot = offsets.size(); slot-- > 0;)
                appendLE16(out, offsets[slot]);
            appendLE16(out, def_.varColumnSlots);
        }
    }
    out.insert(out.end(), mask.begin(), mask.end());
    return out.size() <= kMaxRowSize;
}

}  // namespace jet
