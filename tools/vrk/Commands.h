#pragma once

#include <string>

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

// Prints "vrk: <message>" to stderr and returns `code`.
int fail(const std::string& message, int code = 1);

}  // namespace vrk
