#include "jet/pager/PageFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "jet/Error.h"
#include "jet/pager/PageCodec.h"

namespace jet {

void PageSource::readPages(uint32_t first, uint32_t count, uint8_t* out) const {
    for (uint32_t i = 0; i < count; ++i)
        readPage(first + i, out + size_t(i) * kPageSize);
}

namespace {

// A write makes its rollback journal next to the database (the lock is taken on the database
// file itself), so the folder must be writable too.
bool folderWritable(os::FileSystem& fs, const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::string dir = parent.empty() ? std::string("/") : parent.string();
    os::FileInfo info;
    if (fs.info(dir, info) != 0 || !info.modeWritable) return false;
    return fs.mayWrite(dir);
}

}  // namespace

std::unique_ptr<PageFile> PageFile::open(const std::string& absPath, bool readOnly,
                                         os::FileSystem& fs) {
    std::unique_ptr<os::File> handle;
    int err = -1;
    bool writable = false;
    if (!readOnly) {
        err = fs.open(absPath, os::OpenMode::ReadWrite, handle);
        writable = err == 0;
    }
    if (err != 0) err = fs.open(absPath, os::OpenMode::ReadOnly, handle);
    if (err != 0) {
        if (err == ENOENT || err == ENOTDIR) throw Error("Could not find file '" + absPath + "'.");
        if (err == EACCES || err == EPERM)
            throw Error("Cannot open the file '" + absPath +
                        "': you do not have permission to read it.");
        throw Error("Cannot open the file '" + absPath + "': " + std::strerror(err) + ".");
    }
    std::unique_ptr<PageFile> file(new PageFile(absPath, fs, std::move(handle)));
    os::FileInfo info;
    if (int e = file->file_->info(info))
        throw Error("Cannot open the file '" + absPath + "': " + std::strerror(e) + ".");
    if (info.type == os::FileInfo::Type::Folder)
        throw Error("Cannot open '" + absPath + "': it is a folder.");
    if (info.type != os::FileInfo::Type::Regular)
        throw Error("Cannot open '" + absPath + "': it is not a file.");
    file->device_ = info.device;
    file->inode_ = info.inode;
    file->writable_ = writable && info.modeWritable && folderWritable(fs, absPath);
    if (writable && !file->writable_) {
        // Keep no write access we are not going to use.
        std::unique_ptr<os::File> ro;
        if (fs.open(absPath, os::OpenMode::ReadOnly, ro) == 0) file->file_ = std::move(ro);
    }
    file->refreshSize();
    return file;
}

PageFile::PageFile(std::string path, os::FileSystem& fs, std::unique_ptr<os::File> file)
    : path_(std::move(path)), fs_(fs), file_(std::move(file)) {}

PageFile::~PageFile() = default;

void PageFile::checkStillAtPath() const {
    os::FileInfo info;
    if (int err = fs_.info(path_, info)) {
        if (err != ENOENT && err != ENOTDIR)
            throw Error("Cannot store the change: the file '" + path_ +
                        "' cannot be checked: " + std::strerror(err) + ".");
        throw Error("Cannot store the change: the file '" + path_ +
                    "' was removed since it was opened. Open it again.");
    }
    if (info.device != device_ || info.inode != inode_)
        throw Error("Cannot store the change: the file '" + path_ +
                    "' was replaced by another file since it was opened. Open it again.");
}

void PageFile::refreshSize() {
    os::FileInfo info;
    if (file_->info(info) != 0) throw Error("Cannot read the file '" + path_ + "'.");
    size_ = info.size;
    uint64_t pages = size_ / kPageSize;
    pageCount_ = uint32_t(std::min<uint64_t>(pages, std::numeric_limits<uint32_t>::max()));
}

size_t PageFile::readAt(uint64_t offset, uint8_t* out, size_t length) const {
    size_t done = 0;
    if (int err = file_->readAt(offset, out, length, done))
        throw Error("Cannot read the file '" + path_ + "': " + std::strerror(err) + ".");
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
