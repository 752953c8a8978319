#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace jet::os {

// The engine's only door to the file system. Everything the engine does to a file or a folder
// goes through here, so that tests can put a double in its place: one that keeps writes volatile
// until they are flushed and loses them at a simulated power cut.
//
// Calls return 0 or an errno value; the callers word the message, since only they know what
// the file is to the user.

enum class LockKind { Shared, Exclusive };

struct FileInfo {
    enum class Type { Regular, Folder, Other };
    Type type = Type::Other;
    uint64_t size = 0;
    uint64_t device = 0, inode = 0;  // together: which file this is
    bool modeWritable = false;       // some write bit is set in the mode
};

// An open file. Reads and writes are positioned; nothing here has a current offset.
class File {
public:
    virtual ~File() = default;  // closes, dropping a lock still held

    // Reads up to `length` bytes at `offset`; `got` is short only at the end of the file.
    virtual int readAt(uint64_t offset, uint8_t* out, size_t length, size_t& got) = 0;
    // Writes all `length` bytes at `offset`, or fails.
    virtual int writeAt(uint64_t offset, const uint8_t* data, size_t length) = 0;
    // Makes everything written to the file durable (its data and size, not its name).
    virtual int sync() = 0;
    virtual int truncate(uint64_t size) = 0;
    virtual int info(FileInfo& out) = 0;
    // A lock of this open file (not of the process): another open of the same file, in this
    // process or another, conflicts. Does not wait: EAGAIN or EACCES while another holds it.
    virtual int tryLock(LockKind kind) = 0;
    virtual void unlock() = 0;
    // Closes now, reporting what the close reports (a late write error); the object stays
    // only to be destroyed.
    virtual int close() = 0;
};

enum class OpenMode {
    ReadOnly,
    ReadWrite,    // an existing file
    CreateWrite,  // write-only; made when missing, emptied when there
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // The real file system.
    static FileSystem& posix();

    virtual int open(const std::string& path, OpenMode mode, std::unique_ptr<File>& out) = 0;
    // Makes a new empty file, read-write, named `stem` followed by a unique suffix, with the
    // permissions a newly created file gets (the umask applied); `path` gets its name.
    virtual int createUnique(const std::string& stem, std::string& path,
                             std::unique_ptr<File>& out) = 0;
    // What `path` names; with followLinks false a symbolic link is described itself.
    virtual int info(const std::string& path, FileInfo& out, bool followLinks = true) = 0;
    // Whether this process may write to `path` (a file, or a folder: make files in it).
    virtual bool mayWrite(const std::string& path) = 0;
    // Gives `from` the name `to`, replacing a file there.
    virtual int rename(const std::string& from, const std::string& to) = 0;
    // Gives `from` the name `to`; EEXIST when `to` exists (where the folder allows it, this is
    // decided atomically).
    virtual int renameNoReplace(const std::string& from, const std::string& to) = 0;
    virtual int remove(const std::string& path) = 0;
    // Makes the names in `folder` durable: files created, renamed or removed there.
    virtual int syncFolder(const std::string& folder) = 0;
};

// The folder part of a path ("." for a bare name).
std::string folderOf(const std::string& path);

}  // namespace jet::os
