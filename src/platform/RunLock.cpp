/*
 * Opens the first candidate it can and tries the lock on that one alone; the descriptor stays open
 * only while the lock is held.
 */
#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv {

RunLock::RunLock(const std::string& file, const std::string& orElse) {
    struct Try {
        const std::string& path;
        int flags;
    };
    const Try tries[] = {{file, O_RDWR | O_CREAT}, {file, O_RDONLY}, {orElse, O_RDONLY}};
    std::string locked, failed;
    for (const Try& t : tries) {
        if (t.path.empty()) continue;
        fd_ = ::open(t.path.c_str(), t.flags | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            locked = t.path;
            break;
        }
        // The first error is kept, since it concerns the preferred file.
        if (failed.empty()) failed = "cannot open " + t.path + ": " + std::strerror(errno);
    }
    if (fd_ < 0) {
        note_ = failed;
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
        note_ = "locked " + locked;
        return;
    }
    // Saved at once, because later calls may change errno.
    const int err = errno;
    state_ = err == EWOULDBLOCK ? State::Taken : State::None;
    note_ = "cannot lock " + locked + ": " + std::strerror(err);
    ::close(fd_);
    // Keeps the destructor from closing a number the system may have reused.
    fd_ = -1;
}

RunLock::~RunLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tv
