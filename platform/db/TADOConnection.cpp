#include "platform/db/TADOConnection.h"

#include <algorithm>

#include "jet/Error.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/EDatabaseError.h"
#include "platform/db/ErrorDisplay.h"
#include "platform/db/JetStore.h"
#include "platform/db/TADOTable.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"

namespace db {

namespace {

constexpr std::u16string_view kJetProvider = u"Microsoft.Jet.OLEDB.4.0";

}  // namespace

TADOConnection::TADOConnection(std::string name)
    : TComponent(std::move(name)), opener_(&JetStore::open) {}

TADOConnection::~TADOConnection() {
    Close();
    for (TADOTable* table : std::vector<TADOTable*>(tables_))
        table->setConnection(nullptr);
}

void TADOConnection::setConnected(bool on) {
    if (IsLoading()) {
        streamedConnected_ = on;
        return;
    }
    if (on)
        Open();
    else
        Close();
}

void TADOConnection::Open() {
    if (store_) return;
    const db::ConnectionString settings = db::ConnectionString::parse(connectionString_);
    std::u16string provider = provider_;
    if (provider.empty()) provider = settings.value(u"Provider").value_or(u"");
    if (!text::equalsIgnoreCase(provider, kJetProvider))
        throw jet::Error("The provider '" + text::toUtf8(provider) + "' is not installed.");
    StoreOptions options;
    options.dataSource = text::toUtf8(settings.value(u"Data Source").value_or(u""));
    if (options.dataSource.empty()) throw jet::Error("The connection string names no data source.");
    options.password = settings.value(u"Jet OLEDB:Database Password").value_or(u"");
    options.readOnly = mode_ == cmRead;
    store_ = opener_(options);
    if (!store_) throw jet::Error("The database could not be opened.");
}

void TADOConnection::Close() {
    if (!store_) return;
    for (TADOTable* table : std::vector<TADOTable*>(tables_))
        table->Close();
    store_.reset();
}

void TADOConnection::Loaded() {
    TComponent::Loaded();
    if (!streamedConnected_) return;
    try {
        Open();
    } catch (...) {
        showError(std::current_exception());
    }
}

DataStore& TADOConnection::Store() {
    if (!store_) DatabaseError("Connection is not open", this);
    return *store_;
}

void TADOConnection::setStoreOpener(StoreOpener opener) {
    opener_ = opener ? std::move(opener) : StoreOpener(&JetStore::open);
}

void TADOConnection::attachTable(TADOTable* table) {
    if (std::find(tables_.begin(), tables_.end(), table) == tables_.end()) tables_.push_back(table);
}

void TADOConnection::detachTable(TADOTable* table) {
    tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

}  // namespace db
