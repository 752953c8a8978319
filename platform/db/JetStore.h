#pragma once

#include <memory>

#include "platform/db/RecordSource.h"

namespace jet {
class Database;
}

namespace db {

// The real engine behind a connection: a jet::Database and its tables.
class JetStore : public DataStore {
public:
    // Opens the file; the engine's errors pass through unchanged.
    static std::unique_ptr<DataStore> open(const StoreOptions& options);

    explicit JetStore(std::unique_ptr<jet::Database> database);
    ~JetStore() override;

    // A name in square brackets (how a name with a blank is sent) names the table inside them.
    std::unique_ptr<RecordSource> openTable(std::u16string_view name) override;

private:
    std::shared_ptr<jet::Database> database_;
};

}  // namespace db
