#include "jet/os/FileLock.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include "jet/Error.h"

namespace jet {

namespace {
std::chrono::milliseconds gTimeout = FileLock::kDefaultTimeout;
}  // namespace

std::chrono::milliseconds FileLock::defaultTimeout() {
    return gTimeout;
}
void FileLock::setDefaultTimeout(std::chrono::milliseconds t) {
    gTimeout = t;
}

FileLock::FileLock(os::File& file, Kind kind, const std::string& path,
                   std::chrono::milliseconds timeout)
    : file_(file) {
    const os::LockKind type =
        kind == Kind::Exclusive ? os::LockKind::Exclusive : os::LockKind::Shared;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int err = file.tryLock(type);
        if (err == 0) return;
        if (err != EAGAIN && err != EACCES && err != EINTR)
            throw Error("Could not lock the file '" + path + "': " + std::strerror(err));
        if (std::chrono::steady_clock::now() >= deadline) {
            if (kind == Kind::Shared)
                throw Error("The file '" + path +
                            "' is being changed by another program. Try again later.");
            throw Error("Could not update; the file '" + path +
                        "' is locked by another program that is writing to it. Try again later.");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

FileLock::~FileLock() {
    file_.unlock();
}

}  // namespace jet
