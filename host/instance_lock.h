#pragma once

#include <chrono>
#include <filesystem>

namespace kestrova::host {

// Marks the running instance of the program for this user: an exclusive
// flock on a file that only the user can open. The owner keeps it for the
// life of its process; the kernel releases it when the process ends, also
// when it crashes.
class InstanceLock {
public:
    // Opens (creating it with mode 0600) the lock file; nothing is locked yet.
    explicit InstanceLock(const std::filesystem::path &file);
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock();

    // The file could be opened: single-instance protection is available.
    bool isAvailable() const { return _fd >= 0; }
    bool isOwned() const { return _owned; }

    // Takes the lock when nobody holds it.
    bool tryAcquire();
    // Waits at most `timeout` for the lock.
    bool acquireWithin(std::chrono::milliseconds timeout);

private:
    int _fd = -1;
    bool _owned = false;
};

} // namespace kestrova::host
