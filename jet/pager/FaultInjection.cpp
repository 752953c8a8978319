#include "jet/pager/FaultInjection.h"

namespace jet::fault {

namespace {
Hook& hook() {
    static Hook h;
    return h;
}
}  // namespace

const char* name(Step step) {
    switch (step) {
        case Step::JournalEntry: return "journal-entry";
        case Step::JournalHeader: return "journal-header";
        case Step::JournalHeaderSync: return "journal-header-sync";
        case Step::PageWrite: return "page-write";
        case Step::FileSync: return "file-sync";
        case Step::JournalRemove: return "journal-remove";
    }
    return "?";
}

void setHook(Hook h) { hook() = std::move(h); }

int point(Step step) { return hook() ? hook()(step) : 0; }

}  // namespace jet::fault
