#include "jet/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "jet/Error.h"

namespace jet {

namespace {
constexpr off_t kLockOffset = off_t(1) << 31;  // Jet files end before 2 GiB
std::chrono::milliseconds gTimeout = FileLock::kDefaultTimeout;

int setLock(int fd, short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockOffset;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl);
}
}  // namespace

std::chrono::milliseconds FileLock::defaultTimeout() { return gTimeout; }
void FileLock::setDefaultTimeout(std::chrono::milliseconds t) { gTimeout = t; }

FileLock::FileLock(int fd, Kind kind, const std::string& path, std::chrono::milliseconds timeout)
    : fd_(fd) {
    const short type = kind == Kind::Exclusive ? F_WRLCK : F_RDLCK;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (setLock(fd, type) == 0) return;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw Error("Could not lock the file '" + path + "': " + std::strerror(errno));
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

FileLock::~FileLock() { setLock(fd_, F_UNLCK); }

}  // namespace jet
