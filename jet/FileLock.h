#pragma once

#include <chrono>
#include <string>

namespace jet {

// A lock on the database file, shared for readers and exclusive for a writer. It covers one
// byte past the largest possible Jet file, so it never overlaps data. Open-file-description
// locks: two opens in one process exclude each other just as two processes do.
class FileLock {
public:
    enum class Kind { Shared, Exclusive };
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    // Waits up to `timeout`, then throws jet::Error naming `path`.
    FileLock(int fd, Kind kind, const std::string& path,
             std::chrono::milliseconds timeout = defaultTimeout());
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Tests shorten the wait.
    static std::chrono::milliseconds defaultTimeout();
    static void setDefaultTimeout(std::chrono::milliseconds t);

private:
    int fd_;
};

}  // namespace jet
