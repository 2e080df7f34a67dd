/*
 * Checks that the peer of a connected local socket runs under this process's user id, using
 * SO_PEERCRED; any query failure counts as a different user.
 */
#include "peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace kestrova::host {

bool isSameUserPeer(int socket)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return false;
    return peer.uid == ::getuid();
}

} // namespace kestrova::host
