#include "platform/db/TDataSet.h"

#include <algorithm>
#include <utility>

#include "jet/Error.h"
#include "jet/text/CaseFolding.h"
#include "jet/text/Unicode.h"
#include "platform/db/EDatabaseError.h"
#include "platform/db/ErrorDisplay.h"
#include "platform/db/FilterExpression.h"
#include "platform/db/RowTable.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"
#include "platform/db/ValueText.h"

namespace db {

TDataSet::TDataSet(std::string name) : TComponent(std::move(name)) {}

TDataSet::~TDataSet() {
    Close();
    for (TDataSource* source : std::vector<TDataSource*>(sources_))
        source->dataSetDestroyed();
}

// --- Opening and closing.

void TDataSet::setActive(bool on) {
    if (IsLoading()) {
        streamedActive_ = on;
        return;
    }
    if (on)
        Open();
    else
        Close();
}

void TDataSet::Open() {
    if (Active()) return;
    std::unique_ptr<RecordSource> source = OpenRecordSource();
    std::vector<ColumnInfo> columns = source->columns();
    std::vector<jet::ColumnType> types;
    std::vector<std::u16string> names;
    for (const ColumnInfo& c : columns) {
        types.push_back(c.type);
        names.push_back(c.name);
    }
    std::vector<bool> deferred(columns.size(), false);
    bool anyDeferred = false;
    for (size_t i = 0; i < columns.size(); ++i)
        for (const std::u16string& name : deferredNames_)
            if (jet::equalsIgnoreCase(name, columns[i].name)) deferred[i] = anyDeferred = true;
    auto rows = std::make_unique<RowTable>(types, deferred);
    const size_t limit = RowLimit();
    const RecordSource::SizeHint hint = source->sizeHint();
    rows->reserve(limit ? std::min(limit, hint.rows) : hint.rows, hint.textUnits);
    const RecordSource::RowVisitor append = [&](jet::RowId id, std::vector<jet::Value>& values) {
        rows->append(id, values);
        return limit == 0 || rows->rowCount() < limit;
    };
    if (anyDeferred) {
        std::vector<bool> held(deferred.size());
        for (size_t i = 0; i < deferred.size(); ++i)
            held[i] = !deferred[i];
        source->scan(held, append);
    } else {
        source->scan(append);
    }
    rows->shrinkToFit();

    source_ = std::move(source);
    columns_ = std::move(columns);
    columnNames_ = std::move(names);
    rows_ = std::move(rows);
    deferred_ = std::move(deferred);
    anyDeferred_ = anyDeferred;
    fetched_ = {};
    viewAll_ = true;
    view_.clear();
    try {
        if (filtered_) applyCriterion(filter_);
    } catch (...) {
        rows_.reset();
        source_.reset();
        throw;
    }
    for (size_t i = 0; i < columns_.size(); ++i)
        fields_.push_back(std::make_unique<TField>(*this, int(i), columns_[i]));
    cur_ = viewSize() ? 0 : -1;
    bof_ = true;
    eof_ = viewSize() == 0;
    state_ = dsBrowse;
    dataEvent(deUpdateState, Sync::Top);
}

void TDataSet::Close() {
    if (!Active()) return;
    clearEdit();
    cur_ = -1;
    bof_ = eof_ = true;
    state_ = dsInactive;
    dataEvent(deUpdateState, Sync::Top);
    fields_.clear();
    rows_.reset();
    source_.reset();
    fetched_ = {};
    view_ = {};
    viewAll_ = true;
}

void TDataSet::setDeferredFields(std::vector<std::u16string> names) {
    if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
    deferredNames_ = std::move(names);
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (!streamedActive_) return;
    try {
        Open();
    } catch (...) {
        showError(std::current_exception());
    }
}

// --- Fields.

TField& TDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        DatabaseError("Field index " + std::to_string(index) + " out of range", this);
    return *fields_[size_t(index)];
}

TField* TDataSet::FindField(std::u16string_view name) const {
    for (const auto& field : fields_)
        if (jet::equalsIgnoreCase(field->FieldName(), name)) return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::u16string_view name) const {
    TField* field = FindField(name);
    if (!field) DatabaseError("Field '" + jet::toUtf8(name) + "' not found", this);
    return *field;
}

// --- The cursor.

void TDataSet::checkActive() const {
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

size_t TDataSet::viewSize() const {
    if (!rows_) return 0;
    return viewAll_ ? rows_->rowCount() : view_.size();
}

uint32_t TDataSet::rowAt(size_t viewIndex) const {
    return viewAll_ ? uint32_t(viewIndex) : view_[viewIndex];
}

void TDataSet::First() {
    checkActive();
    CheckBrowseMode();
    toFirstOfView();
}

void TDataSet::toFirstOfView() {
    cur_ = viewSize() ? 0 : -1;
    bof_ = true;
    eof_ = viewSize() == 0;
    dataEvent(deDataSetChange, Sync::Top);
}

void TDataSet::Last() {
    checkActive();
    CheckBrowseMode();
    cur_ = int(viewSize()) - 1;
    eof_ = true;
    bof_ = viewSize() == 0;
    dataEvent(deDataSetChange, Sync::Bottom);
}

int TDataSet::MoveBy(int distance) {
    checkActive();
    CheckBrowseMode();
    const int size = int(viewSize());
    if (distance == 0) return 0;
    if (size == 0) {
        (distance > 0 ? eof_ : bof_) = true;
        return 0;
    }
    const int target = std::clamp(cur_ + distance, 0, size - 1);
    const int moved = target - cur_;
    if (distance > 0) {
        eof_ = moved < distance;
        bof_ = false;
    } else {
        bof_ = moved > distance;
        eof_ = false;
    }
    if (moved != 0) {
        cur_ = target;
        dataEvent(deDataSetScroll, Sync::Keep, moved);
    }
    return moved;
}

int TDataSet::RecNo() const {
    checkActive();
    if (state_ == dsInsert || cur_ < 0) return -1;
    return cur_ + 1;
}

void TDataSet::setRecNo(int number) {
    checkActive();
    CheckBrowseMode();
    if (number == RecNo()) return;
    const int size = int(viewSize());
    if (size == 0 && number == 1) return;  // nothing to move to: not an error
    if (number < 1 || number > size)
        throw jet::Error("There is no record number " + std::to_string(number) +
                         "; the view holds " + std::to_string(size) + " records.");
    cur_ = number - 1;
    bof_ = eof_ = false;
    dataEvent(deDataSetChange, Sync::Center);
}

int TDataSet::RecordCount() const {
    checkActive();
    return int(viewSize());
}

// --- The filter.

void TDataSet::applyCriterion(const std::u16string& text) {
    FilterExpression criterion(text, columnNames_);  // throws before anything changes
    bool readsDeferred = false;
    for (size_t i = 0; i < deferred_.size(); ++i)
        readsDeferred = readsDeferred || (deferred_[i] && criterion.names(i));
    std::vector<uint32_t> rows =
        readsDeferred ? selectReadingDeferred(criterion) : criterion.select(*rows_);
    if (rows.size() == rows_->rowCount()) {
        viewAll_ = true;  // every row meets it: no need to list them
        view_ = {};
    } else {
        viewAll_ = false;
        view_ = std::move(rows);
    }
}

void TDataSet::setFiltered(bool on) {
    if (on == filtered_) return;
    if (!Active()) {
        filtered_ = on;
        return;
    }
    CheckBrowseMode();
    if (on) {
        applyCriterion(filter_);
    } else {
        viewAll_ = true;
        view_ = {};
    }
    filtered_ = on;
    toFirstOfView();
}

void TDataSet::setFilter(std::u16string text) {
    if (text == filter_) return;
    if (filtered_ && Active()) {
        CheckBrowseMode();
        applyCriterion(text);
        toFirstOfView();
    }
    filter_ = std::move(text);
}

// --- Editing.

bool TDataSet::CanModify() const {
    return Active() && source_->updatable();
}

void TDataSet::clearEdit() {
    editValues_.clear();
    changed_.clear();
    modified_ = false;
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    checkActive();
    if (viewSize() == 0) {
        Insert();
        return;
    }
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
    editValues_ = shownValues(rowAt(size_t(cur_)));
    changed_.assign(columns_.size(), false);
    modified_ = false;
    setState(dsEdit);
    dataEvent(deRecordChange, Sync::Keep);
}

void TDataSet::Insert() {
    checkActive();
    CheckBrowseMode();
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
    editValues_.assign(columns_.size(), jet::Null{});
    changed_.assign(columns_.size(), false);
    modified_ = false;
    insertAt_ = cur_ < 0 ? 0 : cur_;
    setState(dsInsert);
    dataEvent(deDataSetChange, Sync::Keep);
}

void TDataSet::UpdateRecord() {
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError("Dataset not in edit or insert mode", this);
    if (updating_) return;
    updating_ = true;
    try {
        for (TDataSource* source : std::vector<TDataSource*>(sources_))
            if (source->Enabled())
                for (TDataLink* link : std::vector<TDataLink*>(source->Links()))
                    link->UpdateRecord();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataSet::Post() {
    checkActive();
    UpdateRecord();
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->Required() && !fields_[i]->ReadOnly() && jet::isNull(editValues_[i]))
            DatabaseError("Field '" + jet::toUtf8(fields_[i]->FieldName()) + "' must have a value");
    if (state_ == dsEdit) {
        const uint32_t row = rowAt(size_t(cur_));
        std::vector<std::pair<size_t, jet::Value>> changes;
        for (size_t i = 0; i < columns_.size(); ++i)
            if (changed_[i] && columns_[i].updatable) changes.emplace_back(i, editValues_[i]);
        if (!changes.empty()) {
            source_->updateRow(rows_->rowId(row), shownValues(row), changes);
            for (const auto& [column, value] : changes) {
                if (deferred_[column])
                    fetched_.values[column] = value;  // shownValues() made it the row's
                else
                    rows_->set(row, column, value);
            }
        }
    } else {
        std::vector<jet::Value> values = editValues_;
        for (size_t i = 0; i < columns_.size(); ++i)
            if (!columns_[i].updatable) values[i] = jet::Null{};
        const jet::RowId id = source_->insertRow(values);
        rows_->append(id, values);
        const uint32_t row = uint32_t(rows_->rowCount() - 1);
        if (!viewAll_) view_.push_back(row);
        cur_ = int(viewSize()) - 1;
        if (anyDeferred_) {
            // What was stored is what the new entry shows.
            fetched_ = {true, row, std::vector<jet::Value>(columns_.size()), nullptr};
            for (size_t i = 0; i < columns_.size(); ++i)
                if (deferred_[i]) fetched_.values[i] = values[i];
        }
    }
    clearEdit();
    bof_ = eof_ = false;
    setState(dsBrowse);
    dataEvent(deDataSetChange, Sync::Keep);
}

void TDataSet::Cancel() {
    if (state_ != dsEdit && state_ != dsInsert) return;
    clearEdit();
    setState(dsBrowse);
    dataEvent(deDataSetChange, Sync::Keep);
}

void TDataSet::Delete() {
    checkActive();
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (viewSize() == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
    const uint32_t row = rowAt(size_t(cur_));
    source_->deleteRow(rows_->rowId(row), shownValues(row));
    rows_->erase(row);
    fetched_ = {};
    if (!viewAll_) {
        view_.erase(view_.begin() + cur_);
        for (uint32_t& r : view_)
            if (r > row) --r;
    }
    if (cur_ >= int(viewSize())) cur_ = int(viewSize()) - 1;
    bof_ = eof_ = viewSize() == 0;
    clearEdit();
    if (state_ == dsEdit) setState(dsBrowse);
    dataEvent(deDataSetChange, Sync::Keep);
}

void TDataSet::CheckBrowseMode() {
    checkActive();
    if (state_ != dsEdit && state_ != dsInsert) return;
    UpdateRecord();
    if (modified_)
        Post();
    else
        Cancel();
}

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
        const auto at = std::lower_bound(byId.begin(), byId.end(),
                                         std::make_pair(id.packed(), uint32_t(0)));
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

void TDataSet::setFieldValue(TField& field, jet::Value value) {
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError("Dataset not in edit or insert mode", this);
    if (field.ReadOnly())
        DatabaseError("Field '" + jet::toUtf8(field.FieldName()) + "' cannot be modified");
    const size_t i = size_t(field.Index());
    editValues_[i] = std::move(value);
    changed_[i] = true;
    modified_ = true;
    dataEvent(deFieldChange, Sync::Keep, 0, &field);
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

// --- Announcements.

void TDataSet::setState(TDataSetState state) {
    if (state == state_) return;
    state_ = state;
    dataEvent(deUpdateState, Sync::Keep);
}

void TDataSet::placeWindow(TDataLink& link, Sync sync) const {
    const int count = DisplayCount();
    const int current = DisplayIndex();
    const int rows = link.bufferCount_;
    if (!Active() || current < 0) {
        link.first_ = 0;
        return;
    }
    int first = link.first_;
    switch (sync) {
        case Sync::Keep:
            break;
        case Sync::Top:
            first = current;
            break;
        case Sync::Bottom:
            first = current - rows + 1;
            break;
        case Sync::Center:
            first = current - (rows - 1) / 2;
            break;
    }
    // The current row inside the window, and the window as full as the view allows.
    first = std::min(first, current);
    first = std::max(first, current - rows + 1);
    first = std::min(first, std::max(0, count - rows));
    link.first_ = std::max(first, 0);
}

void TDataSet::dataEvent(TDataEvent event, Sync sync, int distance, TField* field) {
    // Leaving an entry forgets what was read of it: coming back reads it afresh.
    if (fetched_.valid && (cur_ < 0 || !rows_ || size_t(cur_) >= viewSize() ||
                           rowAt(size_t(cur_)) != fetched_.row))
        fetched_ = {};
    std::vector<TDataLink*> links;
    for (TDataSource* source : sources_)
        if (source->Enabled())
            links.insert(links.end(), source->Links().begin(), source->Links().end());
    for (TDataLink* link : links)
        placeWindow(*link, sync);
    ++announcing_;
    try {
        for (TDataLink* link : links)
            link->DataEvent(event, distance, field);
    } catch (...) {
        --announcing_;
        throw;
    }
    // Every link has shown the change; now the read that failed on the way is reported.
    if (--announcing_ == 0 && fetchError_) std::rethrow_exception(std::exchange(fetchError_, {}));
}

void TDataSet::addDataSource(TDataSource* source) {
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        sources_.push_back(source);
}

void TDataSet::removeDataSource(TDataSource* source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

}  // namespace db
