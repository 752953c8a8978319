#include "platform/db/TADOTable.h"

#include "platform/db/EDatabaseError.h"
#include "platform/db/TADOConnection.h"

namespace db {

TADOTable::TADOTable(std::string name) : TDataSet(std::move(name)) {}

TADOTable::~TADOTable() {
    Close();
    setConnection(nullptr);
}

void TADOTable::setConnection(TADOConnection* connection) {
    if (connection == connection_) return;
    Close();
    if (connection_) connection_->detachTable(this);
    connection_ = connection;
    if (connection_) connection_->attachTable(this);
}

void TADOTable::setTableName(std::u16string name) {
    if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
    tableName_ = std::move(name);
}

std::unique_ptr<RecordSource> TADOTable::OpenRecordSource() {
    if (!connection_) DatabaseError("Missing Connection", this);
    if (tableName_.empty()) DatabaseError("Missing TableName", this);
    if (!connection_->Connected()) connection_->Open();
    // Only a name with a blank goes to the engine in brackets.
    const bool bracket = tableName_.find(u' ') != std::u16string::npos;
    return connection_->Store().openTable(bracket ? u"[" + tableName_ + u"]" : tableName_);
}

}  // namespace db
