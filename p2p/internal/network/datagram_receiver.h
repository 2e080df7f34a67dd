#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ksv {

// Drains a non-blocking UDP socket in batches (recvmmsg), and takes the
// kernel's coalesced datagrams (UDP GRO) where it offers them, so that a
// fast sender costs a few system calls per batch instead of one per packet.
class DatagramReceiver {
public:
    using OnDatagram = std::function<void(std::span<const std::uint8_t> datagram, const sockaddr *from,
                                          socklen_t fromLength)>;

    // Does not own `fd`; asks the kernel for GRO on it.
    explicit DatagramReceiver(int fd);

    // Hands every datagram queued now (up to one batch) to `onDatagram`, a
    // coalesced one split back into its datagrams. The number of system
    // datagrams read: 0 when nothing was queued. A pending socket error (an
    // ICMP answer to an earlier send) is consumed and counts as one.
    std::size_t receive(const OnDatagram &onDatagram);

    // System datagrams one call reads at most; fewer means the socket was emptied.
    static constexpr std::size_t batch = 32;

private:
    static constexpr std::size_t slotSize = 65536; // a coalesced datagram fits

    int _fd;
    std::vector<std::uint8_t> _buffers;
    std::vector<sockaddr_storage> _senders;
    std::vector<std::uint8_t> _controls;
};

} // namespace ksv
