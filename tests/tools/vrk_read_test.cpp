// vrk tables / schema / export, against the real Access files and their expected exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "dictionary/Schema.h"
#include "jet/create/Creator.h"
#include "tests/support/JsonReader.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/VrkTestSupport.h"
#include "text/Utf8.h"

namespace fs = std::filesystem;
using testsupport::Json;
using testsupport::parseJson;
using testsupport::parseLines;
using testsupport::run;
using testsupport::RunResult;
using vrktest::vrk;

namespace {

// ---- comparison rules of the expected exports ----------------------------------------------

// Decimal strings as values: sign, digits without leading zeros, fraction without trailing ones.
std::string normalDecimal(std::string s) {
    bool negative = !s.empty() && s[0] == '-';
    if (negative || (!s.empty() && s[0] == '+')) s.erase(0, 1);
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot),
                fraction = dot == std::string::npos ? "" : s.substr(dot + 1);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (whole.empty() && fraction.empty()) return "0";
    std::string out(negative ? 1 : 0, '-');
    out += whole.empty() ? std::string(1, '0') : whole;
    if (!fraction.empty()) out.append(1, '.').append(fraction);
    return out;
}

// Milliseconds since 0000-03-01 of "YYYY-MM-DDTHH:MM:SS.mmm".
int64_t dateMillis(const std::string& s) {
    int y, mo, d, h, mi, se, ms;
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d.%d", &y, &mo, &d, &h, &mi, &se, &ms) != 7)
        throw std::runtime_error("not a date: " + s);
    y -= mo <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return ((days * 24 + h) * 60 + mi) * 60000 + se * 1000 + ms;
}

// Empty when equal, else a description of the difference.
std::string compareValue(const Json& got, const Json& want, const std::string& type) {
    auto show = [](const Json& j) { return j.kind == Json::Null ? std::string("null") : j.text; };
    if (want.kind == Json::Null || got.kind == Json::Null || want.kind == Json::Bool) {
        bool same = got.kind == want.kind && got.boolean == want.boolean;
        return same ? "" : "got " + show(got) + ", want " + show(want);
    }
    if (got.kind != want.kind)
        return "got " + show(got) + " of another JSON type than " + show(want);
    bool same;
    if (type == "single")
        same = std::fabs(got.number() - want.number()) <= 1e-6 * std::fabs(want.number());
    else if (type == "double")
        same = got.number() == want.number();
    else if (type == "numeric")
        same = normalDecimal(got.text) == normalDecimal(want.text);
    else if (type == "datetime")
        same = std::llabs(dateMillis(got.text) - dateMillis(want.text)) <= 1;
    else
        same = got.text == want.text;
    return same ? "" : "got " + show(got) + ", want " + show(want);
}

// ---- running vrk -----------------------------------------------------------------------------

fs::path samples() {
    return *testsupport::sharedDir() / "jet-samples";
}

std::string expectedFileName(const std::string& table) {
    std::string out;
    for (unsigned char c : table) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out + ".jsonl";
}

}  // namespace

TEST(VrkCompatibility, EverySampleReadsAsTheIndependentReaderReadIt) {
    REQUIRE_SHARED("jet-samples/expected");
    size_t files = 0, tables = 0, rows = 0;
    for (const auto& entry : fs::directory_iterator(samples() / "expected")) {
        const std::string name = entry.path().filename().string();
        const fs::path file = samples() / "files" / (name + ".mdb");
        SCOPED_TRACE(name);
        Json expected = parseJson(testsupport::readFile(entry.path() / "tables.json"));

        RunResult listed = vrk({"tables", file.string()});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        std::string wantList;
        for (const auto& t : expected.items)
            wantList += t["table"].text + "\n";
        EXPECT_EQ(listed.out, wantList);
        ++files;

        for (const auto& t : expected.items) {
            const std::string table = t["table"].text;
            SCOPED_TRACE(table);
            ++tables;
            // Columns: name, type and size as `vrk schema` prints them, in column order.
            RunResult schema = vrk({"schema", file.string(), table});
            ASSERT_EQ(schema.exitCode, 0) << schema.err;
            std::istringstream lines(schema.out.substr(schema.out.find("Columns:\n") + 9));
            std::map<std::string, std::string> types;
            for (const auto& c : t["columns"].items) {
                std::string line;
                std::getline(lines, line);
                std::smatch m;
                ASSERT_TRUE(std::regex_match(line, m, std::regex("  (.+?) +(\\S+) +(\\d+)( .*)?")))
                    << line;
                EXPECT_EQ(m[1].str(), c["name"].text);
                EXPECT_EQ(m[2].str(), c["type"].text) << c["name"].text;
                EXPECT_EQ(m[3].str(), c["size"].text) << c["name"].text;
                types[c["name"].text] = c["type"].text;
            }

            RunResult exported = vrk({"export", file.string(), table, "--format", "jsonl"});
            ASSERT_EQ(exported.exitCode, 0) << exported.err;
            std::vector<Json> got = parseLines(exported.out);
            std::vector<Json> want =
                parseLines(testsupport::readFile(entry.path() / expectedFileName(table)));
            EXPECT_EQ(got.size(), size_t(std::stoul(t["rows"].text)));
            ASSERT_EQ(got.size(), want.size());
            for (size_t r = 0; r < want.size(); ++r) {
                EXPECT_EQ(got[r].keys, want[r].keys) << "row " << r;
                ASSERT_EQ(got[r].items.size(), want[r].items.size()) << "row " << r;
                for (size_t k = 0; k < want[r].keys.size(); ++k) {
                    const std::string& key = want[r].keys[k];
                    EXPECT_EQ(compareValue(got[r].items[k], want[r].items[k], types[key]), "")
                        << "row " << r << ", " << key;
                }
            }
            rows += want.size();
        }
    }
    EXPECT_GE(files, 17u);
    std::printf("compared %zu files, %zu tables, %zu rows\n", files, tables, rows);
}

TEST(VrkErrors, RefusedFilesExitWithTheEngineMessage) {
    REQUIRE_SHARED("jet-samples/files");
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "empty.vrk", "");
    testsupport::writeFile(
        dir / "short.vrk",
        testsupport::readFile(samples() / "files/emptyV2000.mdb").substr(0, 3000));
    testsupport::writeFile(dir / "text.vrk", std::string(9000, 'a'));
    const std::string pw = (samples() / "files/passwordV2000.mdb").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    auto unrecognized = [](const fs::path& p) {
        return "Unrecognized database format '" + p.string() + "'.";
    };
    const Case cases[] = {
        {{"tables", (samples() / "files/jet3V1997.mdb").string()},
         unrecognized(samples() / "files/jet3V1997.mdb")},
        {{"tables", (dir / "empty.vrk").string()}, unrecognized(dir / "empty.vrk")},
        {{"schema", (dir / "short.vrk").string(), "T"}, unrecognized(dir / "short.vrk")},
        {{"export", (dir / "text.vrk").string(), "T"}, unrecognized(dir / "text.vrk")},
        {{"tables", (dir / "missing.vrk").string()},
         "Could not find file '" + (dir / "missing.vrk").string() + "'."},
        {{"tables", pw}, "Not a valid password."},
        {{"--password", "Password", "tables", pw}, "Not a valid password."},
        {{"export", pw, "Table1", "--password", "wrong"}, "Not a valid password."},
        {{"export", (samples() / "files/testV2000.mdb").string(), "Table9"},
         "The table 'Table9' does not exist in '" + (samples() / "files/testV2000.mdb").string() +
             "'."},
    };
    for (const auto& c : cases) {
        RunResult r = vrk(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args[1];
        EXPECT_EQ(r.err, "vrk: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    for (const auto& args : {std::vector<std::string>{"--password", "password", "tables", pw},
                             std::vector<std::string>{"tables", pw, "--password=password"}}) {
        RunResult r = vrk(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Table1\n");
    }
}

TEST(VrkErrors, UsageMistakesExitWithTwo) {
    const std::vector<std::string> cases[] = {
        {},
        {"frobnicate"},
        {"--bogus", "tables", "x"},
        {"tables"},
        {"schema", "x"},
        {"export", "x"},
        {"export", "x", "T", "--format", "xml"},
        {"export", "x", "T", "--format"},
        {"tables", "x", "--verbose"},
    };
    for (const auto& args : cases) {
        RunResult r = vrk(args);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
        EXPECT_TRUE(r.err.starts_with("vrk: ") || r.err.starts_with("Usage:")) << r.err;
    }
    RunResult r = vrk({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* command : {"tables", "schema", "export", "create"})
        EXPECT_NE(r.out.find(std::string("  ") + command + " "), std::string::npos) << command;
}

// Every command reads its arguments one way: -h and --help anywhere give its help, and an option
// it does not know is refused with its usage, whatever else the command line holds.
TEST(VrkErrors, EveryCommandTakesHelpAndRefusesUnknownOptions) {
    const char* const commands[] = {"tables", "schema", "export", "create", "check",
                                    "update", "delete", "insert", "publish"};
    for (const std::string command : commands) {
        SCOPED_TRACE(command);
        const RunResult help = vrk({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        ASSERT_TRUE(help.out.starts_with("Usage: vrk " + command + " ")) << help.out;
        // The usage: the first line of the help and the indented lines that continue it.
        size_t end = help.out.find('\n') + 1;
        while (end < help.out.size() && help.out[end] == ' ')
            end = help.out.find('\n', end) + 1;
        const std::string usage = help.out.substr(0, end);
        for (const std::vector<std::string>& args : {std::vector<std::string>{command, "-h"},
                                                     {command, "x.vrk", "T", "-h"},
                                                     {command, "--bogus", "--help"}}) {
            const RunResult r = vrk(args);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, help.out);
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{command, "x.vrk", "T", "--bogus"},
              {command, "--bogus=1", "x.vrk"}}) {
            const RunResult r = vrk(args);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, "vrk: unknown option '--bogus'\n" + usage);
            EXPECT_EQ(r.out, "");
        }
    }
}

// "--" ends the options of every command: what follows is an argument however it looks, and
// --password is not taken from there either.
TEST(VrkErrors, DoubleDashEndsTheOptions) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"tables", "--", "--help"}, "--help"},
        {{"tables", "--", "-h"}, "-h"},
        {{"check", "--", "--password"}, "--password"},
        {{"schema", "--", "-x.vrk", "--T"}, "-x.vrk"},
    };
    for (const auto& [args, file] : cases) {
        RunResult r = vrk(args);
        EXPECT_EQ(r.exitCode, 1) << file;
        EXPECT_TRUE(r.err.starts_with("vrk: Could not find file '")) << r.err;
        EXPECT_TRUE(r.err.ends_with("/" + file + "'.\n")) << r.err;
    }
}

// A message shows what it names as text: bytes that are not UTF-8 and control characters that
// came in through an argument are not passed on to the terminal.
TEST(VrkErrors, MessagesShowNoRawBytes) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in.tsv", "a\tb\tc\n");
    const std::string file = (dir / "d.vrk").string();
    ASSERT_EQ(vrk({"create", file, "--from", (dir / "in.tsv").string()}).exitCode, 0);
    const std::vector<std::string> cases[] = {
        {"export", file, "T\xff\x1b[31m"},
        {"tables", (dir / "no\xfe.vrk").string()},
        {"frob\xff"},
        {"update", file, vrktest::kTableName, "--where", "x\xff\x1b", "--set", "memo=a"},
        {"update", file, vrktest::kTableName, "--where", "Udm=a", "--set", "memo\xff=a"},
        {"tables", file, "--\xff"},
    };
    for (const auto& args : cases) {
        RunResult r = vrk(args);
        SCOPED_TRACE(r.err);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(text::toUtf16(r.err).has_value());
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    }
}

TEST(VrkExport, CsvAndTsvQuoteAndEscapeText) {
    REQUIRE_SHARED("jet-samples/files");
    const std::string file = (samples() / "files/dateTestV2000.mdb").string();
    RunResult csv = vrk({"export", file, "DateTest", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_TRUE(
        csv.out.starts_with("IDCol,DateTimeCol,DateCol,TimeCol,LongTextCol,ShortTextCol\r\n"
                            "1,2021-12-02T00:00:00.000,2021-12-02T00:00:00.000,2021-12-02T00:00:00."
                            "000,Hello,Hello\r\n"))
        << csv.out;
    EXPECT_NE(csv.out.find(",1898-01-01T00:00:00.000,1899-01-01T00:00:00.000,"), std::string::npos);
    EXPECT_NE(csv.out.find(",\"New line\r\nin field\",No new line\r\n"), std::string::npos);
    EXPECT_NE(csv.out.find(",Escaped new line \\r\\n in field,"), std::string::npos);

    RunResult tsv = vrk({"export", file, "DateTest", "--format", "tsv"});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
    EXPECT_TRUE(
        tsv.out.starts_with("IDCol\tDateTimeCol\tDateCol\tTimeCol\tLongTextCol\tShortTextCol\n"));
    EXPECT_NE(tsv.out.find("\tNew line\\nin field\tNo new line\n"), std::string::npos);
    EXPECT_NE(tsv.out.find("\tEscaped new line \\\\r\\\\n in field\t"), std::string::npos);
    EXPECT_EQ(std::count(tsv.out.begin(), tsv.out.end(), '\n'), 7);

    // Null is an empty field in both; a memo with a backslash and a semicolon stays one field.
    const std::string projects = (samples() / "files/test2V2000.mdb").string();
    RunResult p = vrk({"export", projects, "MSP_PROJECTS", "--format", "tsv"});
    ASSERT_EQ(p.exitCode, 0) << p.err;
    EXPECT_NE(p.out.find("\tZ:\\\\temp\\\\Project1.mpd\t"), std::string::npos);
    EXPECT_NE(p.out.find("\t\t"), std::string::npos);
}

TEST(VrkExport, ValueFormsOfTheJsonExport) {
    REQUIRE_SHARED("jet-samples/files");
    // A GUID as mdb-reader reads it: the first three groups little-endian.
    RunResult guid =
        vrk({"export", (samples() / "files/indexTestV2000.mdb").string(), "MSysNameMap"});
    ASSERT_EQ(guid.exitCode, 0) << guid.err;
    EXPECT_NE(guid.out.find("\"GUID\":\"{8F096CA0-FC16-4288-801E-119F26C0B6FC}\""),
              std::string::npos)
        << guid.out;
    // Pre-1900 dates count back from 1899-12-30; currency keeps four decimals.
    RunResult dates = vrk({"export", (samples() / "files/dateTestV2000.mdb").string(), "DateTest"});
    EXPECT_NE(dates.out.find("\"DateTimeCol\":\"0632-01-01T00:00:00.000\""), std::string::npos);
    RunResult money = vrk({"export", (samples() / "files/testV2000.mdb").string(), "Table1"});
    EXPECT_NE(money.out.find("\"H\":\"3.5000\""), std::string::npos);
    EXPECT_NE(money.out.find("\"F\":444.555,"), std::string::npos);
}

TEST(VrkSchema, ColumnsAndIndexesAreListed) {
    REQUIRE_SHARED("jet-samples/files");
    RunResult r = vrk({"schema", (samples() / "files/testV2000.mdb").string(), "table1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Table: Table1\n")) << r.out;
    EXPECT_NE(r.out.find("  A     text      100   50 characters, unicode compression, "
                         "sort order 1033\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  PrimaryKey (A ASC) primary key, unique, required\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("  B (B ASC)\n"), std::string::npos);
}

TEST(VrkExport, TsvGivesBackWhatCreateWasGiven) {
    testsupport::TempDir dir;
    // Tricky text, a Null, and articles stored inline, in one long-value row and in a chain.
    std::string chain, single;
    for (int i = 0; i < 400; ++i)
        chain += "ӝуж кыл ӧс ӵуж ӟеч\\n";
    for (int i = 0; i < 60; ++i)
        single += "кӧн ";
    const std::string lines[] = {
        "ӝужыт\tвысокий, \"верхний\"\tӝужыт прил.\\nвысокий\\tверхний",
        "\\\\слэш\t\tпусто\\\\n",
        "кыл\tязык; слово\t" + single,
        "ӧс\tдверь\t" + chain,
        "кар\t\tкар сущ.\\rдом 😀\\r\\n",
    };
    std::string tsv;
    for (const auto& l : lines)
        tsv += l + "\n";
    testsupport::writeFile(dir / "in.tsv", tsv);
    const std::string file = (dir / "udm.vrk").string();
    RunResult created = vrk({"create", file, "--from", (dir / "in.tsv").string()});
    ASSERT_EQ(created.exitCode, 0) << created.err;

    using text::toUtf8;
    const std::string table = toUtf8(dictionary::kTable);
    const std::string columns[] = {toUtf8(dictionary::kCode), toUtf8(dictionary::kUdm),
                                   toUtf8(dictionary::kRus), toUtf8(dictionary::kMemo)};
    RunResult out = vrk({"export", file, table, "--format", "tsv"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    std::string want =
        columns[0] + "\t" + columns[1] + "\t" + columns[2] + "\t" + columns[3] + "\n";
    for (size_t i = 0; i < std::size(lines); ++i)
        want += std::to_string(i + 1) + "\t" + lines[i] + "\n";
    EXPECT_EQ(out.out, want);

    RunResult csv = vrk({"export", file, table, "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_TRUE(csv.out.starts_with(columns[0] + "," + columns[1] + "," + columns[2] + "," +
                                    columns[3] +
                                    "\r\n"
                                    "1,ӝужыт,\"высокий, \"\"верхний\"\"\",\"ӝужыт прил.\r\n"
                                    "высокий\tверхний\"\r\n"
                                    "2,\\слэш,,пусто\\n\r\n"
                                    "3,кыл,язык; слово,кӧн "))
        << csv.out.substr(0, 300);

    // Back through create, as a person editing the dictionary in a spreadsheet does: what export
    // wrote, create reads, codes (with a gap) included, and exports again byte for byte.
    ASSERT_EQ(vrk({"delete", file, table, "--where", columns[0] + "=2"}).exitCode, 0);
    const std::string first = vrk({"export", file, table, "--format", "tsv"}).out;
    ASSERT_TRUE(first.starts_with(want.substr(0, want.find("\n2\t"))));
    testsupport::writeFile(dir / "first.tsv", first);
    const std::string again = (dir / "again.vrk").string();
    created = vrk({"create", again, "--from", (dir / "first.tsv").string()});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(vrk({"export", again, table, "--format", "tsv"}).out, first);
}

namespace {

// How the three formats spell one text, character by character (the export's rules as its help
// states them); unpaired surrogates print as U+FFFD.
std::string spelt(std::u16string_view s, const std::string& format) {
    static const std::map<char16_t, std::string> jsonNamed = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', "\\r"},
        {'\t', "\\t"}, {'\b', "\\b"},  {'\f', "\\f"}};
    std::string out;
    bool quote = s.empty();
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        std::string escape;
        if (format == "csv") {
            quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
            if (c == '"') escape = "\"\"";
        } else if (format == "tsv") {
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
                escape = "\\n";
                ++i;
            } else if (c == '\t' || c == '\n' || c == '\r' || c == '\\') {
                escape = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\\\";
            }
        } else if (c < 0x20 || c == '"' || c == '\\') {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", unsigned(c));
            escape = jsonNamed.count(c) ? jsonNamed.at(c) : std::string(code);
        }
        if (!escape.empty()) {
            out += escape;
            continue;
        }
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                          s[i + 1] <= 0xDFFF;
        out += text::toUtf8(s.substr(i, pair ? 2 : 1));
        i += pair;
    }
    if (format == "jsonl" || (format == "csv" && quote)) return "\"" + out + "\"";
    return out;
}

}  // namespace

// Texts of every length up to 40 with each kind of character at every place: plain and
// two-byte letters in runs (which the export encodes several at a time), the characters each
// format reserves, CR LF, three- and four-byte characters, surrogates without their pair.
TEST(VrkExport, EveryFormatSpellsEveryCharacterWhereverItStands) {
    const std::u16string kinds[] = {u"a",
                                    u"ж",
                                    u"\u07FF",
                                    u"\u0080",
                                    u"\u007F",
                                    u"\"",
                                    u"\\",
                                    u",",
                                    u"\t",
                                    u"\r",
                                    u"\n",
                                    u"\r\n",
                                    u"\b",
                                    u"\x01",
                                    u"—",
                                    u"\uFFFF",
                                    u"😀",
                                    std::u16string(1, char16_t(0xD83D)),
                                    std::u16string(1, char16_t(0xDE00))};
    std::vector<std::u16string> texts;
    uint32_t seed = 7;
    for (size_t length = 0; length <= 40; ++length)
        for (const auto& kind : kinds) {
            seed = seed * 1103515245u + 12345u;
            const size_t at = length ? (seed >> 8) % length : 0;
            std::u16string t;
            for (size_t i = 0; i < length; ++i)
                t += i == at ? kind : ((seed >> (i % 16)) & 1 ? u"ы" : u"b");
            texts.push_back(t);
        }
    testsupport::TempDir dir;
    const std::string file = (dir / "t.vrk").string();
    const jet::NewTable table{
        u"T", {{u"id", jet::ColumnType::Long, 0, true}, {u"t", jet::ColumnType::Memo}}, {}};
    size_t next = 0;
    jet::RowSource rows = [&](std::vector<jet::Value>& row) {
        if (next == texts.size()) return false;
        row = {jet::Null{}, texts[next++]};
        return true;
    };
    jet::createDatabase(file, {table}, {rows});

    for (const std::string format : {"csv", "tsv", "jsonl"}) {
        SCOPED_TRACE(format);
        RunResult r = vrk({"export", file, "T", "--format", format});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string want = format == "csv" ? "id,t\r\n" : format == "tsv" ? "id\tt\n" : "";
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string id = std::to_string(i + 1), text = spelt(texts[i], format);
            want += format == "csv"   ? id + "," + text + "\r\n"
                    : format == "tsv" ? id + "\t" + text + "\n"
                                      : "{\"id\":" + id + ",\"t\":" + text + "}\n";
        }
        EXPECT_EQ(r.out, want);
    }
}
