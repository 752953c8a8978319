#pragma once

#include <functional>
#include <string>

#include "platform/db/TDataLink.h"

namespace db {

// The link of a control that shows and edits one field (an article memo). The control marks
// its text as changed with setModified(); the data set then asks for that text before it
// posts or moves, and the link hands it in through onUpdateData.
class TFieldDataLink : public TDataLink {
public:
    const std::u16string& FieldName() const { return fieldName_; }
    void setFieldName(std::u16string name);
    // The bound field while the data set is open and has it; null otherwise.
    TField* Field() const { return field_; }

    // The field and the data set accept changes and the link is not read-only.
    bool CanModify() const;
    // Starts editing only when CanModify(); refuses silently otherwise.
    bool Edit() override;

    bool Modified() const { return modified_; }
    void setModified() { modified_ = true; }
    // Drops the control's unsaved text: the control shows the field afresh.
    void Reset() { RecordChanged(nullptr); }

    // The control's reactions.
    std::function<void()> onDataChange;     // show the field's value afresh
    std::function<void()> onEditingChange;  // editing started or ended
    std::function<void()> onUpdateData;     // copy the unsaved text into Field()
    std::function<void()> onActiveChange;   // the data set opened or closed

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void bindField();

    std::u16string fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};

}  // namespace db
