// Writes the system refuses (a read-only file or folder, a full disk, a file-size limit): a
// clear message, the file exactly as it was and no journal left.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "dictionary/Schema.h"
#include "jet/Database.h"
#include "jet/Error.h"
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
using writefixtures::Row;
namespace fs = std::filesystem;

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
            Table def = db->table(dictionary::kTable);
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
            Table def = db->table(dictionary::kTable);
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
            Table def = db->table(dictionary::kTable);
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
