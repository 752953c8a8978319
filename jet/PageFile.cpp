#include "jet/PageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "jet/Error.h"
#include "jet/PageCodec.h"

namespace jet {

void PageSource::readPages(uint32_t first, uint32_t count, uint8_t* out) const {
    for (uint32_t i = 0; i < count; ++i)
        readPage(first + i, out + size_t(i) * kPageSize);
}

namespace {

int openRetrying(const std::string& path, int flags) {
    int fd;
    do {
        // Non-blocking so that a FIFO given by mistake fails below instead of waiting.
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Write permission in the mode bits: a read-only attribute keeps the file read-only even for a
// user (such as root) whom the kernel would let write anyway.
bool modeWritable(const struct stat& st) {
    return st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

// The write path puts its journal and lock file next to the database, so the folder must be
// writable too.
bool folderWritable(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string dir = parent.empty() ? std::string("/") : parent.string();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !modeWritable(st)) return false;
    return ::access(dir.c_str(), W_OK) == 0;
}

}  // namespace

std::unique_ptr<PageFile> PageFile::open(const std::string& absPath, bool readOnly) {
    int fd = -1;
    bool writable = false;
    if (!readOnly) {
        fd = openRetrying(absPath, O_RDWR);
        writable = fd >= 0;
    }
    if (fd < 0) fd = openRetrying(absPath, O_RDONLY);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) throw Error("Could not find file '" + absPath + "'.");
        if (err == EACCES || err == EPERM)
            throw Error("Cannot open the file '" + absPath +
                        "': you do not have permission to read it.");
        throw Error("Cannot open the file '" + absPath + "': " + std::strerror(err) + ".");
    }
    std::unique_ptr<PageFile> file(new PageFile(absPath, fd, false));
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw Error("Cannot open the file '" + absPath + "': " + std::strerror(errno) + ".");
    if (S_ISDIR(st.st_mode)) throw Error("Cannot open '" + absPath + "': it is a folder.");
    if (!S_ISREG(st.st_mode)) throw Error("Cannot open '" + absPath + "': it is not a file.");
    file->device_ = uint64_t(st.st_dev);
    file->inode_ = uint64_t(st.st_ino);
    file->writable_ = writable && modeWritable(st) && folderWritable(absPath);
    if (writable && !file->writable_) {
        // Keep no write access we are not going to use.
        int ro = openRetrying(absPath, O_RDONLY);
        if (ro >= 0) {
            ::close(file->fd_);
            file->fd_ = ro;
        }
    }
    file->refreshSize();
    return file;
}

PageFile::PageFile(std::string path, int fd, bool writable)
    : path_(std::move(path)), fd_(fd), writable_(writable) {}

PageFile::~PageFile() {
    if (fd_ >= 0) ::close(fd_);
}

void PageFile::checkStillAtPath() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            throw Error("Cannot store the change: the file '" + path_ +
                        "' cannot be checked: " + std::strerror(errno) + ".");
        throw Error("Cannot store the change: the file '" + path_ +
                    "' was removed since it was opened. Open it again.");
    }
    if (uint64_t(st.st_dev) != device_ || uint64_t(st.st_ino) != inode_)
        throw Error("Cannot store the change: the file '" + path_ +
                    "' was replaced by another file since it was opened. Open it again.");
}

void PageFile::refreshSize() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Error("Cannot read the file '" + path_ + "'.");
    size_ = uint64_t(st.st_size);
    uint64_t pages = size_ / kPageSize;
    pageCount_ = uint32_t(std::min<uint64_t>(pages, std::numeric_limits<uint32_t>::max()));
}

size_t PageFile::readAt(uint64_t offset, uint8_t* out, size_t length) const {
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd_, out + done, length - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error("Cannot read the file '" + path_ + "': " + std::strerror(errno) + ".");
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return done;
}

void PageFile::readPage(uint32_t page, uint8_t* out) const {
    readPages(page, 1, out);
}

void PageFile::readPages(uint32_t first, uint32_t count, uint8_t* out) const {
    if (count == 0) return;
    size_t length = size_t(count) * kPageSize;
    size_t got = readAt(uint64_t(first) * kPageSize, out, length);
    if (got != length)
        throw CorruptError("page " + std::to_string(first + got / kPageSize) +
                           " lies past the end of the file");
    if (databaseKey_ != 0)
        for (uint32_t i = 0; i < count; ++i)
            applyPageCodec(databaseKey_, first + i, out + size_t(i) * kPageSize);
}

void PageFile::toStored(uint32_t page, uint8_t* image) const {
    applyPageCodec(databaseKey_, page, image);
}

}  // namespace jet
