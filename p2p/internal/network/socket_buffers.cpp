#include "internal/network/socket_buffers.h"

#include <sys/socket.h>

namespace ksv {
namespace {

void widenBuffer(int fd, int option, int forcedOption, int bytes)
{
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes) == 0
        && ::getsockopt(fd, SOL_SOCKET, option, &granted, &length) == 0 && granted >= bytes)
        return; // the kernel reports twice the size it was asked for
    // Capped by the system: a privileged process may go past the cap.
    ::setsockopt(fd, SOL_SOCKET, forcedOption, &bytes, sizeof bytes);
}

} // namespace

void widenSocketBuffers(int fd, int bytes)
{
    widenBuffer(fd, SO_RCVBUF, SO_RCVBUFFORCE, bytes);
    widenBuffer(fd, SO_SNDBUF, SO_SNDBUFFORCE, bytes);
}

} // namespace ksv
