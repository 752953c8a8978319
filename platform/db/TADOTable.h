#pragma once

#include <string>

#include "platform/db/DbTypes.h"
#include "platform/db/TDataSet.h"

namespace db {

class TADOConnection;

// A table of a connection's database, read into a client-side static cursor.
class TADOTable : public TDataSet {
public:
    explicit TADOTable(std::string name = {});
    ~TADOTable() override;

    TADOConnection* Connection() const { return connection_; }
    void setConnection(TADOConnection* connection);
    const std::u16string& TableName() const { return tableName_; }
    void setTableName(std::u16string name);

    TCursorType CursorType() const { return cursorType_; }
    void setCursorType(TCursorType type) { cursorType_ = type; }
    TCursorLocation CursorLocation() const { return cursorLocation_; }
    void setCursorLocation(TCursorLocation location) { cursorLocation_ = location; }
    TLockType LockType() const { return lockType_; }
    void setLockType(TLockType type) { lockType_ = type; }
    int CacheSize() const { return cacheSize_; }
    void setCacheSize(int size) { cacheSize_ = size; }
    // Most rows read when opening; 0 = no limit.
    int MaxRecords() const { return maxRecords_; }
    void setMaxRecords(int count) { maxRecords_ = count; }

protected:
    // Opens the connection first if it is closed (a second attempt after a failed opening of
    // the connection), then asks it for the table.
    std::unique_ptr<RecordSource> OpenRecordSource() override;
    size_t RowLimit() const override { return maxRecords_ > 0 ? size_t(maxRecords_) : 0; }

private:
    TADOConnection* connection_ = nullptr;
    std::u16string tableName_;
    TCursorType cursorType_ = ctKeyset;
    TCursorLocation cursorLocation_ = clUseClient;
    TLockType lockType_ = ltOptimistic;
    int cacheSize_ = 1;
    int maxRecords_ = 0;
};

}  // namespace db
