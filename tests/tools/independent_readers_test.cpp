// Files made by `vrk create` read back exactly by readers that share no code with the engine:
// mdbtools (mdb-tables, mdb-schema, mdb-export) and mdb-reader (node, tests/node/export.mjs).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/create/Creator.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/jet/EncodeFixture.h"
#include "tests/support/JsonReader.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/VrkTestSupport.h"
#include "text/Utf8.h"

namespace {

namespace fs = std::filesystem;
using createfixtures::Entry;
using testsupport::run;
using testsupport::TempDir;
using vrktest::kTableName;

// The dictionary's column names as the readers print them.
const std::string kCodeName = text::toUtf8(dictionary::kCode),
                  kUdmName = text::toUtf8(dictionary::kUdm),
                  kRusName = text::toUtf8(dictionary::kRus),
                  kMemoName = text::toUtf8(dictionary::kMemo);

// What a reader returned for one dictionary row.
struct ReaderRow {
    std::string id;
    std::optional<std::string> udm, rus, memo;
    friend bool operator==(const ReaderRow&, const ReaderRow&) = default;
};
std::ostream& operator<<(std::ostream& o, const ReaderRow& r) {
    auto f = [&](const std::optional<std::string>& v) {
        o << (v ? "\"" + *v + "\"" : "null") << " ";
    };
    o << r.id << " ";
    f(r.udm);
    f(r.rus);
    f(r.memo);
    return o;
}

std::vector<ReaderRow> expectedRows(const std::vector<Entry>& entries) {
    std::vector<ReaderRow> rows;
    auto utf8 = [](const std::optional<std::u16string>& v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        return text::toUtf8(*v);
    };
    for (size_t i = 0; i < entries.size(); ++i)
        rows.push_back({std::to_string(i + 1), utf8(entries[i].udm), utf8(entries[i].rus),
                        utf8(entries[i].article)});
    return rows;
}

// mdb-export's CSV: a header line, then quoted text (quotes doubled), bare numbers; an empty
// unquoted field is Null. Quoted fields may span lines.
std::vector<ReaderRow> parseCsv(const std::string& s) {
    std::vector<std::vector<std::optional<std::string>>> records(1);
    std::optional<std::string> field;
    bool quoted = false, inQuotes = false;
    auto endField = [&] {
        records.back().push_back(quoted || !field->empty() ? field : std::nullopt);
        field = std::string();
        quoted = false;
    };
    field = std::string();
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                *field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                *field += c;
            }
        } else if (c == '"') {
            inQuotes = quoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            endField();
            records.emplace_back();
        } else {
            *field += c;
        }
    }
    if (!records.back().empty() || !field->empty()) endField();
    if (records.back().empty()) records.pop_back();
    std::vector<ReaderRow> rows;
    EXPECT_FALSE(records.empty());
    for (size_t i = 1; i < records.size(); ++i) {
        const auto& r = records[i];
        if (r.size() != 4) {
            ADD_FAILURE() << "CSV record " << i << " has " << r.size() << " fields";
            continue;
        }
        rows.push_back({r[0].value_or(""), r[1], r[2], r[3]});
    }
    return rows;
}

// One JSON object per line with string, integer and null values (what export.mjs prints for
// the dictionary table).
std::vector<ReaderRow> parseJsonLines(const std::string& s) {
    const auto text = [](const testsupport::Json& v) -> std::optional<std::string> {
        if (v.kind == testsupport::Json::Null) return std::nullopt;
        return v.text;
    };
    std::vector<ReaderRow> rows;
    for (const testsupport::Json& line : testsupport::parseLines(s)) {
        const std::vector<std::string> keys = {kCodeName, kUdmName, kRusName, kMemoName};
        EXPECT_EQ(line.keys, keys);
        if (line.keys != keys) continue;
        rows.push_back({text(line.items[0]).value_or(""), text(line.items[1]), text(line.items[2]),
                        text(line.items[3])});
    }
    return rows;
}

class IndependentReaders : public ::testing::Test {
protected:
    void SetUp() override {
        haveMdbtools_ = testsupport::haveProgram("mdb-export") &&
                        testsupport::haveProgram("mdb-tables") &&
                        testsupport::haveProgram("mdb-schema");
        haveMdbReader_ = testsupport::haveProgram("node") &&
                         fs::exists(testsupport::nodeDir() / "node_modules/mdb-reader");
        if (!haveMdbtools_ && !haveMdbReader_)
            GTEST_SKIP() << "neither mdbtools nor node with mdb-reader is installed";
    }

    // Writes the entries as TSV and runs vrk create.
    fs::path create(const std::vector<Entry>& entries) {
        const fs::path tsv = dir_ / "in.tsv", file = dir_ / "d.vrk";
        testsupport::writeFile(tsv, createfixtures::toTsv(entries));
        const auto created =
            run({testsupport::vrkPath().string(), "create", file.string(), "--from", tsv.string()});
        EXPECT_EQ(created.exitCode, 0) << created.err;
        return file;
    }

    void createAndCompare(const std::vector<Entry>& entries) {
        const fs::path file = create(entries);
        ASSERT_FALSE(testing::Test::HasFailure());
        compare(file, expectedRows(entries));
    }

    // Checks that both readers see the dictionary table of `file` as `want`, in storage order
    // or, for a file changed since it was made, in the order of the AutoNumber.
    void compare(const fs::path& file, const std::vector<ReaderRow>& want, bool byId = false) {
        const auto ordered = [byId](std::vector<ReaderRow> rows) {
            if (byId)
                std::stable_sort(rows.begin(), rows.end(),
                                 [](const ReaderRow& a, const ReaderRow& b) {
                                     return std::stol("0" + a.id) < std::stol("0" + b.id);
                                 });
            return rows;
        };
        if (haveMdbtools_) {
            SCOPED_TRACE("mdbtools");
            auto tables = run({"mdb-tables", "-1", file.string()});
            EXPECT_EQ(tables.exitCode, 0) << tables.err;
            EXPECT_EQ(tables.out, kTableName + "\n");
            auto exported = run({"mdb-export", file.string(), kTableName});
            ASSERT_EQ(exported.exitCode, 0) << exported.err;
            EXPECT_TRUE(exported.out.starts_with(kCodeName + "," + kUdmName + "," + kRusName + "," +
                                                 kMemoName + "\n"));
            const std::vector<ReaderRow> got = ordered(parseCsv(exported.out));
            EXPECT_EQ(got.size(), want.size());
            for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
                ASSERT_EQ(got[i], want[i]) << "row " << i;
        } else {
            std::cout << "mdbtools not installed: that reader is not checked\n";
        }

        if (haveMdbReader_) {
            SCOPED_TRACE("mdb-reader");
            const std::string script = (testsupport::nodeDir() / "export.mjs").string();
            auto info = run({"node", script, file.string()});
            ASSERT_EQ(info.exitCode, 0) << info.err;
            EXPECT_TRUE(info.out.starts_with("{\"tables\":[\"" + kTableName +
                                             "\"],\"systemTables\":"
                                             "[\"MSysObjects\",\"MSysACEs\",\"MSysQueries\","
                                             "\"MSysRelationships\"],\"password\":null,"))
                << info.out;
            auto exported = run({"node", script, file.string(), kTableName});
            ASSERT_EQ(exported.exitCode, 0) << exported.err;
            const std::vector<ReaderRow> got = ordered(parseJsonLines(exported.out));
            EXPECT_EQ(got.size(), want.size());
            for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
                ASSERT_EQ(got[i], want[i]) << "row " << i;
        } else {
            std::cout << "node or mdb-reader not installed: that reader is not checked\n";
        }
    }

    TempDir dir_;
    bool haveMdbtools_ = false, haveMdbReader_ = false;
};

TEST_F(IndependentReaders, HandMadeEntriesWithTrickyText) {
    auto repeat = [](const std::u16string& s, size_t n) {
        std::u16string out;
        while (out.size() < n)
            out += s;
        out.resize(n);
        return out;
    };
    const std::vector<Entry> entries = {
        {u"ӝуж", u"высокий", u"ӝуж прил. высокий"},  // inline article
        {u"ӟеч", u"хороший, \"добрый\"", u"ӟеч прил.\r\n1) хороший\r\n2) «добрый»"},
        {u"ӥм", std::nullopt, u"таб\tвнутри, обратная \\ черта, запятая, \"кавычки\""},
        {u"кӧн", u"сколько", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {u"ӵуж", u"жёлтый", repeat(u"ӵуж прил. жёлтый, ", 1000)},  // one long-value row
        {u"Ӟ", u"буква", repeat(u"одна строка на нескольких страницах; ", 2000)},  // chain
        {u"ӧс", u"дверь", repeat(u"ӧс сущ. дверь\r\n", 12000)},  // a chain of many pages
        {u"a", u"latin", repeat(u"compressed ascii text, ", 900)},
        {repeat(u"ӝ", 255), repeat(u"ж", 255), u"longest headword and gloss"},
    };
    createAndCompare(entries);
}

// mdbtools' view of the table definitions: column types, the AutoNumber, both indexes, and a
// column whose "Required" property makes it NOT NULL.
TEST_F(IndependentReaders, MdbSchemaDescribesTheTables) {
    if (!haveMdbtools_) GTEST_SKIP() << "mdbtools is not installed";
    jet::NewTable other;
    other.name = u"Other";
    jet::NewColumn must{u"must"};
    must.required = true;
    other.columns = {must, {u"count", jet::ColumnType::Integer}};
    const fs::path file = dir_ / "d.vrk";
    jet::createDatabase(file.string(), {dictionary::newTable(), other}, {});

    auto schema = run({"mdb-schema", "--not-null", "--indexes", file.string(), "mysql"});
    ASSERT_EQ(schema.exitCode, 0) << schema.err;
    const auto q = [](const std::string& name) { return "`" + name + "`"; };
    const std::string table = q(kTableName), code = q(kCodeName), udm = q(kUdmName);
    for (const std::string& expected : std::vector<std::string>{
             "CREATE TABLE " + table + "\n (\n\t" + code +
                 "\t\t\tint not null auto_increment unique, \n"
                 "\t" +
                 udm + "\t\t\tvarchar (255), \n\t" + q(kRusName) +
                 "\t\t\tvarchar (255), \n"
                 "\t" +
                 q(kMemoName) + "\t\t\ttext\n);",
             "ALTER TABLE " + table + " ADD PRIMARY KEY (" + code + ");",
             "ALTER TABLE " + table + " ADD INDEX " + udm + " (" + udm + ");",
             "CREATE TABLE `Other`\n (\n\t`must`\t\t\tvarchar (255) NOT NULL, \n"
             "\t`count`\t\t\tsmallint\n);"})
        EXPECT_NE(schema.out.find(expected), std::string::npos) << expected << "\n" << schema.out;
}

// A file stored with Access's "Encode database", changed by the engine (a long article, a new
// entry): both readers decode it with the key in its header.
TEST_F(IndependentReaders, EncodedFileAfterAnUpdate) {
    std::vector<Entry> entries = createfixtures::makeDictionary(500, 77);
    const fs::path file = create(entries);
    ASSERT_FALSE(HasFailure());
    encodefixture::encodeFile(file, 0x5A17C0DE);
    {
        auto db = jet::Database::open(file.string());
        const jet::Table def = db->table(dictionary::kTable);
        std::optional<std::pair<jet::RowId, std::vector<jet::Value>>> tenth;
        db->scan(def, [&](jet::RowId id, std::vector<jet::Value>& values) {
            if (std::get<int32_t>(values[0]) == 10) tenth = {id, values};
            return !tenth;
        });
        ASSERT_TRUE(tenth);
        const std::u16string article(5000, u'ӵ');
        db->updateRow(def, tenth->first, tenth->second, {{3, article}});
        entries[9].article = article;
        std::vector<jet::Value> added{jet::Null{}, std::u16string(u"ӟуч"), std::u16string(u"рус"),
                                      std::u16string(u"ӟуч сущ. русский")};
        db->insertRow(def, added);
        entries.push_back({u"ӟуч", u"рус", u"ӟуч сущ. русский"});
    }
    // Still encoded on disk: the catalog page is no plain table definition.
    EXPECT_NE(testsupport::readFile(file)[2 * 4096], '\x02');
    const auto checked = run({testsupport::vrkPath().string(), "check", file.string()});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    compare(file, expectedRows(entries), true);
}

TEST_F(IndependentReaders, FiftyThousandGeneratedEntries) {
    createAndCompare(createfixtures::makeDictionary(50000, 2024));
}

}  // namespace
