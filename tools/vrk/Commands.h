#pragma once

#include <string>
#include <vector>

// The vrk commands. Each gets the arguments after its own name and returns the exit code:
// 0 success, 1 failure (message on stderr as "vrk: <message>"), 2 wrong usage.
namespace vrk {

struct GlobalOptions {
    std::string password;  // --password before the command
    bool havePassword = false;
};
GlobalOptions& globalOptions();

int runTables(const std::vector<std::string>& args);
int runSchema(const std::vector<std::string>& args);
int runExport(const std::vector<std::string>& args);
int runCheck(const std::vector<std::string>& args);
int runUpdate(const std::vector<std::string>& args);
int runDelete(const std::vector<std::string>& args);
int runInsert(const std::vector<std::string>& args);
int runPublish(const std::vector<std::string>& args);

// Prints "vrk: <message>" to stderr and returns `code`.
int fail(const std::string& message, int code = 1);

}  // namespace vrk

// Implemented by tools/vrk/CreateCommand.cpp.
int runCreate(const std::vector<std::string>& args);
