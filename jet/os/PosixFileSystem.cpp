// The file system seam over POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "jet/os/FileSystem.h"

namespace jet::os {

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

namespace {

// The lock byte lies past the largest possible Jet file, so it never overlaps data.
constexpr off_t kLockOffset = off_t(1) << 31;

void describe(const struct stat& st, FileInfo& out) {
    out.type = S_ISREG(st.st_mode)   ? FileInfo::Type::Regular
               : S_ISDIR(st.st_mode) ? FileInfo::Type::Folder
                                     : FileInfo::Type::Other;
    out.size = uint64_t(st.st_size);
    out.device = uint64_t(st.st_dev);
    out.inode = uint64_t(st.st_ino);
    // Write permission in the mode bits: a read-only attribute keeps the file read-only even
    // for a user (such as root) whom the kernel would let write anyway.
    out.modeWritable = st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

// The umask, read without changing it (umask(2) alone would, for a moment, for every thread).
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:")) return mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

class PosixFile : public File {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    int readAt(uint64_t offset, uint8_t* out, size_t length, size_t& got) override {
        got = 0;
        while (got < length) {
            ssize_t n = ::pread(fd_, out + got, length - got, off_t(offset + got));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) break;
            got += size_t(n);
        }
        return 0;
    }

    int writeAt(uint64_t offset, const uint8_t* data, size_t length) override {
        while (length > 0) {
            ssize_t n = ::pwrite(fd_, data, length, off_t(offset));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (n == 0) return EIO;
            data += n;
            length -= size_t(n);
            offset += uint64_t(n);
        }
        return 0;
    }

    int sync() override { return ::fsync(fd_) == 0 ? 0 : errno; }

    int truncate(uint64_t size) override { return ::ftruncate(fd_, off_t(size)) == 0 ? 0 : errno; }

    int info(FileInfo& out) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return errno;
        describe(st, out);
        return 0;
    }

    // Open-file-description locks: two opens in one process exclude each other just as two
    // processes do.
    int tryLock(LockKind kind) override {
        return setLock(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK) == 0 ? 0 : errno;
    }
    void unlock() override { setLock(F_UNLCK); }

    int close() override {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int setLock(short type) {
        struct flock fl;
        std::memset(&fl, 0, sizeof fl);
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = kLockOffset;
        fl.l_len = 1;
        return ::fcntl(fd_, F_OFD_SETLK, &fl);
    }

    int fd_;
};

class PosixFileSystem : public FileSystem {
public:
    int open(const std::string& path, OpenMode mode, std::unique_ptr<File>& out) override {
        int flags = O_CLOEXEC;
        switch (mode) {
            // Non-blocking so that a FIFO given by mistake fails later instead of waiting.
            case OpenMode::ReadOnly:
                flags |= O_RDONLY | O_NONBLOCK;
                break;
            case OpenMode::ReadWrite:
                flags |= O_RDWR | O_NONBLOCK;
                break;
            case OpenMode::CreateWrite:
                flags |= O_CREAT | O_TRUNC | O_WRONLY;
                break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return errno;
        out = std::make_unique<PosixFile>(fd);
        return 0;
    }

    int createUnique(const std::string& stem, std::string& path,
                     std::unique_ptr<File>& out) override {
        std::vector<char> buf(stem.begin(), stem.end());
        for (char c : std::string(".XXXXXX"))
            buf.push_back(c);
        buf.push_back('\0');
        int fd = ::mkstemp(buf.data());
        if (fd < 0) return errno;
        ::fchmod(fd, 0666 & ~processUmask());  // mkstemp makes files private
        path = buf.data();
        out = std::make_unique<PosixFile>(fd);
        return 0;
    }

    int info(const std::string& path, FileInfo& out, bool followLinks) override {
        struct stat st {};
        if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
            return errno;
        describe(st, out);
        return 0;
    }

    bool mayWrite(const std::string& path) override { return ::access(path.c_str(), W_OK) == 0; }

    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }

    int renameNoReplace(const std::string& from, const std::string& to) override {
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        if (errno == EEXIST) return EEXIST;
        // Folders without hard links: check, then rename (a tiny race remains).
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0) return EEXIST;
        return rename(from, to);
    }

    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

    int syncFolder(const std::string& folder) override {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        int result = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return result;
    }
};

}  // namespace

FileSystem& FileSystem::posix() {
    static PosixFileSystem instance;
    return instance;
}

}  // namespace jet::os
