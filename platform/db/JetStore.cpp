#include "platform/db/JetStore.h"

#include <algorithm>

#include "jet/Database.h"

namespace db {

namespace {

class JetRecordSource : public RecordSource {
public:
    JetRecordSource(std::shared_ptr<jet::Database> database, jet::Table def)
        : database_(std::move(database)), def_(std::move(def)) {}

    std::vector<ColumnInfo> columns() const override {
        std::vector<ColumnInfo> out;
        out.reserve(def_.columns.size());
        for (size_t i = 0; i < def_.columns.size(); ++i) {
            const jet::Column& c = def_.columns[i];
            const jet::Database::ColumnAccess access = database_->columnAccess(def_, i);
            ColumnInfo info;
            info.name = c.name;
            info.type = c.type;
            info.size = c.type == jet::ColumnType::Text ? c.length / 2 : 0;
            info.required = access.required;
            info.updatable = access.updatable;
            info.autoIncrement = c.autoNumber();
            out.push_back(std::move(info));
        }
        return out;
    }

    bool updatable() const override { return database_->updatable(def_); }

    void scan(const RowVisitor& visit) const override { database_->scan(def_, visit); }
    void scan(const std::vector<bool>& columns, const RowVisitor& visit) const override {
        database_->scan(def_, columns, visit);
    }
    bool readRow(jet::RowId id, const std::vector<bool>& columns,
                 std::vector<jet::Value>& values) const override {
        return database_->readRow(def_, id, columns, values);
    }

    SizeHint sizeHint() const override {
        // Every stored character takes at least a byte of the file, and every row (with its
        // slot on the page) more than four, so a damaged count cannot ask for much more.
        const uint64_t bytes = database_->fileSize();
        SizeHint hint;
        hint.rows = size_t(std::min<uint64_t>(def_.rowCount, bytes / 4));
        hint.textUnits = size_t(bytes);
        return hint;
    }

    jet::RowId insertRow(std::vector<jet::Value>& values) override {
        return database_->insertRow(def_, values);
    }

    void updateRow(jet::RowId id, const std::vector<jet::Value>& expected,
                   const std::vector<std::pair<size_t, jet::Value>>& changes) override {
        database_->updateRow(def_, id, expected, changes);
    }

    void deleteRow(jet::RowId id, const std::vector<jet::Value>& expected) override {
        database_->deleteRow(def_, id, expected);
    }

private:
    std::shared_ptr<jet::Database> database_;
    jet::Table def_;
};

}  // namespace

std::unique_ptr<DataStore> JetStore::open(const StoreOptions& options) {
    jet::OpenOptions open;
    open.readOnly = options.readOnly;
    open.password = options.password;
    return std::make_unique<JetStore>(jet::Database::open(options.dataSource, open));
}

JetStore::JetStore(std::unique_ptr<jet::Database> database) : database_(std::move(database)) {}

JetStore::~JetStore() = default;

std::unique_ptr<RecordSource> JetStore::openTable(std::u16string_view name) {
    if (name.size() >= 2 && name.front() == u'[' && name.back() == u']')
        name = name.substr(1, name.size() - 2);
    return std::make_unique<JetRecordSource>(database_, database_->table(name));
}

}  // namespace db
