// Random updates, deletes and inserts checked against an in-memory model and three readers;
// crashes, conflicts, lock waits, read-only files and a full disk with real processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/check/Checker.h"
#include "jet/create/Creator.h"
#include "jet/os/FileLock.h"
#include "jet/pager/Journal.h"
#include "jet/text/Unicode.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/jet/FaultFileSystem.h"
#include "tests/support/TestSupport.h"

using namespace jet;
using testsupport::FaultFileSystem;
using testsupport::openThrough;
using testsupport::Step;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

using Row = std::vector<Value>;
using Model = std::map<RowId, Row>;
using Cell = std::optional<std::string>;  // what an outside reader shows; nullopt = Null
using TextRow = std::vector<Cell>;

constexpr const char* kConflict = "Row cannot be located for updating";

OpenOptions readOnly() {
    OpenOptions o;
    o.readOnly = true;
    return o;
}

std::string createDictionary(const TempDir& dir, size_t n, uint64_t seed) {
    auto entries = createfixtures::makeDictionary(n, seed);
    auto path = (dir / "udm.vrk").string();
    createDatabase(path, {dictionary::newTable()}, {createfixtures::dictionarySource(entries)});
    return path;
}

Model modelOf(const Database& db, const TableDef& def) {
    Model m;
    db.scan(def, [&](RowId id, Row& values) {
        m[id] = values;
        return true;
    });
    return m;
}

bool comparable(ColumnType t) {
    return t == ColumnType::Text || t == ColumnType::Memo || t == ColumnType::Long ||
           t == ColumnType::Integer || t == ColumnType::Byte;
}

Cell cellOf(const Value& v) {
    if (isNull(v)) return std::nullopt;
    if (auto s = std::get_if<std::u16string>(&v)) return toUtf8(*s);
    if (auto i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    if (auto i = std::get_if<int16_t>(&v)) return std::to_string(*i);
    if (auto i = std::get_if<uint8_t>(&v)) return std::to_string(*i);
    return std::string("?");
}

// The model's rows as outside readers show them: the comparable columns only, sorted.
std::vector<TextRow> projected(const TableDef& def, const Model& model) {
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

// One JSON object per line (export.mjs): strings, numbers, booleans, null; values in key order.
class JsonReader {
public:
    explicit JsonReader(const std::string& s) : s_(s) {}
    std::vector<Cell> object() {
        std::vector<Cell> out;
        expect('{');
        if (peek() == '}') return ++i_, out;
        for (;;) {
            string();
            expect(':');
            out.push_back(value());
            if (peek() == ',') {
                ++i_;
                continue;
            }
            expect('}');
            return out;
        }
    }

private:
    char peek() {
        while (i_ < s_.size() && s_[i_] == ' ')
            ++i_;
        if (i_ >= s_.size()) throw std::runtime_error("JSON: unexpected end");
        return s_[i_];
    }
    void expect(char c) {
        if (peek() != c) throw std::runtime_error(std::string("JSON: expected ") + c);
        ++i_;
    }
    Cell value() {
        char c = peek();
        if (c == '"') return string();
        size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}')
            ++i_;
        std::string word = s_.substr(start, i_ - start);
        if (word == "null") return std::nullopt;
        return word;
    }
    unsigned hex4() {
        if (i_ + 4 > s_.size()) throw std::runtime_error("JSON: short escape");
        unsigned v = std::stoul(s_.substr(i_, 4), nullptr, 16);
        i_ += 4;
        return v;
    }
    std::string string() {
        expect('"');
        std::u16string out;
        std::string pending;  // plain UTF-8 bytes not yet converted
        auto flush = [&] {
            out += toUtf16(pending).value();
            pending.clear();
        };
        for (;;) {
            if (i_ >= s_.size()) throw std::runtime_error("JSON: unterminated string");
            char c = s_[i_++];
            if (c == '"') break;
            if (c != '\\') {
                pending += c;
                continue;
            }
            char e = s_.at(i_++);
            switch (e) {
                case 'n':
                    pending += '\n';
                    break;
                case 'r':
                    pending += '\r';
                    break;
                case 't':
                    pending += '\t';
                    break;
                case 'b':
                    pending += '\b';
                    break;
                case 'f':
                    pending += '\f';
                    break;
                case 'u':
                    flush();
                    out += char16_t(hex4());
                    break;
                default:
                    pending += e;
            }
        }
        flush();
        return toUtf8(out);
    }
    const std::string& s_;
    size_t i_ = 0;
};

// The rows an outside reader printed, cut to the comparable columns and sorted.
std::vector<TextRow> pick(const TableDef& def, std::vector<std::vector<Cell>> rows) {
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
std::string firstDifference(const Model& got, const Model& want) {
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
    TableDef def = db->table(table);
    EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
    Model now = modelOf(*db, def);
    EXPECT_EQ(now.size(), model.size());
    EXPECT_TRUE(now == model) << "our reader differs from the model: "
                              << firstDifference(now, model);
    EXPECT_EQ(def.rowCount, model.size());
    const auto expected = projected(def, model);
    const std::string name = toUtf8(table);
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
        size_t start = 0;
        while (start < r.out.size()) {
            size_t end = r.out.find('\n', start);
            if (end == std::string::npos) end = r.out.size();
            if (end > start) rows.push_back(JsonReader(r.out.substr(start, end - start)).object());
            start = end + 1;
        }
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
Value randomValue(createfixtures::Random& r, const ColumnDef& c) {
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

bool settable(const Database& db, const TableDef& def, size_t c) {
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
            TableDef def = db->table(table);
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
        t.columns.push_back({u"m" + toUtf16(std::to_string(i)).value(), ColumnType::Memo});
    // Cyrillic text is stored uncompressed: 2 bytes a character.
    auto memos = [](size_t chars, char16_t seed) {
        Row r{Null{}};
        for (size_t i = 0; i < kMemos; ++i) {
            std::u16string s;
            while (s.size() < chars) s += char16_t(u'а' + (seed + i + s.size()) % 32);
            r.push_back(s);
        }
        return r;
    };
    std::vector<Row> rows = {memos(20, 0), memos(32, 1)};
    createDatabase(path, {t}, {createfixtures::rowsOf(rows)});
    Model model;
    {
        auto db = Database::open(path);
        TableDef def = db->table(u"T");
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
            for (auto& [i, v] : changes) row[i] = v;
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
                TableDef def = db->table(t.name);
                bool any = false;
                for (size_t c = 0; c < def.columns.size(); ++c)
                    any |= settable(*db, def, c);
                if (db->updatable(def) && any) targets.push_back(t.name);
            }
        } catch (const Error&) {
            continue;  // not a Jet 4.0 file
        }
        for (const auto& t : targets) {
            SCOPED_TRACE(name + " / " + toUtf8(t));
            if (runDifferential(copy.string(), t, seed++, 2, 20) > 0) ++tables;
        }
    }
    EXPECT_GE(tables, 5u);
}

namespace {

// The changes the crash tests interrupt, applied in order to a 1,000-entry dictionary.
const int kOps = 3;
void applyOp(Database& db, int op) {
    TableDef def = db.table(dictionary::kTable);
    Model m = modelOf(db, def);
    auto byCode = [&](int32_t code) {
        for (auto& [id, row] : m)
            if (std::get<int32_t>(row[0]) == code) return std::make_pair(id, row);
        throw std::runtime_error("no such row");
    };
    if (op == 0) {  // an article moves to a chain of long-value pages
        auto [id, row] = byCode(10);
        db.updateRow(def, id, row,
                     {{3, std::u16string(30000, u'ӝ')}, {1, std::u16string(u"ӧвӧл")}});
    } else if (op == 1) {
        auto [id, row] = byCode(20);
        db.deleteRow(def, id, row);
    } else {
        Row row = {Null{}, std::u16string(u"кукукуку"), Null{}, std::u16string(u"новое")};
        db.insertRow(def, row);
    }
}

std::vector<Row> rowsAt(const std::string& path) {
    auto db = Database::open(path, readOnly());
    return db->readAll(db->table(dictionary::kTable));
}

// Runs `op` in a child that dies at the `n`-th durable step (by _exit or SIGKILL); returns true
// when the child finished before reaching it.
bool runChild(const std::string& path, int firstOp, int lastOp, int n, bool sigkill) {
    pid_t pid = fork();
    if (pid == 0) {
        int count = 0;
        FaultFileSystem faults;
        faults.beforeStep = [&](Step) {
            if (++count == n) {
                if (sigkill) raise(SIGKILL);
                _exit(9);
            }
            return 0;
        };
        try {
            auto db = Database::open(path, openThrough(faults));
            for (int op = firstOp; op <= lastOp; ++op)
                applyOp(*db, op);
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (sigkill)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
    return false;
}

}  // namespace

// A writer killed at every step of each change: the next open recovers, the file is sound,
// and it holds the rows from just before or just after that change; earlier changes stay.
TEST(WriteCrash, KilledAtEveryStepLeavesBeforeOrAfter) {
    TempDir dir;
    const auto base = createDictionary(dir, 1000, 21);
    std::vector<std::string> states = {base};
    for (int op = 0; op < kOps; ++op) {  // the state after each change, made in this process
        auto next = (dir / ("state" + std::to_string(op) + ".vrk")).string();
        fs::copy_file(states.back(), next);
        applyOp(*Database::open(next), op);
        states.push_back(next);
    }
    std::vector<std::vector<Row>> expected;
    for (const auto& s : states)
        expected.push_back(rowsAt(s));
    const auto work = (dir / "work.vrk").string();
    for (bool sigkill : {false, true}) {
        for (int op = 0; op < kOps; ++op) {
            // The child first redoes the earlier change, which must then survive.
            const int first = op == 0 ? 0 : op - 1;
            int offset = 0;
            if (op > 0) {
                const auto count = (dir / "count.vrk").string();
                fs::copy_file(states[op - 1], count, fs::copy_options::overwrite_existing);
                FaultFileSystem counter;
                counter.beforeStep = [&](Step) { return ++offset, 0; };
                applyOp(*Database::open(count, openThrough(counter)), op - 1);
            }
            int n = 1;
            for (;; ++n) {
                SCOPED_TRACE("op " + std::to_string(op) + " step " + std::to_string(n) +
                             (sigkill ? " SIGKILL" : " _exit"));
                fs::copy_file(states[first], work, fs::copy_options::overwrite_existing);
                const bool finished = runChild(work, first, op, offset + n, sigkill);
                auto db = Database::open(work);
                EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
                auto rows = db->readAll(db->table(dictionary::kTable));
                db.reset();
                EXPECT_FALSE(fs::exists(Journal::pathFor(work)) &&
                             fs::file_size(Journal::pathFor(work)) > 0);
                const bool before = rows == expected[op];
                const bool after = rows == expected[op + 1];
                EXPECT_TRUE(before || after);
                if (finished) {
                    EXPECT_TRUE(after);
                    break;
                }
                if (HasFailure()) return;
            }
            EXPECT_GT(n, 5) << "too few durable steps seen";
        }
    }
}

// Another process changes a row after this one read it: this one's update is a conflict and
// leaves the other's change in place.
TEST(WriteConflict, RowChangedByAnotherProcessIsRefused) {
    TempDir dir;
    auto path = createDictionary(dir, 50, 3);
    auto db = Database::open(path);
    TableDef def = db->table(dictionary::kTable);
    Model m = modelOf(*db, def);
    auto it = std::find_if(m.begin(), m.end(),
                           [](const auto& e) { return std::get<int32_t>(e.second[0]) == 7; });
    ASSERT_NE(it, m.end());
    auto r = testsupport::run({testsupport::vrkPath().string(), "update", path,
                               toUtf8(dictionary::kTable), "--where",
                               toUtf8(dictionary::kCode) + "=7", "--set",
                               toUtf8(dictionary::kRus) + "=чужое"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string after = testsupport::readFile(path);
    for (int kind = 0; kind < 2; ++kind) {
        try {
            if (kind == 0)
                db->updateRow(def, it->first, it->second, {{2, std::u16string(u"моё")}});
            else
                db->deleteRow(def, it->first, it->second);
            ADD_FAILURE() << "no conflict";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(kConflict), std::string::npos) << e.what();
        }
        EXPECT_EQ(testsupport::readFile(path), after);
    }
    EXPECT_EQ(std::get<std::u16string>(modelOf(*db, def).at(it->first)[2]), u"чужое");
}

// A child holds its write open; the parent's write waits the (shortened) time and fails with
// the lock message, changing nothing; once the child is done the parent's write succeeds.
TEST(WriteConflict, SecondWriterWaitsThenFailsThenSucceeds) {
    TempDir dir;
    auto path = createDictionary(dir, 50, 4);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        bool signalled = false;
        FaultFileSystem faults;
        faults.beforeStep = [&](Step step) {
            if (!signalled && step == Step::PageWrite) {
                signalled = true;
                (void)!write(fds[1], "x", 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            return 0;
        };
        try {
            auto db = Database::open(path, openThrough(faults));
            TableDef def = db->table(dictionary::kTable);
            Row row = {Null{}, std::u16string(u"ребёнок"), Null{}, Null{}};
            db->insertRow(def, row);
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    const auto old = FileLock::defaultTimeout();
    FileLock::setDefaultTimeout(std::chrono::milliseconds(200));
    Row row = {Null{}, std::u16string(u"родитель"), Null{}, Null{}};
    try {
        auto db = Database::open(path);
        db->insertRow(db->table(dictionary::kTable), row);
        ADD_FAILURE() << "the second writer was not held off";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("lock"), std::string::npos) << e.what();
    }
    int status = 0;
    waitpid(pid, &status, 0);
    FileLock::setDefaultTimeout(old);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto db = Database::open(path);
    TableDef def = db->table(dictionary::kTable);
    row = {Null{}, std::u16string(u"родитель"), Null{}, Null{}};
    db->insertRow(def, row);
    auto rows = db->readAll(def);
    EXPECT_EQ(rows.size(), 52u);
    EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
}

// A read that timed out waiting for a writer leaves nothing behind: the next read, while the
// writer still holds the file, waits (and times out) again instead of reading unlocked; once
// the writer is gone, reads succeed.
TEST(WriteConflict, ReadsWaitForAWriterAfterATimedOutRead) {
    TempDir dir;
    auto path = createDictionary(dir, 20, 2);
    auto db = Database::open(path, readOnly());
    TableDef def = db->table(dictionary::kTable);
    const auto old = FileLock::defaultTimeout();
    FileLock::setDefaultTimeout(std::chrono::milliseconds(100));
    {
        // Another open of the file: its lock excludes ours as another process's would.
        std::unique_ptr<os::File> writerFile;
        ASSERT_EQ(os::FileSystem::posix().open(path, os::OpenMode::ReadWrite, writerFile), 0);
        {
            FileLock writer(*writerFile, FileLock::Kind::Exclusive, path);
            for (int attempt = 0; attempt < 3; ++attempt) {
                SCOPED_TRACE(attempt);
                try {
                    db->readAll(def);
                    ADD_FAILURE() << "a read went ahead while another program was writing";
                } catch (const Error& e) {
                    EXPECT_NE(std::string(e.what()).find("is being changed by another program"),
                              std::string::npos)
                        << e.what();
                }
            }
        }
    }
    FileLock::setDefaultTimeout(old);
    EXPECT_EQ(db->readAll(def).size(), 20u);
}

// A read-only file, or a writable file in a read-only folder (no journal could be made): it
// opens, is not updatable, and every write is refused with a clear message; nothing changes.
TEST(WriteRefusal, ReadOnlyFileAndFolder) {
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        TempDir dir;
        auto path = createDictionary(dir, 20, 9);
        const std::string before = testsupport::readFile(path);
        if (folder)
            fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
        else
            fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
        {
            auto db = Database::open(path);
            TableDef def = db->table(dictionary::kTable);
            EXPECT_FALSE(db->writable());
            EXPECT_FALSE(db->updatable(def));
            Model m = modelOf(*db, def);
            const auto& [id, row] = *m.begin();
            Row insert = {Null{}, std::u16string(u"x"), Null{}, Null{}};
            for (int kind = 0; kind < 3; ++kind) {
                try {
                    if (kind == 0) db->updateRow(def, id, row, {{2, std::u16string(u"y")}});
                    if (kind == 1) db->deleteRow(def, id, row);
                    if (kind == 2) db->insertRow(def, insert);
                    ADD_FAILURE() << "write " << kind << " was not refused";
                } catch (const Error& e) {
                    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos)
                        << e.what();
                }
            }
        }
        EXPECT_EQ(testsupport::readFile(path), before);
        EXPECT_FALSE(fs::exists(Journal::pathFor(path)));
        fs::permissions(dir.path(), fs::perms::owner_all);
    }
}

// A full disk at every step of a change that grows the file: the system's message, the file
// exactly as it was, no journal left.
TEST(WriteRefusal, FullDiskAtEveryStepChangesNothing) {
    TempDir dir;
    auto path = createDictionary(dir, 200, 12);
    const std::string before = testsupport::readFile(path);
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        int count = 0;
        FaultFileSystem faults;
        faults.beforeStep = [&](Step) { return ++count == n ? ENOSPC : 0; };
        bool failed = false;
        try {
            auto db = Database::open(path, openThrough(faults));
            TableDef def = db->table(dictionary::kTable);
            Model m = modelOf(*db, def);
            const auto& [id, row] = *m.begin();
            db->updateRow(def, id, row, {{3, std::u16string(20000, u'ж')}});
        } catch (const Error& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
                << e.what();
        }
        if (!failed) break;
        EXPECT_EQ(testsupport::readFile(path), before);
        EXPECT_FALSE(fs::exists(Journal::pathFor(path)));
        if (HasFailure()) return;
    }
    EXPECT_GT(n, 5);
    EXPECT_NE(testsupport::readFile(path), before);
}

// A real file-size limit in a child: the write fails cleanly and the file is still sound.
TEST(WriteRefusal, FileSizeLimitFailsCleanly) {
    TempDir dir;
    auto path = createDictionary(dir, 200, 13);
    const std::string before = testsupport::readFile(path);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(before.size()), rlim_t(before.size())};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            auto db = Database::open(path);
            TableDef def = db->table(dictionary::kTable);
            Model m = modelOf(*db, def);
            db->updateRow(def, m.begin()->first, m.begin()->second,
                          {{3, std::u16string(60000, u'ж')}});
        } catch (const Error& e) {
            _exit(std::string(e.what()).find("File too large") != std::string::npos ? 7 : 8);
        } catch (...) {
            _exit(5);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(testsupport::readFile(path), before);
    auto db = Database::open(path);
    EXPECT_EQ(checkDatabase(*db), std::vector<std::string>{});
}
