#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace ksv {

// Sends runs of equal-sized datagrams to one peer with one system call: as
// one buffer the kernel cuts up (UDP GSO), or, where it cannot, as one
// sendmmsg. A datagram the socket cannot take is dropped, as UDP may.
class DatagramSender {
public:
    // At most this many datagrams in one run.
    static constexpr std::size_t maxRun = 64;
    // The kernel's limit on the bytes of one run.
    static constexpr std::size_t maxRunBytes = 65000;

    // Does not own `fd`.
    explicit DatagramSender(int fd) : _fd(fd) {}

    // `datagrams` holds datagrams of `segmentSize` bytes back to back, the
    // last possibly shorter; at most `maxRun` of them and `maxRunBytes` in all.
    void send(std::span<const std::uint8_t> datagrams, std::size_t segmentSize, const sockaddr *to,
              socklen_t toLength);

    // False once the kernel refused a coalesced send (sendmmsg from then on).
    bool offloads() const { return _offload; }

private:
    bool sendCoalesced(std::span<const std::uint8_t> datagrams, std::size_t segmentSize, const sockaddr *to,
                       socklen_t toLength);
    void sendEach(std::span<const std::uint8_t> datagrams, std::size_t segmentSize, const sockaddr *to,
                  socklen_t toLength);
    // Waits a moment for room in the socket's send buffer; false when none came.
    bool awaitRoom() const;

    int _fd;
    bool _offload = true;
};

} // namespace ksv
