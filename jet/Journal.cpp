#include "jet/Journal.h"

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

[[noreturn]] void fail(const std::string& what, int err) {
    throw Error(what + ": " + std::strerror(err));
}

void checkFault(fault::Step step) {
    if (int e = fault::point(step))
        fail(std::string("Could not write the rollback journal (") + fault::name(step) + ")", e);
}

void writeAll(os::File& file, const uint8_t* p, size_t n, uint64_t at, const std::string& what) {
    if (int err = file.writeAt(at, p, n)) fail(what, err);
}

// Some file systems do not allow flushing a folder; the file itself was flushed.
void syncFolder(os::FileSystem& fs, const std::string& path) {
    (void)fs.syncFolder(os::folderOf(path));
}

}  // namespace

std::string Journal::pathFor(const std::string& dbPath) { return dbPath + "-journal"; }

void Journal::write(os::FileSystem& fs, const std::string& dbPath, uint32_t originalPageCount,
                    const std::map<uint32_t, const uint8_t*>& oldPages) {
    const std::string path = pathFor(dbPath);
    const std::string what = "Could not write the rollback journal '" + path + "'";
    std::unique_ptr<os::File> file;
    if (int err = fs.open(path, os::OpenMode::CreateWrite, file)) fail(what, err);
    try {
        // Entries first, header last: a journal without a valid header is incomplete.
        std::vector<uint8_t> buf(kEntrySize);
        uint64_t sum = 0xcbf29ce484222325ull;
        uint64_t at = kHeaderSize;
        for (const auto& [page, image] : oldPages) {
            put32(buf.data(), page);
            std::memcpy(buf.data() + 4, image, kPageSize);
            sum = fnv1a(buf.data(), buf.size(), sum);
            checkFault(fault::Step::JournalEntry);
            writeAll(*file, buf.data(), buf.size(), at, what);
            at += kEntrySize;
        }
        checkFault(fault::Step::JournalSync);
        if (int err = file->sync()) fail(what, err);

        uint8_t header[kHeaderSize] = {};
        std::memcpy(header, kMagic, sizeof kMagic);
        put32(header + 16, kPageSize);
        put32(header + 20, originalPageCount);
        put32(header + 24, uint32_t(oldPages.size()));
        put64(header + 32, sum);
        put64(header + 40, fnv1a(header, 40));
        checkFault(fault::Step::JournalHeader);
        writeAll(*file, header, sizeof header, 0, what);
        checkFault(fault::Step::JournalHeaderSync);
        if (int err = file->sync()) fail(what, err);
        syncFolder(fs, path);
    } catch (...) {
        file.reset();
        (void)fs.remove(path);
        throw;
    }
}

bool Journal::exists(os::FileSystem& fs, const std::string& dbPath) {
    os::FileInfo info;
    return fs.info(pathFor(dbPath), info) == 0;
}

std::optional<Journal::Contents> Journal::read(os::FileSystem& fs, const std::string& dbPath) {
    const std::string path = pathFor(dbPath);
    std::unique_ptr<os::File> file;
    if (int err = fs.open(path, os::OpenMode::ReadOnly, file)) {
        if (err == ENOENT) return std::nullopt;
        fail("Could not read the rollback journal '" + path + "'", err);
    }
    auto readFully = [&](uint64_t at, uint8_t* out, size_t n) {
        size_t got = 0;
        return file->readAt(at, out, n, got) == 0 && got == n;
    };
    os::FileInfo info;
    if (file->info(info) != 0 || info.size < kHeaderSize) return std::nullopt;
    uint8_t header[kHeaderSize];
    if (!readFully(0, header, kHeaderSize)) return std::nullopt;
    ByteView h(header, kHeaderSize);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || h.u32(16) != kPageSize ||
        h.u64(40) != fnv1a(header, 40))
        return std::nullopt;
    const uint32_t count = h.u32(24);
    if (info.size < kHeaderSize + uint64_t(count) * kEntrySize) return std::nullopt;
    Contents c;
    c.originalPageCount = h.u32(20);
    std::vector<uint8_t> buf(kEntrySize);
    uint64_t sum = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < count; ++i) {
        if (!readFully(kHeaderSize + uint64_t(i) * kEntrySize, buf.data(), kEntrySize))
            return std::nullopt;
        sum = fnv1a(buf.data(), buf.size(), sum);
        c.oldPages[ByteView(buf.data(), 4).u32(0)] =
            std::vector<uint8_t>(buf.begin() + 4, buf.end());
    }
    if (sum != h.u64(32)) return std::nullopt;
    return c;
}

bool Journal::rollback(os::FileSystem& fs, const std::string& dbPath, os::File& db) {
    auto contents = read(fs, dbPath);
    if (!contents) {
        if (exists(fs, dbPath)) remove(fs, dbPath);
        return false;
    }
    const std::string what = "Could not roll back an interrupted change of '" + dbPath + "'";
    for (const auto& [page, image] : contents->oldPages)
        if (page < contents->originalPageCount)
            writeAll(db, image.data(), image.size(), uint64_t(page) * kPageSize, what);
    if (int err = db.truncate(uint64_t(contents->originalPageCount) * kPageSize)) fail(what, err);
    if (int err = db.sync()) fail(what, err);
    remove(fs, dbPath);
    return true;
}

void Journal::remove(os::FileSystem& fs, const std::string& dbPath) {
    const std::string path = pathFor(dbPath);
    if (int err = fs.remove(path); err != 0 && err != ENOENT)
        fail("Could not remove the rollback journal '" + path + "'", err);
    syncFolder(fs, path);
}

}  // namespace jet
