#include "platform/db/TFieldDataLink.h"

#include "platform/db/TDataSet.h"
#include "platform/db/TField.h"

namespace db {

void TFieldDataLink::setFieldName(std::u16string name) {
    fieldName_ = std::move(name);
    bindField();
    RecordChanged(nullptr);
}

void TFieldDataLink::bindField() {
    TDataSet* dataSet = DataSet();
    field_ = Active() && dataSet && !fieldName_.empty() ? dataSet->FindField(fieldName_) : nullptr;
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && field_ && field_->CanModify();
}

bool TFieldDataLink::Edit() {
    if (CanModify()) TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::ActiveChanged() {
    bindField();
    modified_ = false;
    if (onActiveChange) onActiveChange();
    if (onDataChange) onDataChange();
}

void TFieldDataLink::EditingChanged() {
    if (onEditingChange) onEditingChange();
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (field && field != field_) return;
    modified_ = false;
    if (onDataChange) onDataChange();
}

void TFieldDataLink::UpdateData() {
    if (!modified_) return;
    if (field_ && onUpdateData) onUpdateData();
    modified_ = false;
}

}  // namespace db
