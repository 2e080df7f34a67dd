#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ksv::testing {

// A program started by a test, with its standard output readable line by
// line; killed when the object goes away while it still runs.
class ChildProcess {
public:
    // The program gets `inherited` as its descriptors 3, 4, ... (each must be above those numbers).
    ChildProcess(const std::string &program, const std::vector<std::string> &arguments,
                 const std::vector<int> &inherited = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return _pid > 0; }
    pid_t pid() const { return _pid; }
    // The next output line without its newline; nullopt on timeout or end of output.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // The exit status; nullopt when it has not ended in time.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void interrupt(int signal) const;

private:
    pid_t _pid = -1;
    int _stdout = -1;
    std::string _pending;
    bool _reaped = false;
};

} // namespace ksv::testing
