#pragma once

#include <functional>

namespace jet::fault {

// The durable steps of a write, in the order a commit takes them.
enum class Step {
    JournalEntry,       // before each old page image goes to the journal
    JournalHeader,      // before the journal's header (which makes it complete) is written
    JournalHeaderSync,  // before the header is flushed
    PageWrite,          // before each new page goes to the file
    FileSync,           // before the file is flushed
    JournalRemove,      // before the journal is removed (the change is then done)
};
inline constexpr Step kSteps[] = {Step::JournalEntry, Step::JournalHeader, Step::JournalHeaderSync,
                                  Step::PageWrite,    Step::FileSync,      Step::JournalRemove};
const char* name(Step step);

// Tests simulate crashes and I/O errors at every durable step of a write. The hook gets the
// step and returns 0 to go on, or an errno value that the step then fails with. A hook may
// also end the process (_exit) to leave the file exactly as a crash would.
using Hook = std::function<int(Step step)>;
void setHook(Hook hook);

// Called by the write path before each step; returns the errno to fail with, or 0.
int point(Step step);

}  // namespace jet::fault
