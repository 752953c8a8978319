#pragma once

#include <string>
#include <vector>

#include "platform/db/ConnectionString.h"

namespace db {
class TADOConnection;
}

namespace data {

// The dictionary database's provider.
inline constexpr char16_t kProvider[] = u"Microsoft.Jet.OLEDB.4.0";
// The file, by its bare name: looked for in the working directory.
inline constexpr char16_t kDatabaseFile[] = u"udm.vrk";

// The connection string's pairs, in their order. Only the provider, the file, the shared
// open, the empty password, the Jet 4.0 format and record-level locking matter to the
// program; the rest are passed on as they are.
const std::vector<db::ConnectionString::Item>& connectionKeys();
// "key=value;" for every pair, an empty value written "".
std::u16string connectionString();

// ADOConnection1 as the window declares it: the connection string, the provider, a shared
// open, no login prompt, connected (when loading ends) and kept open.
void applyConnectionSettings(db::TADOConnection& connection);

}  // namespace data
