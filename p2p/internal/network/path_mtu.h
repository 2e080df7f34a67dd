#pragma once

namespace ksv {

// Sends every datagram of `fd` with the Don't Fragment bit and never splits
// one into IP fragments, as QUIC requires: a path MTU probe that is too big
// for the path must be lost, not fragmented, or the connection would go on
// with datagrams that every small link cuts in two. The kernel's own path MTU
// guess is not applied either; QUIC finds the size itself. Best effort: a
// system without these options sends as it always does.
void forbidFragmentation(int fd);

} // namespace ksv
