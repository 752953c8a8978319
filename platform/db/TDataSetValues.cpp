// TDataSet: the values of the current entry, the fields read from the file only when wanted,
// and the text the links show.

#include "platform/db/TDataSet.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "platform/db/FilterExpression.h"
#include "platform/db/RowTable.h"
#include "platform/db/TField.h"
#include "platform/db/ValueText.h"

namespace db {

jet::Value TDataSet::fieldValue(int index) const {
    if (state_ == dsEdit || state_ == dsInsert) return editValues_[size_t(index)];
    if (!Active() || cur_ < 0) return jet::Null{};
    const uint32_t row = rowAt(size_t(cur_));
    if (deferred_[size_t(index)]) return deferredValues(row)[size_t(index)];
    return rows_->value(row, size_t(index));
}

// --- Fields read on demand.

void TDataSet::readDeferred(uint32_t row, std::vector<jet::Value>& out) const {
    out.assign(columns_.size(), jet::Null{});
    // The AutoNumber is read too: another program may have removed the entry and put another
    // one in its place.
    std::vector<bool> wanted = deferred_;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].autoIncrement) wanted[i] = true;
    std::vector<jet::Value> read;
    if (!source_->readRow(rows_->rowId(row), wanted, read) || read.size() != columns_.size())
        return;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (wanted[i] && !deferred_[i] && read[i] != rows_->value(row, i)) return;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (deferred_[i]) out[i] = std::move(read[i]);
}

const std::vector<jet::Value>& TDataSet::deferredValues(uint32_t row) const {
    if (fetched_.valid && fetched_.row == row) return fetched_.values;
    Fetched fetched;
    fetched.valid = true;
    fetched.row = row;
    try {
        readDeferred(row, fetched.values);
    } catch (...) {
        if (!announcing_) throw;
        fetched.error = std::current_exception();
        if (!fetchError_) fetchError_ = fetched.error;
        fetched.values.assign(columns_.size(), jet::Null{});
    }
    fetched_ = std::move(fetched);
    return fetched_.values;
}

std::vector<jet::Value> TDataSet::shownValues(uint32_t row) const {
    std::vector<jet::Value> values = rows_->values(row);
    if (!anyDeferred_) return values;
    const std::vector<jet::Value>& deferred = deferredValues(row);
    // Null was shown for what could not be read: nothing may be changed on that ground.
    if (fetched_.error) std::rethrow_exception(fetched_.error);
    for (size_t i = 0; i < values.size(); ++i)
        if (deferred_[i]) values[i] = deferred[i];
    return values;
}

std::vector<uint32_t> TDataSet::selectReadingDeferred(const FilterExpression& criterion) const {
    // Where each entry held lies in the storage.
    const size_t count = rows_->rowCount();
    std::vector<std::pair<uint32_t, uint32_t>> byId(count);
    for (size_t row = 0; row < count; ++row)
        byId[row] = {rows_->rowId(row).packed(), uint32_t(row)};
    std::sort(byId.begin(), byId.end());

    // The entries are put together in slices with their deferred values, each slice tested
    // and dropped, so that no more than a slice of those values is in memory at once.
    std::vector<jet::ColumnType> types;
    for (const ColumnInfo& c : columns_)
        types.push_back(c.type);
    constexpr size_t kSlice = 4096;
    std::vector<uint32_t> out;
    std::vector<bool> seen(count, false);
    auto slice = std::make_unique<RowTable>(types);
    std::vector<uint32_t> sliceRows;
    const auto test = [&] {
        for (size_t k = 0; k < sliceRows.size(); ++k)
            if (criterion.matches(*slice, k)) out.push_back(sliceRows[k]);
        slice = std::make_unique<RowTable>(types);
        sliceRows.clear();
    };
    const auto add = [&](uint32_t row, const std::vector<jet::Value>* read) {
        std::vector<jet::Value> values = rows_->values(row);
        for (size_t i = 0; i < values.size(); ++i)
            if (deferred_[i] && read) values[i] = (*read)[i];
        slice->append(rows_->rowId(row), values);
        sliceRows.push_back(row);
        if (sliceRows.size() == kSlice) test();
    };
    std::vector<bool> wanted = deferred_;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].autoIncrement) wanted[i] = true;
    source_->scan(wanted, [&](jet::RowId id, std::vector<jet::Value>& read) {
        const auto at =
            std::lower_bound(byId.begin(), byId.end(), std::make_pair(id.packed(), uint32_t(0)));
        if (at == byId.end() || at->first != id.packed()) return true;  // not an entry held
        const uint32_t row = at->second;
        bool same = read.size() == columns_.size();
        for (size_t i = 0; same && i < columns_.size(); ++i)
            if (wanted[i] && !deferred_[i]) same = read[i] == rows_->value(row, i);
        seen[row] = true;
        add(row, same ? &read : nullptr);
        return true;
    });
    for (size_t row = 0; row < count; ++row)
        if (!seen[row]) add(uint32_t(row), nullptr);  // no longer stored: Null
    test();
    std::sort(out.begin(), out.end());
    return out;
}

// --- What the links show.

int TDataSet::DisplayCount() const {
    return int(viewSize()) + (state_ == dsInsert ? 1 : 0);
}

int TDataSet::DisplayIndex() const {
    return state_ == dsInsert ? insertAt_ : cur_;
}

std::u16string TDataSet::DisplayText(int displayRow, int fieldIndex) const {
    if (!Active() || displayRow < 0 || displayRow >= DisplayCount() || fieldIndex < 0 ||
        fieldIndex >= FieldCount())
        return {};
    int viewIndex = displayRow;
    if (state_ == dsInsert) {
        if (displayRow == insertAt_) return valueText(editValues_[size_t(fieldIndex)]);
        if (displayRow > insertAt_) --viewIndex;
    } else if (state_ == dsEdit && displayRow == cur_) {
        return valueText(editValues_[size_t(fieldIndex)]);
    }
    const uint32_t row = rowAt(size_t(viewIndex));
    if (deferred_[size_t(fieldIndex)]) {
        // A repaint must not fail: what cannot be read shows as nothing.
        try {
            if (viewIndex == cur_) return valueText(deferredValues(row)[size_t(fieldIndex)]);
            std::vector<jet::Value> values;
            readDeferred(row, values);
            return valueText(values[size_t(fieldIndex)]);
        } catch (...) {
            return {};
        }
    }
    if (rows_->isText(size_t(fieldIndex)))
        return std::u16string(rows_->text(row, size_t(fieldIndex)));
    return valueText(rows_->value(row, size_t(fieldIndex)));
}

size_t TDataSet::MemoryBytes() const {
    if (!rows_) return 0;
    return rows_->memoryBytes() + view_.capacity() * sizeof(uint32_t) +
           fields_.capacity() * sizeof(fields_[0]) + fields_.size() * sizeof(TField);
}

size_t TDataSet::TextBytes() const {
    return rows_ ? rows_->textBytes() : 0;
}

}  // namespace db
