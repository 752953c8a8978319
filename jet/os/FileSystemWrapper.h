#pragma once

#include <memory>
#include <string>
#include <utility>

#include "jet/os/FileSystem.h"

namespace jet::os {

// Forwards every call to another file system. A test derives from it and overrides only the
// calls it cares about: to fail one, to stop before one, or to wrap the files it opens. This is
// the one way faults are injected; the engine itself has no hooks.
class FileSystemWrapper : public FileSystem {
public:
    explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

    FileSystem& target() const { return target_; }

    int open(const std::string& path, OpenMode mode, std::unique_ptr<File>& out) override {
        return target_.open(path, mode, out);
    }
    int createUnique(const std::string& stem, std::string& path,
                     std::unique_ptr<File>& out) override {
        return target_.createUnique(stem, path, out);
    }
    int info(const std::string& path, FileInfo& out, bool followLinks = true) override {
        return target_.info(path, out, followLinks);
    }
    bool mayWrite(const std::string& path) override { return target_.mayWrite(path); }
    int rename(const std::string& from, const std::string& to) override {
        return target_.rename(from, to);
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return target_.renameNoReplace(from, to);
    }
    int remove(const std::string& path) override { return target_.remove(path); }
    int syncFolder(const std::string& folder) override { return target_.syncFolder(folder); }

private:
    FileSystem& target_;
};

// The same for an open file, which it owns: a wrapping file system hands these out from open().
class FileWrapper : public File {
public:
    explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}

    File& target() const { return *target_; }

    int readAt(uint64_t offset, uint8_t* out, size_t length, size_t& got) override {
        return target_->readAt(offset, out, length, got);
    }
    int writeAt(uint64_t offset, const uint8_t* data, size_t length) override {
        return target_->writeAt(offset, data, length);
    }
    int sync() override { return target_->sync(); }
    int truncate(uint64_t size) override { return target_->truncate(size); }
    int info(FileInfo& out) override { return target_->info(out); }
    int tryLock(LockKind kind) override { return target_->tryLock(kind); }
    void unlock() override { target_->unlock(); }
    int close() override { return target_->close(); }

private:
    std::unique_ptr<File> target_;
};

}  // namespace jet::os
