#pragma once

#include <functional>

#include "platform/db/TDataLink.h"

namespace db {

// The data source's change event: reports every change of the current entry (field null) and
// of single fields of it.
class DataChangeLink : public TDataLink {
public:
    std::function<void(TField* field)> onDataChange;

protected:
    void ActiveChanged() override { RecordChanged(nullptr); }
    void RecordChanged(TField* field) override {
        if (onDataChange) onDataChange(field);
    }
};

}  // namespace db
