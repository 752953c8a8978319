// Random updates, deletes and inserts on created dictionaries and real Access files, checked
// against an in-memory model and three readers: ours, mdb-export and mdb-reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/check/Checker.h"
#include "jet/create/Creator.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/jet/WriteFixtures.h"
#include "tests/support/JsonReader.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

using namespace jet;
using testsupport::TempDir;
using writefixtures::createDictionary;
using writefixtures::Model;
using writefixtures::modelOf;
using writefixtures::readOnly;
using writefixtures::Row;
namespace fs = std::filesystem;

namespace {

using Cell = std::optional<std::string>;  // what an outside reader shows; nullopt = Null
using TextRow = std::vector<Cell>;

bool comparable(ColumnType t) {
    return t == ColumnType::Text || t == ColumnType::Memo || t == ColumnType::Long ||
           t == ColumnType::Integer || t == ColumnType::Byte;
}

Cell cellOf(const Value& v) {
    if (isNull(v)) return std::nullopt;
    if (auto s = std::get_if<std::u16string>(&v)) return text::toUtf8(*s);
    if (auto i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    if (auto i = std::get_if<int16_t>(&v)) return std::to_string(*i);
    if (auto i = std::get_if<uint8_t>(&v)) return std::to_string(*i);
    return std::string("?");
}

// The model's rows as outside readers show them: the comparable columns only, sorted.
std::vector<TextRow> projected(const Table& def, const Model& model) {
    std::vector<TextRow> out;
    for (const auto& [id, row] : model) {
        TextRow r;
        for (size_t c = 0; c < def.columns.size(); ++c)
            if (comparable(def.columns[c].type)) r.push_back(cellOf(row[c]));
        out.push_back(std::move(r));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// mdb-export's CSV: header line; text quoted with quotes doubled; Null an unquoted empty field.
std::vector<std::vector<Cell>> parseCsv(const std::string& s) {
    std::vector<std::vector<Cell>> rows;
    std::vector<Cell> row;
    size_t i = 0;
    while (i < s.size()) {
        std::string field;
        bool quoted = false;
        if (s[i] == '"') {
            quoted = true;
            for (++i;; ++i) {
                if (i >= s.size()) throw std::runtime_error("CSV: unterminated quote");
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    field += s[i];
                }
            }
        }
        while (i < s.size() && s[i] != ',' && s[i] != '\n')
            field += s[i++];
        row.push_back(quoted || !field.empty() ? Cell(field) : std::nullopt);
        if (i >= s.size() || s[i] == '\n') {
            rows.push_back(std::move(row));
            row.clear();
        }
        ++i;
    }
    if (!rows.empty()) rows.erase(rows.begin());  // the header
    return rows;
}

// A row of export.mjs (one JSON object per line, values in key order) as the other readers' cells.
std::vector<Cell> cellsOf(const testsupport::Json& row) {
    std::vector<Cell> out;
    for (const testsupport::Json& v : row.items) {
        if (v.kind == testsupport::Json::Null)
            out.push_back(std::nullopt);
        else if (v.kind == testsupport::Json::Bool)
            out.push_back(v.boolean ? "true" : "false");
        else
            out.push_back(v.text);
    }
    return out;
}

// The rows an outside reader printed, cut to the comparable columns and sorted.
std::vector<TextRow> pick(const Table& def, std::vector<std::vector<Cell>> rows) {
    std::vector<TextRow> out;
    for (auto& r : rows) {
        EXPECT_EQ(r.size(), def.columns.size());
        if (r.size() != def.columns.size()) continue;
        TextRow t;
        for (size_t c = 0; c < def.columns.size(); ++c)
            if (comparable(def.columns[c].type)) t.push_back(std::move(r[c]));
        out.push_back(std::move(t));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Where two models part, for the failure message.
std::string modelDifference(const Model& got, const Model& want) {
    for (const auto& [id, row] : want) {
        auto it = got.find(id);
        if (it == got.end()) return "row " + std::to_string(id.packed()) + " missing";
        for (size_t c = 0; c < row.size(); ++c)
            if (!(it->second[c] == row[c]))
                return "row " + std::to_string(id.packed()) + " column " + std::to_string(c) +
                       ": got " + cellOf(it->second[c]).value_or("Null").substr(0, 60) + " want " +
                       cellOf(row[c]).value_or("Null").substr(0, 60);
    }
    return "extra rows";
}

bool haveMdbReader() {
    return testsupport::haveProgram("node") &&
           fs::exists(testsupport::nodeDir() / "node_modules" / "mdb-reader");
}

// Our reader, `vrk check`'s checker, mdb-export and mdb-reader all agree with the model.
void expectReadersAgree(const std::string& path, const std::u16string& table, const Model& model) {
    auto db = Database::open(path, readOnly());
    Table def = db->table(table);
    EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
    Model now = modelOf(*db, def);
    EXPECT_EQ(now.size(), model.size());
    EXPECT_TRUE(now == model) << "our reader differs from the model: "
                              << modelDifference(now, model);
    EXPECT_EQ(def.rowCount, model.size());
    const auto expected = projected(def, model);
    const std::string name = text::toUtf8(table);
    if (testsupport::haveProgram("mdb-export")) {
        auto r = testsupport::run({"mdb-export", path, name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(pick(def, parseCsv(r.out)) == expected) << "mdb-export differs from the model";
    }
    if (haveMdbReader()) {
        auto r = testsupport::run(
            {"node", (testsupport::nodeDir() / "export.mjs").string(), path, name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::vector<Cell>> rows;
        for (const testsupport::Json& row : testsupport::parseLines(r.out))
            rows.push_back(cellsOf(row));
        EXPECT_TRUE(pick(def, std::move(rows)) == expected) << "mdb-reader differs from the model";
    }
}

std::u16string randomText(createfixtures::Random& r, size_t length) {
    static const char16_t* kPieces[] = {u"ӝуч ",     u"кыл ", u"word ", u"\r\n",  u"\"q\" ",
                                        u"дорога, ", u"ӧ",    u"12 ",   u"a\tb ", u"«»"};
    std::u16string s;
    while (s.size() < length)
        s += kPieces[r.below(10)];
    s.resize(std::max<size_t>(length, 1));
    if (s.back() == u'\r') s.back() = u'.';
    return s;
}

// A new value for a column the engine can set: text within its size, memo up to 100 KB, a
// Long, or now and then Null.
Value randomValue(createfixtures::Random& r, const Column& c) {
    if (r.below(8) == 0) return Null{};
    switch (c.type) {
        case ColumnType::Text:
            return randomText(r, 1 + r.below(std::min<size_t>(c.length / 2, 60)));
        case ColumnType::Memo: {
            const size_t kind = r.below(10);
            size_t length = kind < 5   ? 1 + r.below(300)
                            : kind < 8 ? 1 + r.below(8000)
                                       : 1 + r.below(50000);
            return randomText(r, length);  // UTF-16: up to 100 KB
        }
        case ColumnType::Long:
            return int32_t(r.next() % 200000) - 100000;
        case ColumnType::Integer:
            return int16_t(r.next() % 20000);
        case ColumnType::Byte:
            return uint8_t(r.next());
        default:
            return Null{};
    }
}

bool settable(const Database& db, const Table& def, size_t c) {
    return comparable(def.columns[c].type) && db.columnAccess(def, c).updatable;
}

// `batches` rounds of `ops` random changes to `table`; the readers are compared after each.
// A change the engine refuses (a duplicate key, a required value) must change nothing.
size_t runDifferential(const std::string& path, const std::u16string& table, uint64_t seed,
                       int batches, int ops) {
    createfixtures::Random r(seed);
    Model model;
    {
        auto db = Database::open(path, readOnly());
        model = modelOf(*db, db->table(table));
    }
    size_t done = 0, refused = 0;
    std::string firstRefusal;
    for (int b = 0; b < batches; ++b) {
        SCOPED_TRACE("batch " + std::to_string(b));
        {
            auto db = Database::open(path);
            Table def = db->table(table);
            EXPECT_TRUE(db->updatable(def));
            if (!db->updatable(def)) return done;
            for (int k = 0; k < ops; ++k) {
                const size_t kind =
                    model.empty() ? 9 : r.below(10);  // an empty table gets a row first
                try {
                    if (kind < 6) {
                        auto it = std::next(model.begin(), long(r.below(model.size())));
                        std::vector<std::pair<size_t, Value>> changes;
                        for (size_t c = 0; c < def.columns.size(); ++c)
                            if (settable(*db, def, c) && r.below(2) == 0)
                                changes.push_back({c, randomValue(r, def.columns[c])});
                        if (changes.empty()) continue;
                        db->updateRow(def, it->first, it->second, changes);
                        for (auto& [c, v] : changes)
                            it->second[c] = v;
                    } else if (kind < 8) {
                        auto it = std::next(model.begin(), long(r.below(model.size())));
                        db->deleteRow(def, it->first, it->second);
                        model.erase(it);
                    } else {
                        Row row(def.columns.size(), Null{});
                        for (size_t c = 0; c < def.columns.size(); ++c)
                            if (settable(*db, def, c))
                                row[c] = randomValue(r, def.columns[c]);
                            else if (def.columns[c].type == ColumnType::Boolean)
                                row[c] = false;  // kept in the null mask: it has no Null
                        RowId id = db->insertRow(def, row);
                        EXPECT_EQ(model.count(id), 0u) << "a new row took a live row's id";
                        model[id] = row;
                    }
                    ++done;
                } catch (const CorruptError& e) {
                    ADD_FAILURE() << "corrupt: " << e.what();
                    return done;
                } catch (const Error& e) {
                    if (refused++ == 0) firstRefusal = e.what();
                }
            }
        }
        expectReadersAgree(path, table, model);
        if (::testing::Test::HasFailure()) return done;
    }
    if (done == 0)
        std::printf("all %zu changes refused, the first: %s\n", refused, firstRefusal.c_str());
    return done;
}

}  // namespace

// Long rows: memo values short enough to stay in the row, but so many that the row would pass
// the page's row limit. Creating, inserting and updating follow one rule: the values kept in the
// row move out to long-value pages, whatever the write; every reader reads the rows whole.
TEST(WriteDifferential, LongRowsMoveTheirInlineMemosOutOnEveryWrite) {
    constexpr size_t kMemos = 56;  // 56 x (12 + 64) bytes pass 4060; 56 x (12 + 40) do not
    TempDir dir;
    auto path = (dir / "t.vrk").string();
    NewTable t{u"T", {{u"id", ColumnType::Long, 0, true}}, {{u"PrimaryKey", {{u"id"}}, true}}};
    for (size_t i = 0; i < kMemos; ++i)
        t.columns.push_back({u"m" + text::toUtf16(std::to_string(i)).value(), ColumnType::Memo});
    // Cyrillic text is stored uncompressed: 2 bytes a character.
    auto memos = [](size_t chars, char16_t seed) {
        Row r{Null{}};
        for (size_t i = 0; i < kMemos; ++i) {
            std::u16string s;
            while (s.size() < chars)
                s += char16_t(u'а' + (seed + i + s.size()) % 32);
            r.push_back(s);
        }
        return r;
    };
    std::vector<Row> rows = {memos(20, 0), memos(32, 1)};
    createDatabase(path, {t}, {createfixtures::rowsOf(rows)});
    Model model;
    {
        auto db = Database::open(path);
        Table def = db->table(u"T");
        model = modelOf(*db, def);
        ASSERT_EQ(model.size(), 2u);
        Row createdLong = rows[1];
        createdLong[0] = int32_t(2);
        EXPECT_EQ(std::prev(model.end())->second, createdLong) << "the created long row";

        // Update: half the memos grow (the row still fits), then the rest (it would not).
        auto& [id, row] = *model.begin();
        for (size_t half : {0u, 1u}) {
            SCOPED_TRACE(half);
            std::vector<std::pair<size_t, Value>> changes;
            for (size_t i = 1 + half; i <= kMemos; i += 2)
                changes.push_back({i, std::get<std::u16string>(memos(32, 2)[i])});
            db->updateRow(def, id, row, changes);
            for (auto& [i, v] : changes)
                row[i] = v;
        }
        // One memo back to a short value: it may stay in the row again.
        db->updateRow(def, id, row, {{5, std::u16string(u"кыл")}});
        row[5] = std::u16string(u"кыл");

        // Insert: a row as long as the created one.
        Row inserted = memos(32, 3);
        RowId insertedId = db->insertRow(def, inserted);
        model[insertedId] = inserted;
    }
    expectReadersAgree(path, u"T", model);
}

TEST(WriteDifferential, CreatedDictionaryMatchesModelAndEveryReader) {
    TempDir dir;
    auto path = createDictionary(dir, 400, 5);
    EXPECT_GT(runDifferential(path, dictionary::kTable, 77, 35, 60), 1800u);
}

// Real Access files: every user table with Text, Memo or Long columns the engine may change.
TEST(WriteDifferential, RealFilesMatchModelAndEveryReader) {
    REQUIRE_SHARED("jet-samples/files");
    const auto files = *testsupport::sharedDir() / "jet-samples" / "files";
    TempDir dir;
    size_t tables = 0;
    uint64_t seed = 1;
    for (const auto& entry : fs::directory_iterator(files)) {
        const std::string name = entry.path().filename().string();
        if (name.find("password") != std::string::npos) continue;
        const auto copy = dir / name;
        fs::copy_file(entry.path(), copy);
        fs::permissions(
            copy, fs::perms::owner_read | fs::perms::owner_write);  // the originals are read-only
        std::vector<std::u16string> targets;
        try {
            auto db = Database::open(copy.string());
            for (const auto& t : db->userTables()) {
                Table def = db->table(t.name);
                bool any = false;
                for (size_t c = 0; c < def.columns.size(); ++c)
                    any |= settable(*db, def, c);
                if (db->updatable(def) && any) targets.push_back(t.name);
            }
        } catch (const Error&) {
            continue;  // not a Jet 4.0 file
        }
        for (const auto& t : targets) {
            SCOPED_TRACE(name + " / " + text::toUtf8(t));
            if (runDifferential(copy.string(), t, seed++, 2, 20) > 0) ++tables;
        }
    }
    EXPECT_GE(tables, 5u);
}
