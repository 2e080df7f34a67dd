/*
 * Opens a loopback listener on a kernel-chosen port with a backlog of 0, then makes two
 * non-blocking connects to it that are never accepted, so they occupy its accept queue. The
 * destructor closes the fillers, then the listener.
 */
#include "support/unanswering_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrova::testing {

UnansweringListener::UnansweringListener()
{
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(_listener, 0);
    // bind was given port 0, so the kernel picked one; getsockname reads it back into the same
    // address.
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length);
    _port = ntohs(address.sin_port);
    // Never accepted: these fill the queue.
    for (int i = 0; i < 2; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address);
        _fillers.push_back(filler);
    }
}

UnansweringListener::~UnansweringListener()
{
    for (const int fd : _fillers)
        ::close(fd);
    ::close(_listener);
}

} // namespace kestrova::testing
