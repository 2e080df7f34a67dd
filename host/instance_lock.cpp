#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace kestrova::host {

InstanceLock::InstanceLock(const std::filesystem::path &file)
    // Close-on-exec: a program the user opens from the app must not inherit
    // (and so keep) the lock after this process ends.
    : _fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
{
}

InstanceLock::~InstanceLock()
{
    if (_fd >= 0)
        ::close(_fd);
}

bool InstanceLock::tryAcquire()
{
    if (_fd < 0)
        return false;
    if (!_owned) {
        int result;
        do
            result = ::flock(_fd, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);
        _owned = result == 0;
    }
    return _owned;
}

bool InstanceLock::acquireWithin(std::chrono::milliseconds timeout)
{
    // flock has no time-out: poll in short steps.
    constexpr auto step = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!tryAcquire()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace kestrova::host
