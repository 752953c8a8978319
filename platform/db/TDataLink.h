#pragma once

#include <string>

#include "platform/db/DbTypes.h"

namespace db {

class TDataSet;
class TDataSource;
class TField;

// The tie of one data-aware control to a data source. The control overrides the
// notifications it needs; the data set keeps the link's window of rows (BufferCount rows,
// the current one at ActiveRecord) in step with the cursor.
class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return source_; }
    void setDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The data set is open and the data source enabled.
    bool Active() const { return active_; }
    // The data set is in dsEdit or dsInsert.
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }

    // The window: how many rows the control shows, which of them is current, how many of
    // them hold an entry, and the text of one of them.
    int BufferCount() const { return bufferCount_; }
    void setBufferCount(int count);
    int ActiveRecord() const;
    int RecordCount() const;
    int FirstRecord() const { return first_; }  // display row shown at the top
    std::u16string RecordText(int row, int fieldIndex) const;

    // Asks for editing of the current entry (the data source's AutoEdit decides); returns
    // whether the data set is editing now. Never throws for a data set that cannot be
    // changed: the request is just not granted.
    virtual bool Edit();
    // Hands in this control's unsaved text.
    void UpdateRecord();

protected:
    // Entry point of every announcement; dispatches to the notifications below.
    virtual void DataEvent(TDataEvent event, int distance, TField* field);
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    // `field` null: the whole entry.
    virtual void RecordChanged(TField* /*field*/) {}
    // Copy unsaved text into the current entry's fields.
    virtual void UpdateData() {}

private:
    friend class TDataSet;
    friend class TDataSource;

    void refreshState();
    void sourceGone() { source_ = nullptr; }

    TDataSource* source_ = nullptr;
    bool readOnly_ = false;
    bool active_ = false;
    bool editing_ = false;
    bool updating_ = false;
    int bufferCount_ = 1;
    int first_ = 0;
};

}  // namespace db
