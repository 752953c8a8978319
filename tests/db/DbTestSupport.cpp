#include "tests/db/DbTestSupport.h"

#include "data/ConnectionSettings.h"
#include "data/EntryTableSettings.h"
#include "jet/Error.h"
#include "platform/db/ErrorDisplay.h"
#include "platform/db/TField.h"
#include "text/Utf8.h"

namespace dbtest {

namespace {

class FakeSource : public db::RecordSource {
public:
    explicit FakeSource(std::shared_ptr<FakeTable> table) : table_(std::move(table)) {}

    std::vector<db::ColumnInfo> columns() const override { return table_->columns; }
    bool updatable() const override { return table_->updatable; }

    void scan(const RowVisitor& visit) const override {
        for (auto row : table_->rows)
            if (!visit(row.first, row.second)) return;
    }

    bool readRow(jet::RowId id, const std::vector<bool>& columns,
                 std::vector<jet::Value>& values) const override {
        if (table_->failReads) throw jet::Error(*table_->failReads);
        return RecordSource::readRow(id, columns, values);
    }

    jet::RowId insertRow(std::vector<jet::Value>& values) override {
        fail();
        for (size_t i = 0; i < values.size(); ++i)
            if (table_->columns[i].autoIncrement) values[i] = int32_t(table_->rows.size() + 1);
        const jet::RowId id{table_->nextPage++, 0};
        table_->rows.emplace_back(id, values);
        table_->writes.push_back("insert");
        return id;
    }

    void updateRow(jet::RowId id, const std::vector<jet::Value>& expected,
                   const std::vector<std::pair<size_t, jet::Value>>& changes) override {
        fail();
        auto& row = locate(id, expected);
        for (const auto& [column, value] : changes)
            row.second[column] = value;
        table_->writes.push_back(std::string("update ").append(std::to_string(id.page)));
    }

    void deleteRow(jet::RowId id, const std::vector<jet::Value>& expected) override {
        fail();
        auto& row = locate(id, expected);
        table_->rows.erase(table_->rows.begin() + (&row - table_->rows.data()));
        table_->writes.push_back(std::string("delete ").append(std::to_string(id.page)));
    }

private:
    void fail() {
        if (auto message = std::exchange(table_->failNextWrite, std::nullopt))
            throw jet::Error(*message);
    }
    std::pair<jet::RowId, std::vector<jet::Value>>& locate(
        jet::RowId id, const std::vector<jet::Value>& expected) {
        for (auto& row : table_->rows)
            if (row.first == id && row.second == expected) return row;
        throw jet::Error("Row cannot be located for updating.");
    }

    std::shared_ptr<FakeTable> table_;
};

class FakeStore : public db::DataStore {
public:
    explicit FakeStore(std::shared_ptr<FakeTable> table) : table_(std::move(table)) {}
    std::unique_ptr<db::RecordSource> openTable(std::u16string_view) override {
        return std::make_unique<FakeSource>(table_);
    }

private:
    std::shared_ptr<FakeTable> table_;
};

}  // namespace

std::shared_ptr<FakeTable> FakeTable::dictionary(
    const std::vector<std::vector<std::optional<std::u16string>>>& entries) {
    auto table = std::make_shared<FakeTable>();
    table->columns = {
        {dictionary::kCode, jet::ColumnType::Long, 0, false, false, true},
        {dictionary::kUdm, jet::ColumnType::Text, dictionary::kTextLength, false, true, false},
        {dictionary::kRus, jet::ColumnType::Text, dictionary::kTextLength, false, true, false},
        {dictionary::kMemo, jet::ColumnType::Memo, 0, false, true, false},
    };
    for (const auto& entry : entries) {
        std::vector<jet::Value> values{int32_t(table->rows.size() + 1)};
        for (const auto& text : entry) {
            if (text)
                values.emplace_back(*text);
            else
                values.emplace_back(jet::Null{});
        }
        values.resize(dictionary::kColumnCount, jet::Null{});
        table->rows.emplace_back(jet::RowId{table->nextPage++, 0}, std::move(values));
    }
    return table;
}

std::u16string FakeTable::text(size_t row, size_t column) const {
    const auto* s = std::get_if<std::u16string>(&rows.at(row).second.at(column));
    return s ? *s : u"(null)";
}

std::unique_ptr<db::DataStore> openFake(std::shared_ptr<FakeTable> table,
                                        const std::optional<std::string>& openError) {
    if (openError) throw jet::Error(*openError);
    return std::make_unique<FakeStore>(std::move(table));
}

void RecordingLink::DataEvent(db::TDataEvent event, int distance, db::TField* field) {
    static const char* const names[] = {"FieldChange", "RecordChange", "DataSetChange",
                                        "DataSetScroll", "UpdateState"};
    std::string name = names[event];
    if (event == db::deDataSetScroll) name.append(" ").append(std::to_string(distance));
    if (event == db::deFieldChange && field) name.append(" ").append(utf8(field->FieldName()));
    events.push_back(name);
    db::TDataLink::DataEvent(event, distance, field);
}

MemoLink::MemoLink() {
    setFieldName(dictionary::kMemo);
    onDataChange = [this] { text = Field() ? Field()->AsString() : std::u16string(); };
    onUpdateData = [this] { Field()->setAsString(text); };
}

bool MemoLink::type(const std::u16string& newText) {
    if (!Edit()) return false;
    text = newText;
    setModified();
    return true;
}

ErrorCapture::ErrorCapture() {
    db::setErrorHandler([this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            messages.push_back(e.what());
        }
    });
}

ErrorCapture::~ErrorCapture() {
    db::setErrorHandler({});
}

Rig::Rig(std::shared_ptr<FakeTable> fake) {
    wire();
    connection.setStoreOpener([fake](const db::StoreOptions&) { return openFake(fake); });
}

Rig::Rig() {
    wire();
}

Rig::Rig(const std::string& file) {
    wire();
    db::ConnectionString settings(data::connectionKeys());
    std::vector<db::ConnectionString::Item> items = settings.items();
    for (auto& item : items)
        if (item.first == u"Data Source") item.second = *text::toUtf16(file);
    connection.setConnectionString(db::ConnectionString(items).format());
}

void Rig::wire() {
    connection.BeginLoading();
    table.BeginLoading();
    source.BeginLoading();
    data::applyConnectionSettings(connection);
    data::applyEntryTableSettings(table, connection);
    data::applyDataSourceSettings(source, table);
    link.setDataSource(&source);
    memo.setDataSource(&source);
}

void Rig::load() {
    connection.Loaded();
    table.Loaded();
    source.Loaded();
}

void Rig::open() {
    ErrorCapture errors;
    load();
    if (!table.Active()) {
        std::string why;
        for (const auto& m : errors.messages)
            why += m + "\n";
        throw std::runtime_error("the table did not open: " + why);
    }
}

std::u16string Rig::udm() const {
    return table.FieldByName(dictionary::kUdmAsAsked).AsString();
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const testsupport::fs::path& dir)
    : previous_(testsupport::fs::current_path()) {
    testsupport::fs::current_path(dir);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    testsupport::fs::current_path(previous_);
}

std::string makeDictionary(const testsupport::fs::path& file,
                           const std::vector<std::vector<std::string>>& entries) {
    std::string tsv;
    for (const auto& entry : entries) {
        for (size_t i = 0; i < 3; ++i) {
            if (i) tsv += '\t';
            if (i < entry.size()) tsv += entry[i];
        }
        tsv += '\n';
    }
    const testsupport::fs::path source = file.string() + ".tsv";
    testsupport::writeFile(source, tsv);
    const auto result = testsupport::run({testsupport::vrkPath().string(), "create", file.string(),
                                          "--from", source.string(), "--force"});
    if (result.exitCode != 0) return "vrk create failed: " + result.err;
    return {};
}

std::string utf8(const std::u16string& s) {
    return text::toUtf8(s);
}

}  // namespace dbtest
