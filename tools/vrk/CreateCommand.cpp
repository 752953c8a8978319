// vrk create FILE --from TSV [--force]: a new dictionary file from a TSV of entries.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Error.h"
#include "jet/create/Creator.h"
#include "text/Utf8.h"
#include "tools/vrk/Commands.h"
#include "tools/vrk/Progress.h"
#include "tools/vrk/Tsv.h"

namespace {

// %s: the table's name; %zu: the longest udm and rus.
const char kHelp[] =
    "Creates the dictionary database FILE (table \"%s\") from TSV, one entry per line:\n"
    "  udm<TAB>rus<TAB>article\n"
    "or what 'vrk export FILE %s --format tsv' writes: a first line naming the columns (Код,\n"
    "Udm, rus, memo), then their values; a Код is kept, an empty one numbered.\n"
    "UTF-8 text; in a field \\n is a line break, \\r a carriage return, \\t a tab and \\\\ a\n"
    "backslash. An empty field is stored as Null; a line of empty fields is an error. udm and\n"
    "rus hold at most %zu UTF-16 units (characters; one beyond U+FFFF takes two, as Access\n"
    "counts). TSV '-' reads standard input.\n"
    "The file's creation date is now, or SOURCE_DATE_EPOCH (seconds since 1970, UTC) when set.\n"
    "\n"
    "Options:\n"
    "  --from TSV   the entries to load\n"
    "  --force      replace FILE if it exists\n"
    "  -h, --help   this text\n";

// The reproducible-builds convention: a build that sets SOURCE_DATE_EPOCH gets that moment as
// the creation date stamped into the file, and so the same bytes each time. An OLE date.
std::optional<double> sourceDateEpoch(std::string& problem) {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value) return std::nullopt;
    const std::string text = value;
    // At most 11 digits: up to the year 5138, inside what an OLE date holds.
    if (text.empty() || text.size() > 11 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        problem = "SOURCE_DATE_EPOCH must be a number of seconds since 1970, not '" + text + "'";
        return std::nullopt;
    }
    return double(std::stoll(text)) / 86400.0 + 25569.0;  // 25569: 1970-01-01 as an OLE date
}

void help() {
    const std::string table = text::toUtf8(dictionary::kTable);
    std::printf(kHelp, table.c_str(), table.c_str(), vrk::TsvReader::kMaxTextLength);
}

int runCreate(const vrk::Args& args) {
    // Taken by every command; a new file has none, and silence would suggest it had.
    if (vrk::globalOptions().havePassword)
        return vrk::fail("create: the files it makes have no password; --password does not apply",
                         2);
    if (args.positional.size() > 1)
        return vrk::fail(
            "create: unexpected argument '" + args.positional[1] + "' (see vrk create --help)", 2);
    const std::string* from = args.value("from");
    if (args.positional.empty() || !from)
        return vrk::fail("create: needs FILE and --from TSV (see vrk create --help)", 2);
    const std::string& file = args.positional[0];
    const std::string tsv = *from;
    const bool force = args.flag("force");
    std::string epochProblem;
    const std::optional<double> creationDate = sourceDateEpoch(epochProblem);
    if (!epochProblem.empty()) return vrk::fail("create: " + epochProblem);

    std::ifstream input;
    std::istream* in = &std::cin;
    if (tsv != "-") {
        // A stream opens a folder and reads nothing of it.
        std::error_code error;
        if (std::filesystem::is_directory(tsv, error))
            return vrk::fail("cannot read '" + tsv + "': it is a folder, not a TSV file");
        errno = 0;
        input.open(tsv, std::ios::binary);
        if (!input)
            return vrk::fail("cannot open '" + tsv + "'" +
                             (errno ? std::string(": ") + std::strerror(errno) : ""));
        in = &input;
    }

    vrk::TsvReader reader(*in);
    vrk::TsvEntry entry;
    // The number of entries is not known ahead; it is estimated from the part of the file read.
    std::error_code sizeError;
    const uint64_t fileSize = tsv == "-" ? 0 : std::filesystem::file_size(tsv, sizeError);
    vrk::Progress progress("create", 0);
    uint64_t done = 0;
    jet::RowSource source = [&](std::vector<jet::Value>& row) {
        if (!reader.next(entry)) return false;
        if ((++done & 0xFFF) == 0 && fileSize > 0 && !sizeError) {
            auto at = input.tellg();
            if (at > 0) progress.setTotal(done * fileSize / uint64_t(at));
        }
        progress.update(done);
        auto text = [](std::optional<std::u16string>& v) -> jet::Value {
            if (!v) return jet::Null{};
            return std::move(*v);
        };
        row.resize(dictionary::kColumnCount);
        // Null: numbered by the engine.
        row[dictionary::kCodeAt] = entry.code ? jet::Value(*entry.code) : jet::Value(jet::Null{});
        row[dictionary::kUdmAt] = text(entry.udm);
        row[dictionary::kRusAt] = text(entry.rus);
        row[dictionary::kMemoAt] = text(entry.article);
        return true;
    };

    jet::CreateOptions options;
    options.overwrite = force;
    options.creationDate = creationDate;
    try {
        jet::CreateResult r =
            jet::createDatabase(file, {dictionary::newTable()}, {source}, options);
        progress.done();
        std::printf("Created '%s' with %u entries.\n", file.c_str(), r.rowCounts.at(0));
    } catch (const vrk::TsvError& e) {
        return vrk::fail(tsv == "-" ? e.what() : tsv + ": " + e.what());
    } catch (const jet::Error& e) {
        return vrk::fail(e.what());
    }
    return 0;
}

}  // namespace

const vrk::Command vrk::kCreateCommand{"create",
                                       "vrk create FILE --from TSV [--force]",
                                       {{"from", "a file name"}, {"force"}},
                                       help,
                                       runCreate};
