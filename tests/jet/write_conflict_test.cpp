// Two processes on one file: a row the other changed first is a conflict, and a second writer
// or a reader waits for the other's lock, then fails with a clear message or goes ahead.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
#include "jet/check/Checker.h"
#include "jet/os/FileLock.h"
#include "tests/jet/FaultFileSystem.h"
#include "tests/jet/WriteFixtures.h"
#include "tests/support/TestSupport.h"
#include "text/Utf8.h"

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

namespace {

constexpr const char* kConflict = "Row cannot be located for updating";

}  // namespace

// Another process changes a row after this one read it: this one's update is a conflict and
// leaves the other's change in place.
TEST(WriteConflict, RowChangedByAnotherProcessIsRefused) {
    TempDir dir;
    auto path = createDictionary(dir, 50, 3);
    auto db = Database::open(path);
    Table def = db->table(dictionary::kTable);
    Model m = modelOf(*db, def);
    auto it = std::find_if(m.begin(), m.end(),
                           [](const auto& e) { return std::get<int32_t>(e.second[0]) == 7; });
    ASSERT_NE(it, m.end());
    auto r = testsupport::run({testsupport::vrkPath().string(), "update", path,
                               text::toUtf8(dictionary::kTable), "--where",
                               text::toUtf8(dictionary::kCode) + "=7", "--set",
                               text::toUtf8(dictionary::kRus) + "=чужое"});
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
            Table def = db->table(dictionary::kTable);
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
    Table def = db->table(dictionary::kTable);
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
    Table def = db->table(dictionary::kTable);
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
