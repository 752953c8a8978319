#pragma once

#include <string>
#include <string_view>

#include "jet/Value.h"
#include "platform/db/DbTypes.h"
#include "platform/db/RecordSource.h"

namespace db {

class TDataSet;

// One column of an open data set, seen through the current entry. Field objects exist while
// their data set is open: it creates one per column when it opens and frees them when it
// closes.
class TField {
public:
    TField(TDataSet& dataSet, int index, ColumnInfo info);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet& DataSet() const { return dataSet_; }
    int Index() const { return index_; }
    const std::u16string& FieldName() const { return info_.name; }
    TFieldType DataType() const { return dataType_; }
    jet::ColumnType EngineType() const { return info_.type; }
    // Text: the declared length in characters; 0 for types without one.
    int Size() const { return info_.size; }
    // Characters a grid column shows: the size for text, 10 otherwise.
    int DisplayWidth() const { return info_.type == jet::ColumnType::Text ? info_.size : 10; }
    bool Required() const { return info_.required; }
    // True for the columns the engine does not write (AutoNumber).
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool CanModify() const;

    // The current entry's value; Null when there is no current entry (empty view).
    jet::Value Value() const;
    bool IsNull() const;
    // The value as text; the empty text for Null and when there is no current entry.
    std::u16string AsString() const;

    // Setting needs the data set in dsEdit or dsInsert and a field that is not read-only.
    void setValue(jet::Value value);
    void setAsString(std::u16string_view text);
    void Clear() { setValue(jet::Null{}); }

private:
    TDataSet& dataSet_;
    int index_;
    ColumnInfo info_;
    TFieldType dataType_;
    bool readOnly_;
};

}  // namespace db
