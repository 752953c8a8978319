#pragma once

#include <chrono>
#include <string>

#include "jet/os/FileSystem.h"

namespace jet {

// A lock on the database file, shared for readers and exclusive for a writer, held by one open
// of the file: two opens in one process exclude each other just as two processes do.
class FileLock {
public:
    enum class Kind { Shared, Exclusive };
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    // Waits up to `timeout`, then throws jet::Error naming `path`.
    FileLock(os::File& file, Kind kind, const std::string& path,
             std::chrono::milliseconds timeout = defaultTimeout());
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Tests shorten the wait.
    static std::chrono::milliseconds defaultTimeout();
    static void setDefaultTimeout(std::chrono::milliseconds t);

private:
    os::File& file_;
};

}  // namespace jet
