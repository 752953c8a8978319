// vrk check, update, delete, insert: verifying a file and changing single rows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "jet/Database.h"
#include "jet/check/Checker.h"
#include "text/Utf8.h"
#include "tools/vrk/Commands.h"
#include "tools/vrk/FormatValue.h"
#include "tools/vrk/Progress.h"

namespace vrk {

namespace {

struct Assignment {
    std::string column;
    std::string value;
    bool null = false;
};

struct RowArgs {
    std::vector<Assignment> where, set;
};

Assignment splitAssignment(const std::string& option, const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError(option + " needs COLUMN=VALUE, got '" + text + "'");
    return {text.substr(0, eq), text.substr(eq + 1), false};
}

// The --where, --set and --null of a row command; --set and --null in the order given.
RowArgs rowArgs(const Args& a) {
    RowArgs r;
    for (const auto& [name, value] : a.values) {
        if (name == "where")
            r.where.push_back(splitAssignment("--where", value));
        else if (name == "set")
            r.set.push_back(splitAssignment("--set", value));
        else
            r.set.push_back({value, {}, true});
    }
    return r;
}

const std::vector<Option> kRowOptions = {
    {"where", "a value"}, {"set", "a value"}, {"null", "a value"}};

std::u16string utf16(const std::string& s, const std::string& what) {
    auto u = text::toUtf16(s);
    if (!u) throw std::runtime_error(what + " is not valid UTF-8");
    return *u;
}

// The whole of a file, or the reason it cannot be read (a stream would read a folder as empty).
std::string fileText(const std::string& path) {
    const std::string quoted = "'" + path + "'";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + quoted + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("cannot read " + quoted + ": it is a folder");
    }
    std::string text;
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw std::runtime_error("cannot read " + quoted + ": " + std::strerror(e));
        }
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

// A text value as given, or the UTF-8 text of a file for "@PATH"; line breaks stored as CR LF,
// as Access stores them. "@@..." is the text "@..." as it stands.
std::u16string textArgument(const std::string& value, const std::string& column) {
    if (value.starts_with("@@")) return utf16(value.substr(1), "the value of " + column);
    if (!value.starts_with("@")) return utf16(value, "the value of " + column);
    const std::string path = value.substr(1);
    std::u16string text = utf16(fileText(path), "'" + path + "'");
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out += u'\r';
        out += text[i];
    }
    return out;
}

template <typename T>
T integerArgument(const std::string& text, const std::string& column) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max())
        throw std::invalid_argument("'" + text + "' is not a value for " + column);
    return T(v);
}

double doubleArgument(const std::string& text, const std::string& column) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        throw std::invalid_argument("'" + text + "' is not a number for " + column);
    return v;
}

jet::Value parseValue(const jet::Column& c, const Assignment& a) {
    if (a.null) return jet::Null{};
    const std::string column = "column " + text::toUtf8(c.name);
    switch (c.type) {
        case jet::ColumnType::Text:
        case jet::ColumnType::Memo:
            return textArgument(a.value, column);
        case jet::ColumnType::Byte:
            return integerArgument<uint8_t>(a.value, column);
        case jet::ColumnType::Integer:
            return integerArgument<int16_t>(a.value, column);
        case jet::ColumnType::Long:
            return integerArgument<int32_t>(a.value, column);
        case jet::ColumnType::Double:
            return doubleArgument(a.value, column);
        case jet::ColumnType::Single:
            return float(doubleArgument(a.value, column));
        case jet::ColumnType::Currency:
            return jet::Currency{int64_t(std::llround(doubleArgument(a.value, column) * 10000))};
        case jet::ColumnType::Boolean:
            if (a.value == "true" || a.value == "1" || a.value == "yes") return true;
            if (a.value == "false" || a.value == "0" || a.value == "no") return false;
            throw std::invalid_argument("'" + a.value + "' is not a value for " + column);
        default:
            throw std::invalid_argument(column + " is of type " + typeName(c) +
                                        ", which vrk cannot set");
    }
}

size_t columnOf(const jet::Table& def, const std::string& name) {
    int i = def.columnIndex(utf16(name, "the column name"));
    if (i < 0) throw std::invalid_argument("the table has no column '" + name + "'");
    return size_t(i);
}

// The columns of the --set and --null options, in their order. Each column once: a second value
// would silently win, and a Null given beside a value contradicts it. An insert numbers its
// AutoNumber itself, so a value for it would be dropped.
std::vector<size_t> assignedColumns(const jet::Table& def, const std::vector<Assignment>& set,
                                    bool insert) {
    std::vector<size_t> columns;
    std::vector<std::string> givenBy(def.columns.size());
    for (const auto& s : set) {
        const size_t i = columnOf(def, s.column);
        const std::string option = (s.null ? "--null " : "--set ") + s.column;
        if (!givenBy[i].empty())
            throw UsageError("column " + text::toUtf8(def.columns[i].name) + " is given twice (" +
                             givenBy[i] + " and " + option + "); give each column once");
        if (insert && def.columns[i].autoNumber())
            throw UsageError("column " + text::toUtf8(def.columns[i].name) +
                             " is an AutoNumber: insert gives the new row the next number "
                             "itself; leave out " +
                             option);
        givenBy[i] = option;
        columns.push_back(i);
    }
    return columns;
}

std::unique_ptr<jet::Database> openForWriting(const std::string& path) {
    jet::OpenOptions options;
    if (globalOptions().havePassword)
        options.password = utf16(globalOptions().password, "the password");
    auto db = jet::Database::open(path, options);
    return db;
}

struct Target {
    jet::RowId id;
    std::vector<jet::Value> values;
};

// The one row that matches every --where condition.
Target findRow(const jet::Database& db, const jet::Table& def,
               const std::vector<Assignment>& where) {
    if (where.empty()) throw std::invalid_argument("--where COLUMN=VALUE is required");
    std::vector<std::pair<size_t, jet::Value>> wanted;
    for (const auto& w : where) {
        size_t i = columnOf(def, w.column);
        wanted.push_back({i, parseValue(def.columns[i], w)});
    }
    std::vector<Target> found;
    db.scan(def, [&](jet::RowId id, std::vector<jet::Value>& values) {
        for (const auto& [i, v] : wanted)
            if (!(values[i] == v)) return true;
        found.push_back({id, values});
        return found.size() < 2;
    });
    if (found.empty()) throw std::runtime_error("no row matches the --where conditions");
    if (found.size() > 1)
        throw std::runtime_error("more than one row matches the --where conditions");
    return found.front();
}

const char* kValueHelp =
    "A VALUE of the form @PATH is the UTF-8 text of that file (its line breaks stored as CR LF);\n"
    "@@TEXT is the text @TEXT as it stands. Each column is given once. Each command is one\n"
    "complete change of the file: all of it is written, or nothing; a file that cannot be read\n"
    "changes nothing.\n";

void checkHelp() {
    std::puts(
        "Verifies the whole file: every table's rows against every index (one entry per row with\n"
        "the right key, entries naming live rows, keys in order, page links), usage maps against\n"
        "the pages, long values, relocated row data, row counts. Exit 0 when sound; otherwise one\n"
        "line per problem and exit 1. Notes (\"note: ...\") tell of what Access itself leaves in\n"
        "sound files, such as a table's stored row count that differs from its rows.");
}

int runCheck(const Args& a) {
    if (a.positional.size() != 1) throw UsageError("check needs FILE");
    const std::string& file = a.positional[0];
    auto db = openForWriting(file);
    uint64_t rows = 0;
    for (const auto& t : db->userTables())
        rows += db->tableAt(uint32_t(t.id), t.name).rowCount;
    Progress progress("check", rows);
    auto report = jet::checkDatabaseReport(*db, [&](uint64_t done) { progress.update(done); });
    progress.done();
    for (const auto& n : report.notes)
        std::printf("note: %s\n", n.c_str());
    const auto& problems = report.problems;
    for (const auto& p : problems)
        std::printf("%s\n", p.c_str());
    if (problems.empty()) {
        std::printf("%s: sound\n", file.c_str());
        return 0;
    }
    std::fprintf(stderr, "vrk: %zu problem%s found in '%s'\n", problems.size(),
                 problems.size() == 1 ? "" : "s", file.c_str());
    return 1;
}

void updateHelp() {
    std::printf("Sets columns of the one row that matches --where.\n%s", kValueHelp);
}

int runUpdate(const Args& a) {
    const RowArgs r = rowArgs(a);
    if (a.positional.size() != 2 || r.set.empty())
        throw UsageError("update needs FILE, TABLE and --set");
    auto db = openForWriting(a.positional[0]);
    jet::Table def = db->table(utf16(a.positional[1], "the table name"));
    const std::vector<size_t> columns = assignedColumns(def, r.set, false);
    Target t = findRow(*db, def, r.where);
    std::vector<std::pair<size_t, jet::Value>> changes;
    for (size_t k = 0; k < r.set.size(); ++k)
        changes.push_back({columns[k], parseValue(def.columns[columns[k]], r.set[k])});
    db->updateRow(def, t.id, t.values, changes);
    return 0;
}

void deleteHelp() {
    std::printf("Removes the one row that matches --where.\n%s", kValueHelp);
}

int runDelete(const Args& a) {
    const RowArgs r = rowArgs(a);
    if (a.positional.size() != 2 || !r.set.empty())
        throw UsageError("delete needs FILE, TABLE and --where");
    auto db = openForWriting(a.positional[0]);
    jet::Table def = db->table(utf16(a.positional[1], "the table name"));
    Target t = findRow(*db, def, r.where);
    db->deleteRow(def, t.id, t.values);
    return 0;
}

void insertHelp() {
    std::printf("Adds a row; prints its AutoNumber value, if the table has one.\n%s", kValueHelp);
}

int runInsert(const Args& a) {
    const RowArgs r = rowArgs(a);
    if (a.positional.size() != 2 || !r.where.empty())
        throw UsageError("insert needs FILE and TABLE");
    auto db = openForWriting(a.positional[0]);
    jet::Table def = db->table(utf16(a.positional[1], "the table name"));
    const std::vector<size_t> columns = assignedColumns(def, r.set, true);
    std::vector<jet::Value> values(def.columns.size(), jet::Null{});
    for (size_t k = 0; k < r.set.size(); ++k)
        values[columns[k]] = parseValue(def.columns[columns[k]], r.set[k]);
    db->insertRow(def, values);
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].autoNumber() && std::holds_alternative<int32_t>(values[i]))
            std::printf("%d\n", std::get<int32_t>(values[i]));
    return 0;
}

}  // namespace

const Command kCheckCommand{"check", "vrk check FILE [--password PW]", {}, checkHelp, runCheck};
const Command kUpdateCommand{
    "update",
    "vrk update FILE TABLE --where COLUMN=VALUE --set COLUMN=VALUE [--set ...] [--null COLUMN ...]"
    " [--password PW]",
    kRowOptions, updateHelp, runUpdate};
const Command kDeleteCommand{"delete", "vrk delete FILE TABLE --where COLUMN=VALUE [--password PW]",
                             kRowOptions, deleteHelp, runDelete};
const Command kInsertCommand{
    "insert", "vrk insert FILE TABLE [--set COLUMN=VALUE ...] [--null COLUMN ...] [--password PW]",
    kRowOptions, insertHelp, runInsert};

}  // namespace vrk
