// vrk tables, vrk schema, vrk export: the read-only commands.
#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "text/CaseFolding.h"
#include "text/Utf8.h"
#include "tools/vrk/Commands.h"
#include "tools/vrk/FormatValue.h"
#include "tools/vrk/Json.h"
#include "tools/vrk/Progress.h"

namespace vrk {

GlobalOptions& globalOptions() {
    static GlobalOptions options;
    return options;
}

int fail(const std::string& message, int code) {
    std::fprintf(stderr, "vrk: %s\n", printable(message).c_str());
    return code;
}

std::string printable(std::string_view message) {
    // The coder puts U+FFFD in place of each byte that is not UTF-8.
    std::string out;
    out.reserve(message.size());
    for (char32_t c : text::decode(message)) {
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            text::append(out, c);
        }
    }
    return out;
}

jet::Table dictionaryTable(const jet::Database& db, const std::string& file) {
    for (auto& t : db.userTables())
        if (text::equalsIgnoreCase(t.name, dictionary::kTable))
            return db.tableAt(uint32_t(t.id), std::move(t.name));
    throw std::runtime_error("'" + file + "' has no dictionary table \"" +
                             text::toUtf8(dictionary::kTable) + "\"");
}

namespace {

std::u16string utf16(const std::string& s, const char* what) {
    auto u = text::toUtf16(s);
    if (!u) throw std::runtime_error(std::string(what) + " is not valid UTF-8");
    return *u;
}

std::unique_ptr<jet::Database> openDatabase(const std::string& file) {
    jet::OpenOptions o;
    o.readOnly = true;
    if (globalOptions().havePassword) o.password = utf16(globalOptions().password, "the password");
    return jet::Database::open(file, o);
}

// Buffered standard output; export streams row by row through it.
class Output {
public:
    ~Output() { flush(); }
    std::string& buffer() { return buffer_; }
    void maybeFlush() {
        if (buffer_.size() >= kChunk) flush();
    }
    void flush() {
        if (!buffer_.empty() &&
            std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
            throw std::runtime_error("cannot write the output");
        buffer_.clear();
    }
    void finish() {
        flush();
        if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write the output");
    }

private:
    static constexpr size_t kChunk = 1 << 16;
    std::string buffer_;
};

std::string utf8(std::u16string_view s) {
    std::string out;
    appendUtf8(out, s);
    return out;
}

// ---- tables ----------------------------------------------------------------------------------

void tablesHelp() {
    std::fputs("Prints the names of the user tables of FILE, one per line, in catalog order.\n",
               stdout);
}

// ---- schema ----------------------------------------------------------------------------------

void schemaHelp() {
    std::fputs(
        "Prints the columns of TABLE (name, type, size in bytes, properties) and its indexes.\n",
        stdout);
}

std::string columnDetails(const jet::Column& c) {
    std::vector<std::string> parts;
    using jet::ColumnType;
    if (c.autoIncrement) parts.push_back("autonumber");
    if (c.autoGuid) parts.push_back("autonumber (GUID)");
    if (c.type == ColumnType::Text) parts.push_back(std::to_string(c.length / 2) + " characters");
    if ((c.type == ColumnType::Text || c.type == ColumnType::Binary) && c.fixedLength)
        parts.push_back("fixed length");
    if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
        if (c.compressible) parts.push_back("unicode compression");
        parts.push_back("sort order " + std::to_string(c.sortOrder) +
                        (c.sortVersion ? " v" + std::to_string(c.sortVersion) : ""));
    }
    if (c.type == ColumnType::Memo && c.hyperlink) parts.push_back("hyperlink");
    if (c.type == ColumnType::Numeric)
        parts.push_back("precision " + std::to_string(c.precision) + ", scale " +
                        std::to_string(c.scale));
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

void pad(std::string& out, size_t width, size_t used) {
    out.append(width > used ? width - used : 0, ' ');
}

std::string schemaText(const jet::Table& def) {
    std::string out = "Table: " + utf8(def.name) + "\n";
    out += "Rows (as recorded): " + std::to_string(def.rowCount) + "\n";
    out += "Columns:\n";
    size_t nameWidth = 4, typeWidth = 4;
    for (const auto& c : def.columns) {
        nameWidth = std::max(nameWidth, c.name.size());
        typeWidth = std::max(typeWidth, typeName(c).size());
    }
    for (const auto& c : def.columns) {
        std::string type = typeName(c), size = std::to_string(c.length);
        if (c.type == jet::ColumnType::Boolean || c.longValue()) size = "0";
        out += "  ";
        out += utf8(c.name);
        pad(out, nameWidth + 2, c.name.size());
        out += type;
        pad(out, typeWidth + 2, type.size());
        out += size;
        std::string details = columnDetails(c);
        if (!details.empty()) {
            pad(out, 6, size.size());
            out += details;
        }
        out += "\n";
    }
    out += "Indexes:";
    out += def.indexes.empty() ? " none\n" : "\n";
    for (const auto& index : def.indexes) {
        out += "  " + utf8(index.name) + " (";
        for (size_t k = 0; k < index.columns.size(); ++k) {
            const jet::IndexedColumn& c = index.columns[k];
            out += k ? ", " : "";
            if (c.name.empty())  // a column deleted since has only its number
                out += '#' + std::to_string(c.number);
            else
                out += utf8(c.name);
            out += c.ascending ? " ASC" : " DESC";
        }
        out += ")";
        std::vector<std::string> parts;
        if (index.kind == jet::Index::Kind::PrimaryKey) parts.push_back("primary key");
        if (index.kind == jet::Index::Kind::ForeignKey)
            parts.push_back("foreign key to the table at page " +
                            std::to_string(index.relatedTablePage));
        if (index.unique) parts.push_back("unique");
        if (index.ignoreNulls) parts.push_back("ignore nulls");
        if (index.required) parts.push_back("required");
        for (size_t k = 0; k < parts.size(); ++k)
            out += (k ? ", " : " ") + parts[k];
        out += "\n";
    }
    return out;
}

// ---- export ----------------------------------------------------------------------------------

void exportHelp() {
    std::fputs(
        "Prints every row of TABLE in the order the rows are stored in the file.\n"
        "  jsonl  one JSON object per line, keys in column order (the default)\n"
        "  csv    RFC 4180 with a header row; Null is an empty field, an empty text \"\"\n"
        "  tsv    header row, then one line per row; tab, line break, carriage return and\n"
        "         backslash inside a value are written \\t, \\n, \\r, \\\\ (CR LF as \\n);\n"
        "         Null is an empty field\n",
        stdout);
}

enum class ExportFormat { Jsonl, Csv, Tsv };

const Escapes& csvQuoted() {
    static const Escapes escapes = [] {
        std::array<const char*, 0x80> spelt{};
        spelt['"'] = "\"\"";  // a quote inside is doubled
        return Escapes(spelt);
    }();
    return escapes;
}

const Escapes& tsvEscapes() {
    static const Escapes escapes = [] {
        std::array<const char*, 0x80> spelt{};
        spelt['\t'] = "\\t";
        spelt['\n'] = "\\n";
        spelt['\r'] = "\\r";
        spelt['\\'] = "\\\\";
        return Escapes(spelt, true);  // a line break as Windows stores it is one \n
    }();
    return escapes;
}

void appendCsvField(std::string& out, std::u16string_view s) {
    bool quote = s.empty();
    for (size_t i = 0; i < s.size() && !quote; ++i) {
        const char16_t c = s[i];
        quote = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote) {
        appendUtf8(out, s);
        return;
    }
    out.push_back('"');
    appendEscaped(out, s, csvQuoted());
    out.push_back('"');
}

void appendTsvField(std::string& out, std::u16string_view s) {
    appendEscaped(out, s, tsvEscapes());
}

void writeHeader(std::string& out, const jet::Table& def, ExportFormat format) {
    for (size_t i = 0; i < def.columns.size(); ++i) {
        if (i) out.push_back(format == ExportFormat::Csv ? ',' : '\t');
        if (format == ExportFormat::Csv)
            appendCsvField(out, def.columns[i].name);
        else
            appendTsvField(out, def.columns[i].name);
    }
    out += format == ExportFormat::Csv ? "\r\n" : "\n";
}

void exportTable(const jet::Database& db, const jet::Table& def, ExportFormat format) {
    Output output;
    std::string& out = output.buffer();
    // Keys are the same on every line: escape them once.
    std::vector<std::string> keys;
    for (size_t i = 0; i < def.columns.size(); ++i) {
        std::string k = i ? "," : "{";
        appendJsonString(k, def.columns[i].name);
        k.push_back(':');
        keys.push_back(std::move(k));
    }
    if (format != ExportFormat::Jsonl) writeHeader(out, def, format);
    std::string text;
    Progress progress("export", def.rowCount);
    uint64_t done = 0;
    db.scanStored(def, [&](jet::RowId, std::vector<jet::Value>& row) {
        progress.update(++done);
        for (size_t i = 0; i < row.size(); ++i) {
            ValueKind kind = formatValue(row[i], text);
            switch (format) {
                case ExportFormat::Jsonl:
                    out += keys[i];
                    if (kind == ValueKind::Null)
                        out += "null";
                    else if (kind == ValueKind::Text)
                        appendJsonString(out, std::get<std::u16string>(row[i]));
                    else if (kind == ValueKind::Quoted)
                        appendJsonString(out, text);
                    else
                        out += text;
                    break;
                case ExportFormat::Csv:
                case ExportFormat::Tsv:
                    if (i) out.push_back(format == ExportFormat::Csv ? ',' : '\t');
                    if (kind == ValueKind::Text) {
                        const auto& s = std::get<std::u16string>(row[i]);
                        if (format == ExportFormat::Csv)
                            appendCsvField(out, s);
                        else
                            appendTsvField(out, s);
                    } else {
                        out += text;  // Null leaves the field empty
                    }
                    break;
            }
        }
        if (format == ExportFormat::Jsonl)
            out += row.empty() ? "{}\n" : "}\n";
        else
            out += format == ExportFormat::Csv ? "\r\n" : "\n";
        output.maybeFlush();
        return true;
    });
    progress.done();
    output.finish();
}

int runTables(const Args& a) {
    if (a.positional.size() != 1) return fail("tables needs FILE (see vrk tables --help)", 2);
    auto db = openDatabase(a.positional[0]);
    Output output;
    for (const auto& t : db->userTables()) {
        appendUtf8(output.buffer(), t.name);
        output.buffer().push_back('\n');
    }
    output.finish();
    return 0;
}

int runSchema(const Args& a) {
    if (a.positional.size() != 2)
        return fail("schema needs FILE and TABLE (see vrk schema --help)", 2);
    auto db = openDatabase(a.positional[0]);
    jet::Table def = db->table(utf16(a.positional[1], "the table name"));
    Output output;
    output.buffer() = schemaText(def);
    output.finish();
    return 0;
}

int runExport(const Args& a) {
    if (a.positional.size() != 2)
        return fail("export needs FILE and TABLE (see vrk export --help)", 2);
    ExportFormat format = ExportFormat::Jsonl;
    if (const std::string* name = a.value("format")) {
        if (*name == "jsonl")
            format = ExportFormat::Jsonl;
        else if (*name == "csv")
            format = ExportFormat::Csv;
        else if (*name == "tsv")
            format = ExportFormat::Tsv;
        else
            return fail("unknown format '" + *name + "' (jsonl, csv or tsv)", 2);
    }
    auto db = openDatabase(a.positional[0]);
    jet::Table def = db->table(utf16(a.positional[1], "the table name"));
    exportTable(*db, def, format);
    return 0;
}

}  // namespace

const Command kTablesCommand{
    "tables", "vrk tables FILE [--password PW]", {}, tablesHelp, runTables};
const Command kSchemaCommand{
    "schema", "vrk schema FILE TABLE [--password PW]", {}, schemaHelp, runSchema};
const Command kExportCommand{"export",
                             "vrk export FILE TABLE [--format jsonl|csv|tsv] [--password PW]",
                             {{"format", "a value"}},
                             exportHelp,
                             runExport};

}  // namespace vrk
