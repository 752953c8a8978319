#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/DbTypes.h"
#include "platform/db/RecordSource.h"
#include "platform/db/TComponent.h"

namespace db {

class TADOTable;

// The connection to one database file, opened from a connection string. The engine is the
// Jet engine unless a test installs another through setStoreOpener().
class TADOConnection : public TComponent {
public:
    explicit TADOConnection(std::string name = {});
    ~TADOConnection() override;

    const std::u16string& ConnectionString() const { return connectionString_; }
    void setConnectionString(std::u16string text) { connectionString_ = std::move(text); }
    // The provider; when empty, the one named in the connection string.
    const std::u16string& Provider() const { return provider_; }
    void setProvider(std::u16string provider) { provider_ = std::move(provider); }
    TConnectMode Mode() const { return mode_; }
    void setMode(TConnectMode mode) { mode_ = mode; }
    bool LoginPrompt() const { return loginPrompt_; }
    void setLoginPrompt(bool on) { loginPrompt_ = on; }
    bool KeepConnection() const { return keepConnection_; }
    void setKeepConnection(bool on) { keepConnection_ = on; }
    TConnectOption ConnectOptions() const { return connectOptions_; }
    void setConnectOptions(TConnectOption option) { connectOptions_ = option; }

    bool Connected() const { return store_ != nullptr; }
    // While loading only stored; Loaded() opens.
    void setConnected(bool on);
    // Opens the file named by "Data Source" (a relative name against the working directory)
    // with the password of "Jet OLEDB:Database Password"; no login dialog, empty user name.
    // Engine failures pass through with the engine's message.
    void Open();
    // Closes the data sets that use this connection first.
    void Close();
    void Loaded() override;

    // The open database; throws when not connected.
    DataStore& Store();
    void setStoreOpener(StoreOpener opener);

    // Tables register so that closing the connection closes them.
    void attachTable(TADOTable* table);
    void detachTable(TADOTable* table);

private:
    std::u16string connectionString_;
    std::u16string provider_;
    TConnectMode mode_ = cmUnknown;
    bool loginPrompt_ = true;
    bool keepConnection_ = true;
    TConnectOption connectOptions_ = coConnectUnspecified;
    bool streamedConnected_ = false;
    StoreOpener opener_;
    std::unique_ptr<DataStore> store_;
    std::vector<TADOTable*> tables_;
};

}  // namespace db
