#pragma once

#include <string>
#include <string_view>

#include "jet/Database.h"
#include "tools/vrk/Args.h"

// The vrk commands. Each runs on its arguments as the one reader (Args.h) gives them and returns
// the exit code: 0 success, 1 failure (message on stderr as "vrk: <message>"), 2 wrong usage.
namespace vrk {

struct GlobalOptions {
    std::string password;  // --password before the command
    bool havePassword = false;
};
GlobalOptions& globalOptions();

extern const Command kTablesCommand;
extern const Command kSchemaCommand;
extern const Command kExportCommand;
extern const Command kCreateCommand;
extern const Command kCheckCommand;
extern const Command kUpdateCommand;
extern const Command kDeleteCommand;
extern const Command kInsertCommand;
extern const Command kPublishCommand;
extern const Command kLookupCommand;

// Prints "vrk: <message>" to stderr and returns `code`. The message is shown as text: a byte
// that is not UTF-8 (a file name's, a damaged file's) as U+FFFD, a control character as \xNN.
int fail(const std::string& message, int code = 1);
std::string printable(std::string_view message);

// The dictionary table of an open file (`file` names it in messages). A file without it is
// told apart from a damaged one, whose catalog or table definition cannot be read: that error
// is the engine's, which says the file is damaged.
jet::Table dictionaryTable(const jet::Database& db, const std::string& file);

}  // namespace vrk
