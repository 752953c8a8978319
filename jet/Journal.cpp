#include "jet/Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "jet/Bytes.h"
#include "jet/Error.h"
#include "jet/FaultInjection.h"
#include "jet/Format.h"

namespace jet {

namespace {

constexpr char kMagic[16] = {'T', 'o', 'l', 'v', 'a', 'r', 'i', 'n', 'J', 'o', 'u', 'r', 'n', 'a', 'l', '1'};
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 4 + kPageSize;

uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

[[noreturn]] void fail(const std::string& what, int err) {
    throw Error(what + ": " + std::strerror(err));
}

void checkFault(const char* step) {
    if (int e = fault::point(step)) {
        errno = e;
        fail(std::string("Could not write the rollback journal (") + step + ")", e);
    }
}

void writeAll(int fd, const uint8_t* p, size_t n, off_t at, const std::string& what) {
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, at);
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(what, errno);
        }
        p += w;
        n -= size_t(w);
        at += w;
    }
}

void syncFolder(const std::string& path) {
    int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // some file systems do not allow it; the file itself was synced
    fsync(fd);
    close(fd);
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string Journal::pathFor(const std::string& dbPath) { return dbPath + "-journal"; }

void Journal::write(const std::string& dbPath, uint32_t originalPageCount,
                    const std::map<uint32_t, const uint8_t*>& oldPages) {
    const std::string path = pathFor(dbPath);
    const std::string what = "Could not write the rollback journal '" + path + "'";
    Fd fd(open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644));
    if (fd.get() < 0) fail(what, errno);
    try {
        // Entries first, header last: a journal without a valid header is incomplete.
        std::vector<uint8_t> buf(kEntrySize);
        uint64_t sum = 0xcbf29ce484222325ull;
        off_t at = kHeaderSize;
        for (const auto& [page, image] : oldPages) {
            put32(buf.data(), page);
            std::memcpy(buf.data() + 4, image, kPageSize);
            sum = fnv1a(buf.data(), buf.size(), sum);
            checkFault("journal-entry");
            writeAll(fd.get(), buf.data(), buf.size(), at, what);
            at += off_t(kEntrySize);
        }
        checkFault("journal-sync");
        if (fsync(fd.get()) != 0) fail(what, errno);

        uint8_t header[kHeaderSize] = {};
        std::memcpy(header, kMagic, sizeof kMagic);
        put32(header + 16, kPageSize);
        put32(header + 20, originalPageCount);
        put32(header + 24, uint32_t(oldPages.size()));
        put64(header + 32, sum);
        put64(header + 40, fnv1a(header, 40));
        checkFault("journal-header");
        writeAll(fd.get(), header, sizeof header, 0, what);
        checkFault("journal-header-sync");
        if (fsync(fd.get()) != 0) fail(what, errno);
        syncFolder(path);
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

std::optional<Journal::Contents> Journal::read(const std::string& dbPath) {
    const std::string path = pathFor(dbPath);
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail("Could not read the rollback journal '" + path + "'", errno);
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || size_t(st.st_size) < kHeaderSize) return std::nullopt;
    uint8_t header[kHeaderSize];
    if (pread(fd.get(), header, kHeaderSize, 0) != ssize_t(kHeaderSize)) return std::nullopt;
    ByteView h(header, kHeaderSize);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || h.u32(16) != kPageSize ||
        h.u64(40) != fnv1a(header, 40))
        return std::nullopt;
    const uint32_t count = h.u32(24);
    if (uint64_t(st.st_size) < kHeaderSize + uint64_t(count) * kEntrySize) return std::nullopt;
    Contents c;
    c.originalPageCount = h.u32(20);
    std::vector<uint8_t> buf(kEntrySize);
    uint64_t sum = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < count; ++i) {
        off_t at = off_t(kHeaderSize + uint64_t(i) * kEntrySize);
        if (pread(fd.get(), buf.data(), kEntrySize, at) != ssize_t(kEntrySize)) return std::nullopt;
        sum = fnv1a(buf.data(), buf.size(), sum);
        c.oldPages[ByteView(buf.data(), 4).u32(0)] =
            std::vector<uint8_t>(buf.begin() + 4, buf.end());
    }
    if (sum != h.u64(32)) return std::nullopt;
    return c;
}

bool Journal::rollback(const std::string& dbPath, int dbFd) {
    auto contents = read(dbPath);
    if (!contents) {
        if (::access(pathFor(dbPath).c_str(), F_OK) == 0) remove(dbPath);
        return false;
    }
    const std::string what = "Could not roll back an interrupted change of '" + dbPath + "'";
    for (const auto& [page, image] : contents->oldPages)
        if (page < contents->originalPageCount)
            writeAll(dbFd, image.data(), image.size(), off_t(page) * kPageSize, what);
    if (ftruncate(dbFd, off_t(contents->originalPageCount) * kPageSize) != 0) fail(what, errno);
    if (fsync(dbFd) != 0) fail(what, errno);
    remove(dbPath);
    return true;
}

void Journal::remove(const std::string& dbPath) {
    const std::string path = pathFor(dbPath);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        fail("Could not remove the rollback journal '" + path + "'", errno);
    syncFolder(path);
}

}  // namespace jet
