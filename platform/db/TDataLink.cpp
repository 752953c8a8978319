#include "platform/db/TDataLink.h"

#include <algorithm>

#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"

namespace db {

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    if (source_) source_->removeLink(this);
}

void TDataLink::setDataSource(TDataSource* source) {
    if (source == source_) return;
    if (source_) source_->removeLink(this);
    source_ = source;
    if (source_) source_->addLink(this);
    refreshState();
}

TDataSet* TDataLink::DataSet() const {
    return source_ ? source_->DataSet() : nullptr;
}

void TDataLink::setBufferCount(int count) {
    bufferCount_ = std::max(count, 1);
    if (TDataSet* dataSet = DataSet(); dataSet && active_)
        dataSet->placeWindow(*this, TDataSet::Sync::Keep);
}

int TDataLink::ActiveRecord() const {
    const TDataSet* dataSet = DataSet();
    if (!active_ || !dataSet || dataSet->DisplayIndex() < 0) return 0;
    return dataSet->DisplayIndex() - first_;
}

int TDataLink::RecordCount() const {
    const TDataSet* dataSet = DataSet();
    if (!active_ || !dataSet) return 0;
    return std::clamp(dataSet->DisplayCount() - first_, 0, bufferCount_);
}

std::u16string TDataLink::RecordText(int row, int fieldIndex) const {
    const TDataSet* dataSet = DataSet();
    if (!active_ || !dataSet || row < 0 || row >= RecordCount()) return {};
    return dataSet->DisplayText(first_ + row, fieldIndex);
}

bool TDataLink::Edit() {
    if (!readOnly_ && source_ && active_) {
        TDataSet* dataSet = DataSet();
        if (source_->State() == dsBrowse && dataSet->CanModify()) source_->Edit();
    }
    return editing_;
}

void TDataLink::UpdateRecord() {
    if (updating_) return;
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::refreshState() {
    const TDataSet* dataSet = DataSet();
    const bool active = source_ && source_->Enabled() && dataSet && dataSet->Active();
    const TDataSetState state = active ? dataSet->State() : dsInactive;
    const bool editing = state == dsEdit || state == dsInsert;
    if (active != active_) {
        active_ = active;
        if (active) dataSet->placeWindow(*this, TDataSet::Sync::Top);
        ActiveChanged();
    }
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, int distance, TField* field) {
    switch (event) {
        case deUpdateState:
            refreshState();
            break;
        case deDataSetChange:
            DataSetChanged();
            break;
        case deDataSetScroll:
            DataSetScrolled(distance);
            break;
        case deRecordChange:
            RecordChanged(nullptr);
            break;
        case deFieldChange:
            RecordChanged(field);
            break;
    }
}

}  // namespace db
