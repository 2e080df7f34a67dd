#pragma once

namespace ksv {

// The kernel's default UDP receive buffer (about 208 KiB) overflows within a
// millisecond at line rate; one early drop then halves the sender's window.
inline constexpr int udpSocketBufferBytes = 4 << 20;

// Asks for `bytes` of receive and send buffer on `fd`, beyond the system's
// cap where the process may; the system may grant less, which is no error.
void widenSocketBuffers(int fd, int bytes = udpSocketBufferBytes);

} // namespace ksv
