// TDataSet: editing an entry, adding and deleting one, and writing the change to the store.

#include "platform/db/TDataSet.h"

#include <utility>

#include "platform/db/EDatabaseError.h"
#include "platform/db/RowTable.h"
#include "platform/db/TDataLink.h"
#include "platform/db/TDataSource.h"
#include "platform/db/TField.h"
#include "text/Utf8.h"

namespace db {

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
            DatabaseError("Field '" + text::toUtf8(fields_[i]->FieldName()) +
                          "' must have a value");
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

void TDataSet::setFieldValue(TField& field, jet::Value value) {
    if (state_ != dsEdit && state_ != dsInsert)
        DatabaseError("Dataset not in edit or insert mode", this);
    if (field.ReadOnly())
        DatabaseError("Field '" + text::toUtf8(field.FieldName()) + "' cannot be modified");
    const size_t i = size_t(field.Index());
    editValues_[i] = std::move(value);
    changed_[i] = true;
    modified_ = true;
    dataEvent(deFieldChange, Sync::Keep, 0, &field);
}

}  // namespace db
