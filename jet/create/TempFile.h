#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "jet/os/FileSystem.h"

namespace jet::create {

// The new file under a temporary name in the target's folder, given the target's name only
// once it is complete and flushed; removed when it never gets there.
class TempFile {
public:
    TempFile(os::FileSystem& fs, const std::filesystem::path& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    os::File& file() const { return *file_; }

    // Sets the length to `pageCount` pages, flushes, closes and renames the file to the target
    // (replacing a file there only when `overwrite`), then flushes the folder.
    void commit(uint32_t pageCount, bool overwrite);

private:
    os::FileSystem& fs_;
    std::filesystem::path target_;
    std::string path_;
    std::unique_ptr<os::File> file_;
};

}  // namespace jet::create
