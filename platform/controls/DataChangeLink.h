#pragma once

#include <functional>

#include "platform/db/TDataLink.h"

namespace controls {

// Reports every change of the current entry (field null) and of single fields of it, like a
// data source's data-change event.
class DataChangeLink : public db::TDataLink {
public:
    std::function<void(db::TField* field)> onDataChange;

protected:
    void ActiveChanged() override { RecordChanged(nullptr); }
    void RecordChanged(db::TField* field) override {
        if (onDataChange) onDataChange(field);
    }
};

}  // namespace controls
