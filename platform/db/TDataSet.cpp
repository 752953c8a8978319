#include "platform/db/TDataSet.h"

#include <algorithm>
#include <utility>

#include "jet/Error.h"
#include "platform/db/EDatabaseError.h"
#include "platform/db/ErrorDisplay.h"
#include "platform/db/FilterExpression.h"
#include "platform/db/RowTable.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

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
            if (text::equalsIgnoreCase(name, columns[i].name)) deferred[i] = anyDeferred = true;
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
        if (text::equalsIgnoreCase(field->FieldName(), name)) return field.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::u16string_view name) const {
    TField* field = FindField(name);
    if (!field) DatabaseError("Field '" + text::toUtf8(name) + "' not found", this);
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
    if (fetched_.valid &&
        (cur_ < 0 || !rows_ || size_t(cur_) >= viewSize() || rowAt(size_t(cur_)) != fetched_.row))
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
