#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Value.h"
#include "platform/db/PageMapping.h"
#include "platform/db/TextArena.h"

namespace db {

// The rows of a table held in memory in a compact form: the text of each Text/Memo column in
// one UTF-16 arena with a start and a length per row, whole numbers as int32, everything else
// as engine values. Row order is the engine's order; rows are addressed by their index.
// Columns marked in `deferred` hold nothing: their values stay in the file, and value() gives
// Null for them.
class RowTable {
public:
    explicit RowTable(const std::vector<jet::ColumnType>& types,
                      const std::vector<bool>& deferred = {});

    size_t rowCount() const { return rowIds_.size(); }
    size_t columnCount() const { return columns_.size(); }

    // Room for `rows` rows and `textUnits` UTF-16 code units in each text column, from what the
    // engine tells before the rows are read. Only a hint: room that cannot be had is left to
    // growth, and text room never written costs address space only.
    void reserve(size_t rows, size_t textUnits);
    // Values of the wrong kind for a column throw jet::Error.
    void append(jet::RowId id, const std::vector<jet::Value>& values);
    void set(size_t row, size_t column, const jet::Value& value);
    void erase(size_t row);
    // Gives back the growth reserve once every row is in: the unused end of each text arena at
    // no cost, the row arrays (a copy) only when much of them is unused.
    void shrinkToFit();

    jet::RowId rowId(size_t row) const { return jet::RowId::unpack(rowIds_[row]); }
    bool isNull(size_t row, size_t column) const;
    jet::Value value(size_t row, size_t column) const;
    std::vector<jet::Value> values(size_t row) const;

    bool isText(size_t column) const { return columns_[column].kind == Kind::Text; }
    bool isDeferred(size_t column) const { return columns_[column].kind == Kind::Deferred; }
    // Text columns only: the stored text, empty for Null.
    std::u16string_view text(size_t row, size_t column) const {
        const Column& c = columns_[column];
        const uint32_t length = c.length[row];
        if (length == kNullLength) return {};
        return std::u16string_view(c.arena.data() + c.begin[row], length);
    }

    // Raw access to a text column for scans over every row: length[row] is kNullLength for
    // Null, else the text is arena[begin[row], begin[row] + length[row]). While `ordered`,
    // the texts lie in the arena in row order (a scan may then search the arena as a whole);
    // a changed value moves its row's text to the end and clears it.
    static constexpr uint32_t kNullLength = 0xFFFFFFFFu;
    struct TextColumn {
        const char16_t* arena;
        size_t arenaSize;
        const uint32_t* begin;
        const uint32_t* length;
        bool ordered;
    };
    TextColumn textColumn(size_t column) const {
        const Column& c = columns_[column];
        return {c.arena.data(), c.arena.size(), c.begin.data(), c.length.data(), c.ordered};
    }

    // Bytes held (capacity of every buffer), and the UTF-16 bytes of the text values.
    size_t memoryBytes() const;
    size_t textBytes() const;

private:
    enum class Kind { Text, Int, Other, Deferred };
    // A row array: a million rows' worth is megabytes, kept in mappings of its own.
    template <typename T>
    using Array = std::vector<T, MappedAllocator<T>>;
    struct Column {
        Kind kind = Kind::Other;
        jet::ColumnType type = jet::ColumnType::Text;
        TextArena arena;         // Text
        Array<uint32_t> begin;   // Text
        Array<uint32_t> length;  // Text; kNullLength for Null
        bool ordered = true;     // Text: see TextColumn
        Array<int32_t> ints;     // Int
        Array<uint8_t> nulls;    // Int: 1 for Null
        std::vector<jet::Value> others;
    };

    static void check(const Column& c, const jet::Value& value);
    static void appendTo(Column& c, const jet::Value& value);
    static void storeAt(Column& c, size_t row, const jet::Value& value);

    std::vector<Column> columns_;
    Array<uint32_t> rowIds_;  // packed jet::RowId
};

}  // namespace db
