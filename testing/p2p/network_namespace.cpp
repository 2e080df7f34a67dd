/*
 * Makes an unnamed network namespace held only by a descriptor, and moves the calling thread into
 * it and back. The constructor unshares into the new namespace just long enough to open it, then
 * returns the thread to its previous one; Entered saves the current namespace and restores it on
 * destruction.
 */
#include "p2p/network_namespace.h"

#include "p2p/network_interface.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace ksv::testing {
namespace {

constexpr char ownNamespace[] = "/proc/thread-self/ns/net";

int openOwnNamespace()
{
    const int fd = ::open(ownNamespace, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw LinkUnavailable(std::string("cannot open ") + ownNamespace + ": " + std::strerror(errno));
    return fd;
}

void enter(int fd)
{
    if (::setns(fd, CLONE_NEWNET) != 0)
        throw std::runtime_error(std::string("cannot enter a network namespace: ") + std::strerror(errno));
}

} // namespace

NetworkNamespace::NetworkNamespace()
{
    const int previous = openOwnNamespace();
    if (::unshare(CLONE_NEWNET) != 0) {
        const int error = errno;
        ::close(previous);
        throw LinkUnavailable(std::string("cannot make a network namespace: ") + std::strerror(error));
    }
    _fd = openOwnNamespace();
    // The thread goes straight back, so making a namespace leaves the caller where it was.
    enter(previous);
    ::close(previous);
    try {
        // Loopback is brought up from inside, since bringUp acts on the calling thread's
        // namespace; on failure _fd is closed here because no destructor runs after a throwing
        // constructor.
        const Entered inside(*this);
        bringUp("lo");
    } catch (...) {
        ::close(_fd);
        throw;
    }
}

NetworkNamespace::~NetworkNamespace()
{
    ::close(_fd);
}

std::string NetworkNamespace::path() const
{
    // The descriptor is reachable by other processes through this process's fd directory under
    // /proc.
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(_fd);
}

NetworkNamespace::Entered::Entered(const NetworkNamespace &space) : _previous(openOwnNamespace())
{
    enter(space._fd);
}

NetworkNamespace::Entered::~Entered()
{
    ::setns(_previous, CLONE_NEWNET);
    ::close(_previous);
}

} // namespace ksv::testing
