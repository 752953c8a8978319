#include "tests/jet/FaultFileSystem.h"

#include "jet/pager/Journal.h"

namespace testsupport {

namespace {

bool isJournal(const std::string& path) {
    return path.ends_with(jet::Journal::pathFor(""));
}

}  // namespace

const char* stepName(Step step) {
    switch (step) {
        case Step::JournalEntry:
            return "journal-entry";
        case Step::JournalHeader:
            return "journal-header";
        case Step::JournalHeaderSync:
            return "journal-header-sync";
        case Step::PageWrite:
            return "page-write";
        case Step::FileSync:
            return "file-sync";
        case Step::JournalRemove:
            return "journal-remove";
    }
    return "?";
}

// A file of the database or of its journal: writes and flushes are steps.
class FaultFileSystem::Handle : public jet::os::FileWrapper {
public:
    Handle(FaultFileSystem& fs, std::unique_ptr<jet::os::File> file, bool journal)
        : FileWrapper(std::move(file)), fs_(fs), journal_(journal) {}

    int writeAt(uint64_t offset, const uint8_t* data, size_t length) override {
        // The journal's header lies at its start and is written after the entries.
        const Step s = !journal_     ? Step::PageWrite
                       : offset == 0 ? Step::JournalHeader
                                     : Step::JournalEntry;
        if (int err = fs_.step(s)) return err;
        return FileWrapper::writeAt(offset, data, length);
    }
    int sync() override {
        if (int err = fs_.step(journal_ ? Step::JournalHeaderSync : Step::FileSync)) return err;
        return FileWrapper::sync();
    }

private:
    FaultFileSystem& fs_;
    bool journal_;
};

int FaultFileSystem::open(const std::string& path, jet::os::OpenMode mode,
                          std::unique_ptr<jet::os::File>& out) {
    std::unique_ptr<jet::os::File> file;
    if (int err = FileSystemWrapper::open(path, mode, file)) return err;
    if (mode == jet::os::OpenMode::ReadOnly)
        out = std::move(file);
    else
        out = std::make_unique<Handle>(*this, std::move(file), isJournal(path));
    return 0;
}

int FaultFileSystem::remove(const std::string& path) {
    if (isJournal(path))
        if (int err = step(Step::JournalRemove)) return err;
    return FileSystemWrapper::remove(path);
}

}  // namespace testsupport
