#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jet/format/Format.h"
#include "jet/os/FileSystem.h"

namespace jet {

// Where decoders get their pages from. Everything above the OS layer reads through this
// interface, so that a write transaction can show its own changed pages over the file.
class PageSource {
public:
    virtual ~PageSource() = default;

    // Copies page `page` (kPageSize bytes) into `out`; CorruptError when it is not in the file.
    virtual void readPage(uint32_t page, uint8_t* out) const = 0;
    // Whole pages in the file.
    virtual uint32_t pageCount() const = 0;

    // Copies `count` consecutive pages starting at `first` into `out` (count * kPageSize bytes).
    // Sources that can do better than one call per page override this.
    virtual void readPages(uint32_t first, uint32_t count, uint8_t* out) const;
};

// A database file opened shared (no exclusive lock), read with positioned reads. No mapping: a
// file cut short by another process must give an error, not a SIGBUS.
class PageFile : public PageSource {
public:
    // `absPath` must be absolute. Opens read-write when asked for and possible, else read-only.
    // Throws Error: "Could not find file '<path>'." when it does not exist, a message naming the
    // file when it cannot be read at all. `fs` must outlive the PageFile.
    static std::unique_ptr<PageFile> open(const std::string& absPath, bool readOnly,
                                          os::FileSystem& fs = os::FileSystem::posix());
    ~PageFile() override;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    void readPage(uint32_t page, uint8_t* out) const override;
    void readPages(uint32_t first, uint32_t count, uint8_t* out) const override;
    uint32_t pageCount() const override { return pageCount_; }

    // Reads up to `length` bytes at `offset`; returns how many were there (short at the end).
    size_t readAt(uint64_t offset, uint8_t* out, size_t length) const;

    // Takes the current size of the file again (another process may have grown or cut it).
    void refreshSize();
    uint64_t size() const { return size_; }

    const std::string& path() const { return path_; }
    // The database key of an encoded file (0: pages stored plain). Pages read are decoded with
    // it; the write path encodes with it (storedImage) before anything reaches the disk.
    void setDatabaseKey(uint32_t key) { databaseKey_ = key; }
    uint32_t databaseKey() const { return databaseKey_; }
    // Turns a page image between its decoded form and the bytes stored for it (in place).
    void toStored(uint32_t page, uint8_t* image) const;
    // Throws Error when the path no longer names the file that was opened: another file was
    // renamed over it, or it was deleted. A change written then would go to a file nobody sees.
    void checkStillAtPath() const;
    bool writable() const { return writable_; }
    // For the write path (writes, flushes, locks) and its journal beside the file.
    os::File& handle() const { return *file_; }
    os::FileSystem& fileSystem() const { return fs_; }

private:
    PageFile(std::string path, os::FileSystem& fs, std::unique_ptr<os::File> file);

    std::string path_;
    os::FileSystem& fs_;
    std::unique_ptr<os::File> file_;
    bool writable_ = false;
    uint64_t size_ = 0;
    uint32_t pageCount_ = 0;
    uint64_t device_ = 0, inode_ = 0;  // of the file opened
    uint32_t databaseKey_ = 0;
};

}  // namespace jet
