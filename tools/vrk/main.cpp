#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/vrk/Commands.h"

namespace {

struct Entry {
    const vrk::Command* command;
    const char* synopsis;
};

const Entry kCommands[] = {
    {&vrk::kTablesCommand, "tables FILE                      list the user tables"},
    {&vrk::kSchemaCommand, "schema FILE TABLE                show a table's columns and indexes"},
    {&vrk::kExportCommand, "export FILE TABLE [--format F]   print every row (F: jsonl, csv, tsv)"},
    {&vrk::kCreateCommand, "create FILE --from TSV [--force] make a dictionary file from TSV"},
    {&vrk::kCheckCommand, "check FILE                       verify the whole file"},
    {&vrk::kUpdateCommand,
     "update FILE TABLE --where C=V --set C=V [--set ...] [--null C ...]  change one row"},
    {&vrk::kDeleteCommand, "delete FILE TABLE --where C=V    remove one row"},
    {&vrk::kInsertCommand,
     "insert FILE TABLE [--set C=V ...] [--null C ...]       add a row, print its AutoNumber"},
    {&vrk::kPublishCommand,
     "publish FILE --format stardict|dsl|dictd --out DIR    write the dictionary for other "
     "programs"},
    {&vrk::kLookupCommand,
     "lookup [FILE] [WORD...] [--format text|json]          find words as they stand in a text"},
};

void usage(std::FILE* to) {
    std::fputs(
        "Usage: vrk [--password PW] COMMAND ARGS...\n"
        "Reads and writes Jet 4.0 databases (.vrk, .mdb).\n\nCommands:\n",
        to);
    for (const auto& c : kCommands)
        std::fprintf(to, "  %s\n", c.synopsis);
    std::fputs(
        "\nOptions:\n"
        "  --password PW   the database password, if the file has one\n"
        "  -h, --help      this text; 'vrk COMMAND --help' explains a command\n",
        to);
}

// Takes the password option out of `args`, wherever it stands, into the global options: every
// command accepts it before or after its own name. False (with a message) when it lacks a value.
bool takePassword(std::vector<std::string>& args) {
    auto& options = vrk::globalOptions();
    for (size_t i = 0; i < args.size();) {
        const std::string& a = args[i];
        if (a == "--") break;  // what follows is no option, even when it looks like one
        if (a == "--password") {
            if (i + 1 >= args.size()) return false;
            options.password = args[i + 1];
            options.havePassword = true;
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        } else if (a.starts_with("--password=")) {
            options.password = a.substr(11);
            options.havePassword = true;
            args.erase(args.begin() + long(i));
        } else {
            ++i;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!takePassword(args)) return vrk::fail("--password needs a value", 2);
    if (args.empty()) {
        usage(stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        usage(stdout);
        return 0;
    }
    if (args[0].starts_with("--"))
        return vrk::fail("unknown option '" + args[0] + "' (see vrk --help)", 2);
    std::string name = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& c : kCommands) {
        if (name != c.command->name) continue;
        try {
            return vrk::runCommand(*c.command, rest);
        } catch (const std::exception& e) {
            return vrk::fail(e.what());
        }
    }
    return vrk::fail("unknown command '" + name + "' (see vrk --help)", 2);
}
