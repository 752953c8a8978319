#pragma once

// Fault points for write tests: a wrapper around the file-system seam that names the durable
// steps of a write as they reach it, and lets a test fail a step, stall before it or end the
// process there (to leave the files exactly as a crash would).

#include <functional>
#include <memory>
#include <string>

#include "jet/Database.h"
#include "jet/os/FileSystemWrapper.h"

namespace testsupport {

// The durable steps of a write, in the order a commit takes them.
enum class Step {
    JournalEntry,       // an old page image goes to the journal
    JournalHeader,      // the journal's header (which makes it complete) is written
    JournalHeaderSync,  // the journal is flushed
    PageWrite,          // a new page goes to the database file
    FileSync,           // the database file is flushed
    JournalRemove,      // the journal is removed (the change is then done)
};
inline constexpr Step kSteps[] = {Step::JournalEntry, Step::JournalHeader, Step::JournalHeaderSync,
                                  Step::PageWrite,    Step::FileSync,      Step::JournalRemove};
const char* stepName(Step step);

class FaultFileSystem : public jet::os::FileSystemWrapper {
public:
    explicit FaultFileSystem(jet::os::FileSystem& target = jet::os::FileSystem::posix())
        : FileSystemWrapper(target) {}

    // Called before each step; returns 0 to go on, or an errno value that the step then fails
    // with. The steps of a rollback after a failure reach it too.
    std::function<int(Step step)> beforeStep;

    int open(const std::string& path, jet::os::OpenMode mode,
             std::unique_ptr<jet::os::File>& out) override;
    int remove(const std::string& path) override;

private:
    class Handle;
    int step(Step s) { return beforeStep ? beforeStep(s) : 0; }
};

// Options that open a database through `fs`.
inline jet::OpenOptions openThrough(jet::os::FileSystem& fs) {
    jet::OpenOptions options;
    options.fileSystem = &fs;
    return options;
}

}  // namespace testsupport
