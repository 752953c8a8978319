#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The one reader of a command's arguments, so that every command takes its options, -h and
// --help, and refuses what it does not know, the same way.
namespace vrk {

struct Option {
    const char* name;             // without the leading dashes
    const char* needs = nullptr;  // what its value is, for "--NAME needs ..."; null: a flag
};

// A command's arguments once read: the words that are no option, in order; the values of the
// options that take one, in the order given (--set and --null mix); the flags given.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;
    bool help = false;

    bool flag(std::string_view name) const;
    // The value given last for `name`, or null.
    const std::string* value(std::string_view name) const;
};

// A wrong argument: an unknown option, a missing value, a value given to a flag, or one the
// command itself refuses. what() is the message; the command's usage is shown below it.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Command {
    const char* name;
    const char* usage;  // after "Usage: "; further lines indented
    std::vector<Option> options;
    void (*help)();  // prints what follows the usage in `vrk NAME --help`
    int (*run)(const Args&);
};

// Options are "--NAME VALUE", "--NAME=VALUE" or the flag "--NAME"; any other word is positional.
// "--" ends the options: every word after it is positional, "-h" and "--x" too. -h or --help
// anywhere before it asks for the help, whatever else is wrong. Throws UsageError.
Args readArgs(const Command& command, const std::vector<std::string>& args);

// Reads the arguments and runs the command: its help for -h or --help, or "vrk: MESSAGE" and
// the usage on standard error with exit code 2 for a UsageError the reader or the command
// throws.
int runCommand(const Command& command, const std::vector<std::string>& args);

}  // namespace vrk
