#pragma once

#include <filesystem>

namespace kestrova::host {

// The listening hand-over socket of the instance that holds the lock: a
// socket left by a crashed instance is removed first, and only the user may
// connect. Answers the descriptor, or -1 when the socket cannot be made.
int listenForHandovers(const std::filesystem::path &socket);

} // namespace kestrova::host
