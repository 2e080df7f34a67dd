#pragma once

namespace kestrova::host {

// The process at the other end of a connected local socket runs as this
// process's user.
bool isSameUserPeer(int socket);

} // namespace kestrova::host
