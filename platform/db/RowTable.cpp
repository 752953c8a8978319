#include "platform/db/RowTable.h"

#include <algorithm>
#include <limits>
#include <new>

#include "jet/Error.h"

namespace db {

RowTable::RowTable(const std::vector<jet::ColumnType>& types, const std::vector<bool>& deferred) {
    columns_.resize(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        Column& c = columns_[i];
        c.type = types[i];
        if (i < deferred.size() && deferred[i]) {
            c.kind = Kind::Deferred;
            continue;
        }
        switch (types[i]) {
            case jet::ColumnType::Text:
            case jet::ColumnType::Memo:
                c.kind = Kind::Text;
                break;
            case jet::ColumnType::Boolean:
            case jet::ColumnType::Byte:
            case jet::ColumnType::Integer:
            case jet::ColumnType::Long:
                c.kind = Kind::Int;
                break;
            default:
                c.kind = Kind::Other;
        }
    }
}

void RowTable::check(const Column& c, const jet::Value& value) {
    if (jet::isNull(value)) return;
    switch (c.kind) {
        case Kind::Text:
            if (!std::holds_alternative<std::u16string>(value))
                throw jet::Error("A text column was given a value of another type.");
            if (std::get<std::u16string>(value).size() >= kNullLength - c.arena.size())
                throw jet::Error("The table is too large to be held in memory.");
            return;
        case Kind::Int:
            if (!std::holds_alternative<bool>(value) && !std::holds_alternative<uint8_t>(value) &&
                !std::holds_alternative<int16_t>(value) && !std::holds_alternative<int32_t>(value))
                throw jet::Error("A number column was given a value of another type.");
            return;
        case Kind::Other:
        case Kind::Deferred:
            return;
    }
}

namespace {

// A checked number column's value as an int32.
int32_t numberOf(const jet::Value& value) {
    if (const auto* i32 = std::get_if<int32_t>(&value)) return *i32;
    if (const auto* i16 = std::get_if<int16_t>(&value)) return *i16;
    if (const auto* u8 = std::get_if<uint8_t>(&value)) return *u8;
    if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    return 0;  // Null
}

}  // namespace

// Every row of a table passes here when it is read: kept free of anything but the copy.
inline void RowTable::appendTo(Column& c, const jet::Value& value) {
    switch (c.kind) {
        case Kind::Text:
            if (const auto* text = std::get_if<std::u16string>(&value)) {
                c.begin.push_back(uint32_t(c.arena.size()));
                c.length.push_back(uint32_t(text->size()));
                c.arena.append(text->data(), text->size());
            } else {
                c.begin.push_back(0);
                c.length.push_back(kNullLength);
            }
            return;
        case Kind::Int:
            c.ints.push_back(numberOf(value));
            c.nulls.push_back(jet::isNull(value));
            return;
        case Kind::Other:
            c.others.push_back(value);
            return;
        case Kind::Deferred:
            return;
    }
}

void RowTable::storeAt(Column& c, size_t row, const jet::Value& value) {
    const bool null = jet::isNull(value);
    switch (c.kind) {
        case Kind::Text: {
            uint32_t begin = 0, length = kNullLength;
            if (!null) {
                const auto& text = std::get<std::u16string>(value);
                begin = uint32_t(c.arena.size());
                length = uint32_t(text.size());
                c.arena.append(text.data(), text.size());
                c.ordered = false;
            }
            c.begin[row] = begin;  // the old text stays in the arena unused
            c.length[row] = length;
            return;
        }
        case Kind::Int:
            c.ints[row] = numberOf(value);
            c.nulls[row] = null;
            return;
        case Kind::Other:
            c.others[row] = value;
            return;
        case Kind::Deferred:
            return;
    }
}

void RowTable::append(jet::RowId id, const std::vector<jet::Value>& values) {
    if (values.size() != columns_.size())
        throw jet::Error("A row does not have one value per column.");
    if (rowIds_.size() == std::numeric_limits<uint32_t>::max())
        throw jet::Error("The table is too large to be held in memory.");
    // Checked first, so that a refused row leaves no partial values behind.
    for (size_t i = 0; i < columns_.size(); ++i)
        check(columns_[i], values[i]);
    for (size_t i = 0; i < columns_.size(); ++i)
        appendTo(columns_[i], values[i]);
    rowIds_.push_back(id.packed());
}

void RowTable::set(size_t row, size_t column, const jet::Value& value) {
    check(columns_[column], value);
    storeAt(columns_[column], row, value);
}

void RowTable::erase(size_t row) {
    for (Column& c : columns_) {
        switch (c.kind) {
            case Kind::Text:
                c.begin.erase(c.begin.begin() + row);
                c.length.erase(c.length.begin() + row);
                break;
            case Kind::Int:
                c.ints.erase(c.ints.begin() + row);
                c.nulls.erase(c.nulls.begin() + row);
                break;
            case Kind::Other:
                c.others.erase(c.others.begin() + row);
                break;
            case Kind::Deferred:
                break;
        }
    }
    rowIds_.erase(rowIds_.begin() + row);
}

void RowTable::reserve(size_t rows, size_t textUnits) {
    rows = std::min<size_t>(rows, std::numeric_limits<uint32_t>::max());
    textUnits = std::min<size_t>(textUnits, kNullLength);
    // A stale or damaged hint may ask for more than can be had; the rows still fit by growing.
    try {
        rowIds_.reserve(rows);
        for (Column& c : columns_) {
            switch (c.kind) {
                case Kind::Text:
                    c.begin.reserve(rows);
                    c.length.reserve(rows);
                    break;
                case Kind::Int:
                    c.ints.reserve(rows);
                    c.nulls.reserve(rows);
                    break;
                case Kind::Other:
                    c.others.reserve(rows);
                    break;
                case Kind::Deferred:
                    break;
            }
        }
    } catch (const std::bad_alloc&) {
    }
    for (Column& c : columns_) {
        try {
            if (c.kind == Kind::Text) c.arena.reserve(textUnits);
        } catch (const std::bad_alloc&) {
        }
    }
}

namespace {

// Copying a row array costs a fresh run of memory; worth it only to free a large part.
template <class Vector>
void shrinkIfWasteful(Vector& v) {
    if (v.capacity() - v.size() > v.capacity() / 4) v.shrink_to_fit();
}

}  // namespace

void RowTable::shrinkToFit() {
    for (Column& c : columns_) {
        c.arena.shrinkToFit();
        shrinkIfWasteful(c.begin);
        shrinkIfWasteful(c.length);
        shrinkIfWasteful(c.ints);
        shrinkIfWasteful(c.nulls);
        shrinkIfWasteful(c.others);
    }
    shrinkIfWasteful(rowIds_);
}

bool RowTable::isNull(size_t row, size_t column) const {
    const Column& c = columns_[column];
    switch (c.kind) {
        case Kind::Text:
            return c.length[row] == kNullLength;
        case Kind::Int:
            return c.nulls[row];
        case Kind::Other:
            return jet::isNull(c.others[row]);
        case Kind::Deferred:
            return true;
    }
    return true;
}

jet::Value RowTable::value(size_t row, size_t column) const {
    const Column& c = columns_[column];
    switch (c.kind) {
        case Kind::Text:
            if (c.length[row] == kNullLength) return jet::Null{};
            return std::u16string(text(row, column));
        case Kind::Int: {
            if (c.nulls[row]) return jet::Null{};
            const int32_t n = c.ints[row];
            switch (c.type) {
                case jet::ColumnType::Boolean:
                    return n != 0;
                case jet::ColumnType::Byte:
                    return uint8_t(n);
                case jet::ColumnType::Integer:
                    return int16_t(n);
                default:
                    return n;
            }
        }
        case Kind::Other:
            return c.others[row];
        case Kind::Deferred:
            return jet::Null{};
    }
    return jet::Null{};
}

std::vector<jet::Value> RowTable::values(size_t row) const {
    std::vector<jet::Value> out;
    out.reserve(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i)
        out.push_back(value(row, i));
    return out;
}

size_t RowTable::memoryBytes() const {
    size_t total = sizeof(*this) + columns_.capacity() * sizeof(Column) +
                   rowIds_.capacity() * sizeof(uint32_t);
    for (const Column& c : columns_) {
        total += c.arena.capacity() * sizeof(char16_t) + c.begin.capacity() * sizeof(uint32_t) +
                 c.length.capacity() * sizeof(uint32_t) + c.ints.capacity() * sizeof(int32_t) +
                 c.nulls.capacity() + c.others.capacity() * sizeof(jet::Value);
        for (const jet::Value& v : c.others) {
            if (const auto* s = std::get_if<std::u16string>(&v))
                total += s->capacity() * sizeof(char16_t);
            else if (const auto* b = std::get_if<jet::Bytes>(&v))
                total += b->capacity();
        }
    }
    return total;
}

size_t RowTable::textBytes() const {
    size_t total = 0;
    for (size_t col = 0; col < columns_.size(); ++col) {
        const Column& c = columns_[col];
        if (c.kind != Kind::Text) continue;
        for (uint32_t length : c.length)
            if (length != kNullLength) total += size_t(length) * sizeof(char16_t);
    }
    return total;
}

}  // namespace db
