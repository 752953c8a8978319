#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Value.h"
#include "platform/db/DbTypes.h"
#include "platform/db/RecordSource.h"
#include "platform/db/TComponent.h"

namespace db {

class FilterExpression;
class RowTable;
class TDataLink;
class TDataSource;
class TField;

// A client-side static cursor: the whole row set is read once when the data set opens and
// held in memory (but for the fields read on demand, see DeferredFields); the entry view (all
// rows, or those that meet the filter), the moves and the filters work on that copy, while
// posts and deletes go to the engine at once.
//
// Before every move and every change of the view a pending edit is settled
// (CheckBrowseMode). Changes are announced to the data links of the data sources that use
// this data set. Failures of the component carry its name ("ADOTable1: ..."); engine
// failures carry the engine's message.
class TDataSet : public TComponent {
public:
    explicit TDataSet(std::string name = {});
    ~TDataSet() override;

    // --- Opening and closing.
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != dsInactive; }
    // While loading only stored; Loaded() opens.
    void setActive(bool on);
    void Open();
    // Drops a pending edit without storing it.
    void Close();
    // Opens when Active was set while loading; a failure is reported through the error
    // display, and the data set stays closed.
    void Loaded() override;

    // --- Fields (none while closed).
    int FieldCount() const { return int(fields_.size()); }
    TField& Fields(int index) const;
    TField* FindField(std::u16string_view name) const;  // letter case ignored
    TField& FieldByName(std::u16string_view name) const;

    // --- The cursor. Moves settle a pending edit first and fail on a closed data set.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to `distance` entries; returns how far it went.
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return !Active() || viewSize() == 0; }
    // Position of the current entry in the view, from 1; -1 for an empty view and while a
    // new entry is composed.
    int RecNo() const;
    void setRecNo(int number);
    int RecordCount() const;
    // True while record numbers map straight onto the table (no filter on).
    bool IsSequenced() const { return Active() && !filtered_; }

    // --- Fields read on demand (names; letter case ignored; names the table lacks are left
    // alone). Their values are not held in memory. The current entry's are read from the
    // storage when first asked for, and kept as read while the entry stays current, so that
    // what it shows, an edit of it and the check of a change against the storage all see the
    // same values; coming back to an entry reads it afresh. An entry the storage no longer
    // holds shows Null there. A filter that names such a field reads it for every entry. Set
    // while closed.
    const std::vector<std::u16string>& DeferredFields() const { return deferredNames_; }
    void setDeferredFields(std::vector<std::u16string> names);

    // --- The filter.
    const std::u16string& Filter() const { return filter_; }
    void setFilter(std::u16string text);
    bool Filtered() const { return filtered_; }
    void setFiltered(bool on);

    // --- Editing.
    bool CanModify() const;
    bool Modified() const { return modified_; }
    void Edit();
    void Insert();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    // Every data link hands in its unsaved text.
    void UpdateRecord();

    // --- The rows as the links' windows show them: the view, with the new entry at its
    // place while one is composed.
    int DisplayCount() const;
    int DisplayIndex() const;  // the current entry's row; -1 when there is none
    std::u16string DisplayText(int displayRow, int fieldIndex) const;

    // Bytes held by the open data set's rows and view, and the UTF-16 bytes of its text.
    size_t MemoryBytes() const;
    size_t TextBytes() const;

protected:
    // The row set to read; engine failures pass through.
    virtual std::unique_ptr<RecordSource> OpenRecordSource() = 0;
    // Most rows to read; 0 = all.
    virtual size_t RowLimit() const { return 0; }

private:
    friend class TField;
    friend class TDataSource;
    friend class TDataLink;

    // Where a link's window goes when the cursor or the view changes.
    enum class Sync { Keep, Top, Bottom, Center };

    void checkActive() const;
    size_t viewSize() const;
    uint32_t rowAt(size_t viewIndex) const;
    void applyCriterion(const std::u16string& text);
    void toFirstOfView();
    void setState(TDataSetState state);
    void dataEvent(TDataEvent event, Sync sync, int distance = 0, TField* field = nullptr);
    void placeWindow(TDataLink& link, Sync sync) const;
    void clearEdit();

    jet::Value fieldValue(int index) const;
    void setFieldValue(TField& field, jet::Value value);

    // Reads the deferred values of `row` from the storage into `out` (one per column, Null
    // for the others); Null throughout when the storage no longer holds that entry.
    void readDeferred(uint32_t row, std::vector<jet::Value>& out) const;
    // The current entry's deferred values as read while it is current. A failed read while
    // the links are told of a change leaves Null and is reported once they all were told.
    const std::vector<jet::Value>& deferredValues(uint32_t row) const;
    // Every value of `row` as shown: the deferred ones from deferredValues(). Throws the
    // reason when they could not be read.
    std::vector<jet::Value> shownValues(uint32_t row) const;
    std::vector<uint32_t> selectReadingDeferred(const FilterExpression& criterion) const;

    void addDataSource(TDataSource* source);
    void removeDataSource(TDataSource* source);

    TDataSetState state_ = dsInactive;
    bool streamedActive_ = false;
    std::unique_ptr<RecordSource> source_;
    std::vector<ColumnInfo> columns_;
    std::vector<std::u16string> columnNames_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::unique_ptr<RowTable> rows_;
    std::vector<std::u16string> deferredNames_;
    std::vector<bool> deferred_;  // per column while open
    bool anyDeferred_ = false;
    struct Fetched {
        bool valid = false;
        uint32_t row = 0;
        std::vector<jet::Value> values;  // one per column; Null where not deferred
        std::exception_ptr error;        // the read failed: values are Null
    };
    mutable Fetched fetched_;                // of the current entry
    int announcing_ = 0;                     // depth of dataEvent
    mutable std::exception_ptr fetchError_;  // a read that failed while announcing
    bool viewAll_ = true;                    // the view is every row, in order
    std::vector<uint32_t> view_;             // else: the rows in the view
    int cur_ = -1;                           // view index of the current entry
    bool bof_ = true;
    bool eof_ = true;
    std::u16string filter_;
    bool filtered_ = false;
    // The pending edit.
    std::vector<jet::Value> editValues_;
    std::vector<bool> changed_;
    bool modified_ = false;
    int insertAt_ = 0;  // display row of the new entry
    bool updating_ = false;
    std::vector<TDataSource*> sources_;
};

}  // namespace db
