/*
 * Tests that DatagramSender splits a run of bytes into datagrams of a given segment size, and that
 * DatagramReceiver hands each one back with the sender's address. Every test binds real UDP
 * sockets on loopback, sends, then drains the receiver by polling until 200 ms pass with nothing
 * readable. In each run, every datagram is filled with its own index, so a wrong boundary shows up
 * as a byte mismatch rather than only a size change. Further tests queue many runs at once, send
 * from a dual-stack socket to an IPv4-mapped address, and read an empty socket.
 */
#include "internal/network/datagram_receiver.h"
#include "internal/network/datagram_sender.h"
#include "internal/network/socket_buffers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace ksv {
namespace {

// A UDP socket on 127.0.0.1 with a port the system picks, closed at the end.
struct LoopbackDatagramSocket {
    // If socket() fails, fd is -1, bind and getsockname then fail, and the constructor records a
    // test failure.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};

    LoopbackDatagramSocket()
    {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname rewrites address with the port the kernel chose for port 0. Tests use that
        // port as the destination and as the expected sender port.
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback UDP socket";
    }
    ~LoopbackDatagramSocket() { ::close(fd); }
    const sockaddr *name() const { return reinterpret_cast<const sockaddr *>(&address); }
};

struct ReceivedDatagram {
    std::vector<std::uint8_t> bytes;
    std::uint16_t fromPort = 0;
};

// Everything that arrives within a short while, datagram by datagram.
std::vector<ReceivedDatagram> drain(DatagramReceiver &receiver, int fd)
{
    std::vector<ReceivedDatagram> received;
    pollfd poller{fd, POLLIN, 0};
    // Each wake-up calls receive once, and it may hand over any number of datagrams through the
    // callback. The loop ends at the first 200 ms with no readable data.
    while (::poll(&poller, 1, 200) > 0) {
        receiver.receive([&](std::span<const std::uint8_t> datagram, const sockaddr *from, socklen_t) {
            // Assumes an IPv4 sender. The port is turned from network order so it compares with
            // the value taken from the sending socket.
            received.push_back({{datagram.begin(), datagram.end()},
                                ntohs(reinterpret_cast<const sockaddr_in *>(from)->sin_port)});
        });
    }
    return received;
}

// Datagram i is filled with byte i, so that a boundary off by one shows.
std::vector<std::uint8_t> runOf(std::size_t count, std::size_t segment, std::size_t last)
{
    std::vector<std::uint8_t> run;
    for (std::size_t i = 0; i < count; ++i)
        run.insert(run.end(), i + 1 == count ? last : segment, static_cast<std::uint8_t>(i));
    return run;
}

TEST(DatagramBatchTest, RunsArriveAsTheDatagramsTheyHold)
{
    struct Case {
        const char *name;
        std::size_t count;
        std::size_t segment;
        std::size_t last; // size of the last datagram
    };
    const Case cases[] = {
        {"one datagram", 1, 1200, 1200},
        {"equal datagrams", 10, 1200, 1200},
        {"shorter last datagram", 7, 1452, 93},
        {"a full run", 44, 1452, 1452 - 20},
        {"most datagrams a run holds", DatagramSender::maxRun, 1000, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackDatagramSocket from;
        LoopbackDatagramSocket to;
        DatagramSender sender(from.fd);
        DatagramReceiver receiver(to.fd);
        const auto run = runOf(c.count, c.segment, c.last);
        // Checks the case itself stays within what one send accepts. The full-run case is
        // 43×1452+1432 = 63868 bytes.
        ASSERT_LE(run.size(), DatagramSender::maxRunBytes);
        sender.send(run, c.segment, to.name(), sizeof to.address);

        const auto received = drain(receiver, to.fd);
        ASSERT_EQ(received.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            // Size and filler are both compared, so a lost, merged or shifted datagram fails here.
            EXPECT_EQ(received[i].bytes, std::vector<std::uint8_t>(i + 1 == c.count ? c.last : c.segment,
                                                                   static_cast<std::uint8_t>(i)))
                << "datagram " << i;
            EXPECT_EQ(received[i].fromPort, ntohs(from.address.sin_port));
        }
    }
}

TEST(DatagramBatchTest, ManyRunsQueuedAreAllReadInBatches)
{
    LoopbackDatagramSocket from;
    LoopbackDatagramSocket to;
    // The 50 runs of 20 make 1000 datagrams, all queued before draining starts. A wider receive
    // buffer lets them fit, because the kernel drops UDP datagrams once the buffer is full.
    widenSocketBuffers(to.fd);
    DatagramSender sender(from.fd);
    DatagramReceiver receiver(to.fd);
    constexpr std::size_t runs = 50;
    for (std::size_t i = 0; i < runs; ++i)
        sender.send(runOf(20, 1200, 1200), 1200, to.name(), sizeof to.address);
    EXPECT_EQ(drain(receiver, to.fd).size(), runs * 20);
}

TEST(DatagramBatchTest, RunFromADualStackSocketReachesAnIpv4Peer)
{
    // The library's socket is IPv6 with IPv4 mapping; its runs go to mapped addresses.
    const int dualStack = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Clearing IPV6_V6ONLY lets this IPv6 socket send to IPv4-mapped addresses.
    const int off = 0;
    ::setsockopt(dualStack, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    ASSERT_EQ(::bind(dualStack, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
    LoopbackDatagramSocket to;
    sockaddr_in6 mapped{};
    mapped.sin6_family = AF_INET6;
    mapped.sin6_port = to.address.sin_port;
    ASSERT_EQ(inet_pton(AF_INET6, "::ffff:127.0.0.1", &mapped.sin6_addr), 1);

    DatagramSender sender(dualStack);
    DatagramReceiver receiver(to.fd);
    sender.send(runOf(12, 1350, 700), 1350, reinterpret_cast<const sockaddr *>(&mapped), sizeof mapped);
    const auto received = drain(receiver, to.fd);
    ::close(dualStack);
    ASSERT_EQ(received.size(), 12u);
    // The last of the 12 datagrams must be the 700-byte remainder, which shows the run boundary
    // survived the mapped path.
    EXPECT_EQ(received.back().bytes.size(), 700u);
}

TEST(DatagramBatchTest, NothingQueuedReadsNothing)
{
    LoopbackDatagramSocket socket;
    DatagramReceiver receiver(socket.fd);
    bool called = false;
    // On an empty socket, receive reports zero and never invokes the callback.
    EXPECT_EQ(receiver.receive([&](std::span<const std::uint8_t>, const sockaddr *, socklen_t) { called = true; }), 0u);
    EXPECT_FALSE(called);
}

} // namespace
} // namespace ksv
