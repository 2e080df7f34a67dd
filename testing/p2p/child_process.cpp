/*
 * Starts a program with posix_spawn, its standard output on a pipe the parent reads, and gives
 * tests line reads with timeouts, signals and timed waits for the exit.
 */
#include "p2p/child_process.h"

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace ksv::testing {

ChildProcess::ChildProcess(const std::string &program, const std::vector<std::string> &arguments,
                           const std::vector<int> &inherited)
{
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; dup2 onto stdout clears the flag on the
    // copy, so the child holds only its stdout.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // Sources are copied in order to 3, 4, ...; a source already sitting at one of those numbers
    // would be overwritten by an earlier copy.
    for (std::size_t i = 0; i < inherited.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, inherited[i], STDERR_FILENO + 1 + static_cast<int>(i));

    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        _pid = -1;
    // The parent then closes its own write end, so reads see end of output once the child and
    // anything sharing its stdout have exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    _stdout = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    // A child still running is killed and reaped so that no zombie outlives the test.
    if (_pid > 0 && !_reaped) {
        ::kill(_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
    }
    if (_stdout >= 0)
        ::close(_stdout);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // A line already buffered is served first; bytes after its newline stay in _pending for
        // the next call.
        if (const std::size_t newline = _pending.find('\n'); newline != std::string::npos) {
            std::string line = _pending.substr(0, newline);
            _pending.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || _stdout < 0)
            return std::nullopt;
        pollfd poller{_stdout, POLLIN, 0};
        // A timeout or an interrupted poll loops back, and the remaining time is recomputed.
        if (::poll(&poller, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[512];
        const ssize_t got = ::read(_stdout, buffer, sizeof buffer);
        // End of output or a read error ends reading; a partial line without a newline stays
        // unreturned.
        if (got <= 0)
            return std::nullopt;
        _pending.append(buffer, static_cast<std::size_t>(got));
    }
}

void ChildProcess::interrupt(int signal) const
{
    if (_pid > 0 && !_reaped)
        ::kill(_pid, signal);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (_pid <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Checks without blocking every 10 ms until the deadline; a child ended by a signal gives
        // -1, and _reaped stops later kills from hitting a reused pid.
        const pid_t done = ::waitpid(_pid, &status, WNOHANG);
        if (done == _pid) {
            _reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace ksv::testing
