#include "jet/row/RowDecoder.h"

#include <bit>
#include <cstring>
#include <string>

#include "jet/format/Format.h"
#include "jet/row/RowLayout.h"
#include "jet/text/StoredText.h"
#include "text/Utf8.h"

namespace jet {

size_t fixedSizeOf(ColumnType type) {
    return type == ColumnType::Boolean ? 0 : declaredFixedSize(type);
}

namespace {

template <typename T>
T& holder(Value& v) {
    if (auto* p = std::get_if<T>(&v)) return *p;
    return v.emplace<T>();
}

}  // namespace

RowDecoder::RowDecoder(const TableDef& def, const PageSource& source)
    : def_(def), longValues_(source), plans_(def.columns.size()) {
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        Plan& p = plans_[i];
        p.number = c.number;
        p.varIndex = c.varIndex;
        p.type = c.type;
        p.boolean = c.type == ColumnType::Boolean;
        p.known = isKnownType(c.type);
        p.fixed = c.fixed();
        p.fixedAt = uint32_t(rowformat::kFixedData + c.fixedOffset);
        p.size = uint32_t(fixedSizeOf(c.type));
        if (p.size == 0) p.size = c.length;
        if (!p.fixed && !p.boolean) hasVariable_ = true;
    }
    hasVariable_ = hasVariable_ || def.varColumnSlots > 0;
}

void RowDecoder::select(const std::vector<bool>& wanted) {
    for (size_t i = 0; i < plans_.size(); ++i)
        plans_[i].wanted = i < wanted.size() && wanted[i];
}

bool RowDecoder::readsLongValues() const {
    for (size_t i = 0; i < plans_.size(); ++i)
        if (plans_[i].wanted && def_.columns[i].longValue()) return true;
    return false;
}

void RowDecoder::decode(ByteView row, std::vector<Value>& out) {
    out.resize(plans_.size());
    const RowFrame frame = rowFrame(row, hasVariable_);

    for (size_t i = 0; i < plans_.size(); ++i) {
        const Plan& p = plans_[i];
        Value& value = out[i];
        if (!p.wanted) {
            if (!isNull(value)) value = Null{};
            continue;
        }
        const bool present = frame.present(row, p.number);
        if (p.boolean) {
            value = present;
        } else if (!present || !p.known) {
            value = Null{};
        } else if (p.fixed) {
            if (size_t(p.fixedAt) + p.size > frame.dataEnd)
                throw CorruptError("column '" + text::toUtf8(def_.columns[i].name) +
                                   "' lies outside its row");
            decodeFixed(i, row.data() + p.fixedAt, p.size, value);
        } else if (p.varIndex >= frame.varCount) {
            value = Null{};
        } else if (p.type == ColumnType::Text) {
            decodeText(frame.variable(row, p.varIndex), holder<std::u16string>(value));
        } else {
            decodeVariable(i, frame.variable(row, p.varIndex), value);
        }
    }
}

void RowDecoder::decodeFixed(size_t column, const uint8_t* b, size_t size, Value& out) {
    const ColumnDef& c = def_.columns[column];
    switch (c.type) {
        case ColumnType::Byte:
            out = b[0];
            return;
        case ColumnType::Integer:
            out = int16_t(loadLE16(b));
            return;
        case ColumnType::Long:
            out = int32_t(loadLE32(b));
            return;
        case ColumnType::Currency:
            out = Currency{int64_t(loadLE64(b))};
            return;
        case ColumnType::Single:
            out = std::bit_cast<float>(loadLE32(b));
            return;
        case ColumnType::Double:
            out = std::bit_cast<double>(loadLE64(b));
            return;
        case ColumnType::DateTime:
            out = DateTime{std::bit_cast<double>(loadLE64(b))};
            return;
        case ColumnType::Guid: {
            Guid g;
            std::memcpy(g.bytes.data(), b, valueformat::kGuidSize);
            out = g;
            return;
        }
        case ColumnType::Numeric: {
            Decimal d;
            d.negative = b[valueformat::kNumericSign] & valueformat::kNumericNegative;
            d.precision = c.precision;
            d.scale = c.scale;
            for (size_t k = 0; k < valueformat::kNumericWords; ++k)
                d.magnitude[k] =
                    loadLE32(b + valueformat::kNumericMagnitude + sizeof(uint32_t) * k);
            out = d;
            return;
        }
        default:
            decodeVariable(column, ByteView(b, size), out);
    }
}

void RowDecoder::decodeVariable(size_t column, ByteView b, Value& out) {
    const ColumnDef& c = def_.columns[column];
    switch (c.type) {
        case ColumnType::Text:
            decodeText(b, holder<std::u16string>(out));
            return;
        case ColumnType::Binary: {
            auto& bytes = holder<Bytes>(out);
            bytes.assign(b.data(), b.data() + b.size());
            return;
        }
        case ColumnType::Memo:
            decodeText(longValues_.view(b, scratch_), holder<std::u16string>(out));
            return;
        case ColumnType::Ole:
            longValues_.read(b, holder<Bytes>(out));
            return;
        default: {
            // A fixed-size type kept in the variable area (seen in system tables).
            size_t size = fixedSizeOf(c.type);
            if (b.size() < size)
                throw CorruptError("value of " + std::to_string(b.size()) +
                                   " bytes is too short for its type");
            decodeFixed(column, b.data(), size, out);
        }
    }
}

}  // namespace jet
