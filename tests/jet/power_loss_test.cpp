// Power loss: the engine runs on a file system double that keeps unflushed writes and name
// changes volatile. The power is cut (a copy of what the disk would hold is taken) before every
// flush, at random points between, and after each change returns; every copy is then "rebooted":
// opened through the engine, which rolls back what its journal holds. Each must pass the
// checker and hold the rows from just before or just after the change in progress, and a
// change that had returned must be there.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/check/Checker.h"
#include "jet/create/Creator.h"
#include "jet/pager/Journal.h"
#include "jet/row/RowEncoder.h"
#include "tests/jet/CreateFixtures.h"
#include "tests/jet/PowerCutFileSystem.h"
#include "tests/jet/WriteFixtures.h"

using namespace jet;
using testsupport::PowerCutFileSystem;
using Disk = PowerCutFileSystem::Disk;
using Loss = PowerCutFileSystem::Loss;
using Event = PowerCutFileSystem::Event;

namespace {

const std::string kFolder = "/power";
const std::string kPath = kFolder + "/udm.vrk";
constexpr size_t kMemo = dictionary::kMemoAt, kUdm = dictionary::kUdmAt;

using writefixtures::Row;
using Rows = std::vector<Row>;

// What a reader finds.
struct State {
    bool exists = false;
    Rows rows;
    bool operator==(const State&) const = default;
};

// ---------------------------------------------------------------------------------------------
// The double itself: what a cut keeps.

TEST(PowerCutFileSystem, KeepsOnlyWhatWasFlushedUnlessToldOtherwise) {
    PowerCutFileSystem fs;
    std::mt19937_64 random(1);
    std::unique_ptr<os::File> f;
    ASSERT_EQ(fs.open("/d/a", os::OpenMode::CreateWrite, f), 0);
    const std::vector<uint8_t> one(1024, 1), two(1024, 2);
    ASSERT_EQ(f->writeAt(0, one.data(), one.size()), 0);
    // Written but neither the file nor its name flushed: a cut loses the file.
    EXPECT_EQ(fs.cut(Loss::Everything, random), Disk{});
    EXPECT_EQ(fs.cut(Loss::Nothing, random), (Disk{{"/d/a", one}}));
    ASSERT_EQ(fs.syncFolder("/d"), 0);
    EXPECT_EQ(fs.cut(Loss::Everything, random), (Disk{{"/d/a", {}}}));  // the name, no data
    ASSERT_EQ(f->sync(), 0);
    ASSERT_EQ(f->writeAt(0, two.data(), two.size()), 0);
    EXPECT_EQ(fs.cut(Loss::Everything, random), (Disk{{"/d/a", one}}));
    // A random cut keeps the old bytes, the new ones, or a mix of whole 512-byte sectors.
    bool torn = false;
    for (int i = 0; i < 200; ++i) {
        const auto bytes = fs.cut(Loss::Some, random).at("/d/a");
        ASSERT_EQ(bytes.size(), 1024u);
        EXPECT_EQ(bytes[0], bytes[511]);
        EXPECT_EQ(bytes[512], bytes[1023]);
        torn |= bytes[0] != bytes[512];
    }
    EXPECT_TRUE(torn);
    // A removal is volatile until the folder is flushed.
    ASSERT_EQ(f->sync(), 0);
    ASSERT_EQ(fs.remove("/d/a"), 0);
    EXPECT_EQ(fs.cut(Loss::Everything, random), (Disk{{"/d/a", two}}));
    ASSERT_EQ(fs.syncFolder("/d"), 0);
    EXPECT_EQ(fs.cut(Loss::Everything, random), Disk{});
}

// ---------------------------------------------------------------------------------------------
// The workload: a dictionary created through the double, then changes of every kind.

std::u16string text(size_t length, uint64_t seed) {
    static const char16_t* kWords[] = {u"ӝуч ", u"кыл ", u"вода, ", u"дорога ", u"\r\n1) "};
    std::u16string s;
    for (uint64_t i = seed; s.size() < length; i = i * 7 + 3)
        s += kWords[i % 5];
    s.resize(length);
    return s;
}

// Memo lengths (in characters, stored as two bytes each) for the three storage forms.
const size_t kInline = kLongValueInlineMax / 2 - 4;
const size_t kSingle = kLongValueSingleRowMax / 2 - 100;
const size_t kChained = kLongValueSingleRowMax + 1500;

struct Change {
    std::string what;
    std::function<void(Database&, const Table&)> apply;
};

std::pair<RowId, Row> rowWithCode(Database& db, const Table& def, int32_t code) {
    std::optional<std::pair<RowId, Row>> found;
    db.scan(def, [&](RowId id, Row& values) {
        if (std::get<int32_t>(values[0]) != code) return true;
        found.emplace(id, values);
        return false;
    });
    if (!found) throw std::runtime_error("no row " + std::to_string(code));
    return *found;
}

Change setColumn(int32_t code, size_t column, Value value, std::string what) {
    return {what + " of " + std::to_string(code), [=](Database& db, const Table& def) {
                auto [id, row] = rowWithCode(db, def, code);
                db.updateRow(def, id, row, {{column, value}});
            }};
}

std::vector<Change> workload() {
    std::vector<Change> changes;
    // Articles move between the forms: in the row, one long-value page, a chain of pages.
    const size_t cycle[] = {kChained, kSingle, kInline, kChained, kInline, kSingle};
    for (int32_t code : {3, 8}) {
        uint64_t seed = uint64_t(code) * 10;
        for (size_t length : cycle)
            changes.push_back(setColumn(code, kMemo, text(length, ++seed),
                                        "article of " + std::to_string(length)));
    }
    for (int32_t code : {12, 13, 14, 15})
        changes.push_back(setColumn(code, kMemo, text(kChained, uint64_t(code)), "long article"));
    // Deleting rows with chained articles frees their pages ...
    for (int32_t code : {12, 13, 14, 15, 20})
        changes.push_back(
            {"delete " + std::to_string(code), [code](Database& db, const Table& def) {
                 auto [id, row] = rowWithCode(db, def, code);
                 db.deleteRow(def, id, row);
             }});
    // ... which new rows take again; their long headwords split the index pages.
    for (int i = 0; i < 10; ++i)
        changes.push_back({"insert " + std::to_string(i), [i](Database& db, const Table& def) {
                               Row row = {Null{},
                                          u"ӟ" + text(200, uint64_t(i)) + char16_t(u'а' + i),
                                          std::u16string(u"новое"),
                                          text(i % 2 ? kChained : kSingle, uint64_t(100 + i))};
                               db.insertRow(def, row);
                           }});
    for (int32_t code : {30, 31, 32})
        changes.push_back(setColumn(code, kUdm, u"кӧ" + text(150, uint64_t(code)), "headword"));
    changes.push_back(setColumn(40, kMemo, Null{}, "no article"));
    return changes;
}

std::vector<createfixtures::Entry> dictionary() {
    return createfixtures::makeDictionary(120, 7);
}

// One cut: the disk as found after it, and what the reader must find there.
struct Crash {
    Disk disk;
    std::string where;
    size_t change = 0;  // the change in progress (0: the creation), or the last one done
    bool done = false;  // the change had returned
};

// Runs the creation and the workload on a double, calling `crash` for every cut.
// `states[k]` is what a reader finds after change k (states[0]: after the creation), and the
// file's page types after each change go to `pageTypes`.
class PowerCutWorkload {
public:
    explicit PowerCutWorkload(uint64_t seed) : random_(seed) {}

    std::vector<State> states;
    std::vector<std::vector<uint8_t>> pageTypes;

    void go(const std::function<void(Crash&&)>& crash) {
        PowerCutFileSystem fs;
        size_t change = 0;
        uint64_t events = 0;
        fs.beforeEvent = [&](Event e, const std::string& path) {
            ++events;
            const std::string where = "change " + std::to_string(change) + ", event " +
                                      std::to_string(events) + " (" + name(e) + " " + path + ")";
            if (PowerCutFileSystem::isFlush(e)) {
                crash({fs.cut(Loss::Everything, random_), where + ", all unflushed lost", change});
                crash({fs.cut(Loss::Some, random_), where + ", some unflushed lost", change});
            } else if (random_() % 3 == 0) {
                crash({fs.cut(Loss::Some, random_), where + ", some unflushed lost", change});
            }
        };
        auto afterChange = [&]() {
            const std::string where = "after change " + std::to_string(change);
            crash(
                {fs.cut(Loss::Everything, random_), where + ", all unflushed lost", change, true});
            crash({fs.cut(Loss::Some, random_), where + ", some unflushed lost", change, true});
        };

        const auto entries = dictionary();
        CreateOptions create;
        create.fileSystem = &fs;
        createDatabase(kPath, {dictionary::newTable()}, {createfixtures::dictionarySource(entries)},
                       create);
        OpenOptions open;
        open.fileSystem = &fs;
        auto db = Database::open(kPath, open);
        const Table def = db->table(dictionary::kTable);
        record(*db, def, fs);
        afterChange();
        for (const Change& c : workload()) {
            ++change;
            c.apply(*db, def);
            record(*db, def, fs);
            afterChange();
        }
        fs.beforeEvent = nullptr;
        ASSERT_EQ(checkDatabase(*db), std::vector<std::string>{});
    }

private:
    static const char* name(Event e) {
        switch (e) {
            case Event::Write:
                return "write";
            case Event::Truncate:
                return "truncate";
            case Event::Sync:
                return "flush";
            case Event::Create:
                return "create";
            case Event::Rename:
                return "rename";
            case Event::Remove:
                return "remove";
            case Event::SyncFolder:
                return "folder flush";
        }
        return "?";
    }

    void record(Database& db, const Table& def, PowerCutFileSystem& fs) {
        states.push_back({true, db.readAll(def)});
        std::vector<uint8_t> types;
        const auto bytes = fs.contents().at(kPath);
        for (size_t at = 0; at < bytes.size(); at += kPageSize)
            types.push_back(bytes[at]);
        pageTypes.push_back(std::move(types));
    }

    std::mt19937_64 random_;
};

// Opens what a cut left, as the program would after the reboot (rolling back an interrupted
// change); the file's problems and rows. `duringRecovery` may watch the reopening's own events.
struct Found {
    State state;
    std::vector<std::string> problems;
    bool journalLeft = false;
};

// `watch` is called before the reopening, to watch its events, and once more after it.
Found reboot(Disk disk, const std::function<void(PowerCutFileSystem&, bool opened)>& watch = {}) {
    PowerCutFileSystem fs(std::move(disk));
    Found found;
    os::FileInfo info;
    if (fs.info(kPath, info, true) != 0) return found;
    found.state.exists = true;
    try {
        if (watch) watch(fs, false);
        OpenOptions open;
        open.fileSystem = &fs;
        auto db = Database::open(kPath, open);
        if (watch) watch(fs, true);
        fs.beforeEvent = nullptr;
        found.journalLeft = Journal::exists(fs, kPath);
        found.problems = checkDatabase(*db);
        found.state.rows = db->readAll(db->table(dictionary::kTable));
    } catch (const Error& e) {
        found.problems.push_back(e.what());
    }
    return found;
}

// Checks crashes against the states before and after their change; a file state already seen
// is not opened twice.
class Verifier {
public:
    explicit Verifier(const std::vector<State>& states) : states_(states) {}

    // False (and a test failure) when the crash left a wrong file.
    bool verify(const Crash& c, const Found& found) {
        const State before = c.change == 0 ? State{} : states_[c.change - 1];
        const State& after = states_[c.change];
        if (!found.problems.empty()) {
            ADD_FAILURE() << c.where << ": the file is damaged: " << found.problems.front();
            return false;
        }
        if (found.journalLeft) {
            ADD_FAILURE() << c.where << ": the journal is still there after reopening";
            return false;
        }
        if (found.state == after) return true;
        if (c.done) {
            ADD_FAILURE() << c.where << ": a change that was reported done is lost"
                          << (found.state == before ? "" : " (and the file is not as before it)");
            return false;
        }
        if (found.state == before) return true;
        ADD_FAILURE() << c.where << ": the file holds neither the state before the change ("
                      << before.rows.size() << " rows) nor after it (" << after.rows.size()
                      << " rows) but " << found.state.rows.size() << " rows"
                      << (found.state.exists ? "" : " (no file)");
        return false;
    }

    bool check(const Crash& c) {
        const size_t key = hash(c.disk);
        if (auto it = seen_.find(key);
            it != seen_.end() && it->second.first == c.change && (!c.done || it->second.second))
            return true;
        const bool ok = verify(c, reboot(c.disk));
        if (ok) seen_[key] = {c.change, c.done};
        ++opened_;
        return ok;
    }

    size_t opened() const { return opened_; }

    static size_t hash(const Disk& disk) {
        std::string all;
        for (const auto& [path, bytes] : disk) {
            all += path;
            all += '\0';
            all.append(bytes.begin(), bytes.end());
        }
        return std::hash<std::string>{}(all);
    }

private:
    const std::vector<State>& states_;
    std::map<size_t, std::pair<size_t, bool>> seen_;
    size_t opened_ = 0;
};

// The workload once to learn the states, then again with every crash checked as it comes
// (its change's end state is known by then).
template <typename OnCrash>
void runAndCheck(uint64_t seed, std::vector<State>& states, OnCrash onCrash) {
    PowerCutWorkload learn(seed);
    learn.go([](Crash&&) {});
    ASSERT_FALSE(testing::Test::HasFailure());
    states = learn.states;
    PowerCutWorkload run(seed);
    bool stop = false;
    run.go([&](Crash&& c) {
        if (!stop && !onCrash(c)) stop = true;
    });
}

}  // namespace

// The workload really does what it is meant to exercise: index pages split, freed pages are
// taken again, and the file ends sound.
TEST(PowerLoss, WorkloadSplitsIndexPagesAndReusesFreedPages) {
    PowerCutWorkload run(1);
    run.go([](Crash&&) {});
    const auto count = [](const std::vector<uint8_t>& types, PageType t) {
        return std::count(types.begin(), types.end(), uint8_t(t));
    };
    const auto& first = run.pageTypes.front();
    const auto& last = run.pageTypes.back();
    // A leaf split in two under a new node page.
    EXPECT_GT(count(last, PageType::IndexLeaf), count(first, PageType::IndexLeaf));
    EXPECT_GT(count(last, PageType::IndexNode), count(first, PageType::IndexNode));
    // After four chains were freed, the inserts' five chained articles (three pages each) and
    // five single-page ones make the file grow by less than the chains alone take.
    const size_t deletesDone = 2 * 6 + 4 + 5;
    const size_t insertsDone = deletesDone + 10;
    EXPECT_LT(run.pageTypes[insertsDone].size() - run.pageTypes[deletesDone].size(), 5u * 3);
}

// Cuts during the creation and during every change, with all, none or some of the unflushed
// writes and name changes lost.
TEST(PowerLoss, EveryCutLeavesTheFileBeforeOrAfterTheChange) {
    std::vector<State> states;
    std::optional<Verifier> verifier;
    size_t crashes = 0;
    runAndCheck(11, states, [&](const Crash& c) {
        if (!verifier) verifier.emplace(states);
        ++crashes;
        return verifier->check(c);
    });
    EXPECT_GT(crashes, 500u);
    RecordProperty("crashes", int(crashes));
    if (verifier) RecordProperty("reopened", int(verifier->opened()));
}

// The power fails again while the reopening rolls an interrupted change back: the next
// reopening must still find the file before or after that change.
TEST(PowerLoss, CutDuringRecoveryLeavesTheFileBeforeOrAfterTheChange) {
    std::vector<State> states;
    std::optional<Verifier> verifier;
    std::mt19937_64 random(5);
    size_t recoveries = 0;
    runAndCheck(12, states, [&](const Crash& c) {
        if (!verifier) verifier.emplace(states);
        if (!c.disk.count(Journal::pathFor(kPath))) return true;
        ++recoveries;
        std::vector<Crash> again;
        auto cutHere = [&](PowerCutFileSystem& fs, const std::string& where, bool flush) {
            if (flush)
                again.push_back({fs.cut(Loss::Everything, random), where + ", all unflushed lost",
                                 c.change, c.done});
            again.push_back(
                {fs.cut(Loss::Some, random), where + ", some unflushed lost", c.change, c.done});
        };
        size_t events = 0;
        const Found first = reboot(c.disk, [&](PowerCutFileSystem& fs, bool opened) {
            if (opened) {
                cutHere(fs, c.where + "; after the reopening", true);
                return;
            }
            // At every flush, and at a third of the other events.
            fs.beforeEvent = [&, fsp = &fs](Event e, const std::string& path) {
                ++events;
                const bool flush = PowerCutFileSystem::isFlush(e);
                if (flush || random() % 3 == 0)
                    cutHere(*fsp,
                            c.where + "; reopening, event " + std::to_string(events) + " " + path,
                            flush);
            };
        });
        if (!verifier->verify(c, first)) return false;
        for (const Crash& a : again)
            if (!verifier->check(a)) return false;
        return true;
    });
    EXPECT_GT(recoveries, 50u);
}
