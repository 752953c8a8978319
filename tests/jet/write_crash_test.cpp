// A writer process killed at every durable step of a change: the next open recovers a sound
// file that holds the rows from just before or just after that change.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/check/Checker.h"
#include "jet/pager/Journal.h"
#include "tests/jet/FaultFileSystem.h"
#include "tests/jet/WriteFixtures.h"
#include "tests/support/TestSupport.h"

using namespace jet;
using testsupport::FaultFileSystem;
using testsupport::openThrough;
using testsupport::Step;
using testsupport::TempDir;
using writefixtures::createDictionary;
using writefixtures::Model;
using writefixtures::modelOf;
using writefixtures::readOnly;
using writefixtures::Row;
namespace fs = std::filesystem;

namespace {

// The changes the crash tests interrupt, applied in order to a 1,000-entry dictionary.
const int kOps = 3;
void applyOp(Database& db, int op) {
    Table def = db.table(dictionary::kTable);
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
