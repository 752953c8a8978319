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

// The connection string's pairs, in their order. Opening reads three of them: the provider
// (only when the connection names none itself), the file and the empty password. The others
// (the mode, the Jet 4.0 format, record-level locking, ...) are written out and never read:
// the engine knows only Jet 4.0 files and locks each change itself, and opening looks at the
// connection's Mode property rather than the string's.
const std::vector<db::ConnectionString::Item>& connectionKeys();
// "key=value;" for every pair, an empty value written "".
std::u16string connectionString();

// ADOConnection1 as the window declares it: the connection string, the provider, a shared
// open, no login prompt, connected (when loading ends) and kept open.
void applyConnectionSettings(db::TADOConnection& connection);

}  // namespace data
