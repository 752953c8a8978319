#include "data/ConnectionSettings.h"

#include "platform/db/TADOConnection.h"

namespace data {

const std::vector<db::ConnectionString::Item>& connectionKeys() {
    static const std::vector<db::ConnectionString::Item> keys = {
        {u"Provider", kProvider},
        {u"User ID", u"Admin"},
        {u"Data Source", kDatabaseFile},
        {u"Mode", u"Share Deny None"},
        {u"Jet OLEDB:System database", u""},
        {u"Jet OLEDB:Registry Path", u""},
        {u"Jet OLEDB:Database Password", u""},
        {u"Jet OLEDB:Engine Type", u"5"},
        {u"Jet OLEDB:Database Locking Mode", u"1"},
        {u"Jet OLEDB:Global Partial Bulk Ops", u"2"},
        {u"Jet OLEDB:Global Bulk Transactions", u"1"},
        {u"Jet OLEDB:New Database Password", u""},
        {u"Jet OLEDB:Create System Database", u"False"},
        {u"Jet OLEDB:Encrypt Database", u"False"},
        {u"Jet OLEDB:Don't Copy Locale on Compact", u"False"},
        {u"Jet OLEDB:Compact Without Replica Repair", u"False"},
        {u"Jet OLEDB:SFP", u"False"},
    };
    return keys;
}

std::u16string connectionString() {
    return db::ConnectionString(connectionKeys()).format();
}

void applyConnectionSettings(db::TADOConnection& connection) {
    connection.setConnectionString(connectionString());
    connection.setProvider(kProvider);
    connection.setMode(db::cmShareDenyNone);
    connection.setLoginPrompt(false);
    connection.setKeepConnection(true);
    connection.setConnectOptions(db::coConnectUnspecified);
    connection.setConnected(true);
}

}  // namespace data
