#include "tools/vrk/Args.h"

#include "tools/vrk/Commands.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vrk {

bool Args::flag(std::string_view name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

const std::string* Args::value(std::string_view name) const {
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (it->first == name) return &it->second;
    return nullptr;
}

namespace {

const Option* findOption(const Command& command, std::string_view name) {
    for (const auto& o : command.options)
        if (name == o.name) return &o;
    return nullptr;
}

}  // namespace

Args readArgs(const Command& command, const std::vector<std::string>& args) {
    Args a;
    // The first mistake is reported, but only once every word was seen: help may follow it.
    std::optional<std::string> mistake;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded) {
            a.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h" || word == "--help") {
            a.help = true;
            continue;
        }
        if (!word.starts_with("--")) {
            a.positional.push_back(word);
            continue;
        }
        const size_t eq = word.find('=');
        const std::string name = word.substr(2, eq == std::string::npos ? eq : eq - 2);
        const Option* option = findOption(command, name);
        std::string problem;
        if (!option || name.empty()) {
            problem = "unknown option '" + word.substr(0, eq) + "'";
        } else if (!option->needs) {
            if (eq == std::string::npos)
                a.flags.push_back(name);
            else
                problem = "--" + name + " takes no value";
        } else if (eq != std::string::npos) {
            a.values.emplace_back(name, word.substr(eq + 1));
        } else if (i + 1 < args.size()) {
            a.values.emplace_back(name, args[++i]);
        } else {
            problem = "--" + name + " needs " + option->needs;
        }
        if (!problem.empty() && !mistake) mistake = problem;
    }
    if (mistake && !a.help) throw UsageError(*mistake);
    return a;
}

int runCommand(const Command& command, const std::vector<std::string>& args) {
    try {
        const Args a = readArgs(command, args);
        if (!a.help) return command.run(a);
        std::printf("Usage: %s\n", command.usage);
        command.help();
        return 0;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vrk: %s\nUsage: %s\n", printable(e.what()).c_str(), command.usage);
        return 2;
    }
}

}  // namespace vrk
