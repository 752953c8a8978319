#include "jet/pager/Transaction.h"

#include <cerrno>
#include <cstring>

#include "jet/Error.h"
#include "jet/pager/Journal.h"

namespace jet {

namespace {

[[noreturn]] void writeFailed(const std::string& path, int err) {
    throw Error("Could not write to the file '" + path + "': " + std::strerror(err) + ".");
}

// Checked before the lock is taken: a read-only descriptor cannot hold a write lock.
PageFile& writableFile(PageFile& file) {
    if (!file.writable())
        throw Error("Cannot update. Database or object is read-only: '" + file.path() + "'.");
    return file;
}

}  // namespace

Transaction::Transaction(PageFile& file)
    : file_(writableFile(file)), lock_(file.handle(), FileLock::Kind::Exclusive, file.path()) {
    // Under the lock and before anything is written (the journal included): a file that was
    // renamed over or deleted would take the change where nobody reads it.
    file_.checkStillAtPath();
    // A journal left by a writer that died (we hold the lock, so nobody is writing now).
    Journal::rollback(file.fileSystem(), file.path(), file.handle());
    // Another writer may have grown the file since we last looked.
    file_.refreshSize();
    if (file_.size() % kPageSize != 0)
        throw Error("The database file '" + file.path() +
                    "' is damaged: its length is not a whole number of pages");
    originalPageCount_ = pageCount_ = file_.pageCount();
}

Transaction::~Transaction() = default;

void Transaction::readPage(uint32_t page, uint8_t* out) const {
    if (auto it = dirty_.find(page); it != dirty_.end()) {
        std::memcpy(out, it->second.data(), kPageSize);
        return;
    }
    if (page >= originalPageCount_)
        throw CorruptError("page " + std::to_string(page) + " lies past the end of the file");
    file_.readPage(page, out);
}

uint8_t* Transaction::pageForWrite(uint32_t page) {
    auto it = dirty_.find(page);
    if (it != dirty_.end()) return it->second.data();
    if (page >= pageCount_)
        throw CorruptError("page " + std::to_string(page) + " lies past the end of the file");
    std::vector<uint8_t> image(kPageSize);
    file_.readPage(page, image.data());
    original_.emplace(page, image);
    return dirty_.emplace(page, std::move(image)).first->second.data();
}

uint32_t Transaction::appendPage() {
    // Jet files end before 2 GiB.
    if (uint64_t(pageCount_ + 1) * kPageSize > kMaxFileSize)
        throw Error("Cannot add to the file '" + file_.path() +
                    "': a database file cannot grow beyond 2 GB.");
    uint32_t page = pageCount_++;
    dirty_.emplace(page, std::vector<uint8_t>(kPageSize, 0));
    return page;
}

void Transaction::commit() {
    if (committed_) return;
    committed_ = true;
    if (dirty_.empty()) return;
    const std::string& path = file_.path();
    // The journal and the file get the stored bytes: encoded, when the file is.
    std::map<uint32_t, std::vector<uint8_t>> storedOld;
    std::map<uint32_t, const uint8_t*> oldImages;
    for (const auto& [page, image] : original_) {
        const uint8_t* p = image.data();
        if (file_.databaseKey() != 0) {
            auto& copy = storedOld.emplace(page, image).first->second;
            file_.toStored(page, copy.data());
            p = copy.data();
        }
        oldImages.emplace(page, p);
    }
    os::FileSystem& fs = file_.fileSystem();
    Journal::write(fs, path, originalPageCount_, oldImages);
    std::vector<uint8_t> stored(kPageSize);
    try {
        for (const auto& [page, image] : dirty_) {
            const uint8_t* p = image.data();
            if (file_.databaseKey() != 0) {
                std::memcpy(stored.data(), image.data(), kPageSize);
                file_.toStored(page, stored.data());
                p = stored.data();
            }
            if (int err = file_.handle().writeAt(uint64_t(page) * kPageSize, p, kPageSize))
                writeFailed(path, err);
        }
        if (int err = file_.handle().sync()) writeFailed(path, err);
        Journal::remove(fs, path);
    } catch (...) {
        // Put the old pages back now; if even that fails the journal stays and the next open
        // rolls it back.
        try {
            Journal::rollback(fs, path, file_.handle());
        } catch (...) {
        }
        file_.refreshSize();
        throw;
    }
    file_.refreshSize();
}

}  // namespace jet
