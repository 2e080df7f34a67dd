/*
 * Tests the WAN link emulation. PathSchedule takes each packet's arrival time and size and
 * decides, from a LinkShape of delay, rate, queue size, loss rate and seed, whether it passes, is
 * lost or overflows the queue, and when it leaves. WanLink joins an application namespace and a
 * NAS namespace, either through a forwarding program that applies a shape or through a veth pair.
 * The tests enter each namespace to bind sockets, exchange traffic, then compare finish()'s
 * per-direction counts. The link tests skip when the system cannot build a link.
 */
#include "p2p/link_shape.h"
#include "p2p/wan_link.h"
#include "support/beside_test_program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using testing::LinkShape;
using testing::NetworkNamespace;
using testing::PathSchedule;
using testing::WanLink;
using Fate = PathSchedule::Fate;

// A fixed time point; schedules are fed explicit times, so no real clock is involved.
const PathSchedule::Clock::time_point start{1h};

// 10 ms one-way delay at 1 Gbit/s, with the caller's queue size.
LinkShape gigabitWithQueue(std::uint64_t queueBytes)
{
    LinkShape shape;
    shape.oneWayDelay = 10ms;
    shape.bitsPerSecond = 1'000'000'000;
    shape.queueBytes = queueBytes;
    return shape;
}

TEST(PathScheduleTest, WithoutARateEveryPacketLeavesOneDelayAfterItArrives)
{
    // No rate is set, so packets are not spaced out: three arriving together all leave at arrival
    // plus 10 ms.
    LinkShape shape;
    shape.oneWayDelay = 10ms;
    PathSchedule schedule(shape);
    for (int i = 0; i < 3; ++i) {
        const auto admission = schedule.admit(start, 1500);
        EXPECT_EQ(admission.fate, Fate::passes);
        EXPECT_EQ(admission.leaves, start + 10ms);
    }
}

// 1000 bytes take 8 µs at 1 Gbit/s; a queue of 2500 bytes holds 20 µs.
TEST(PathScheduleTest, TheRateSpacesPacketsAndAFullQueueDropsTheTail)
{
    // Every packet is 1000 bytes; leavesAfterDelay is the departure time minus the 10 ms delay.
    PathSchedule schedule(gigabitWithQueue(2500));
    struct Case {
        std::chrono::microseconds arrives;
        Fate fate;
        std::chrono::microseconds leavesAfterDelay;
    };
    const Case cases[] = {
        {0us, Fate::passes, 8us},      // the rate is idle
        {0us, Fate::passes, 16us},     // waits behind the first
        {0us, Fate::overflows, 0us},   // 16 µs waiting + 8 µs of its own exceed the 20 µs queue
        {4us, Fate::passes, 24us},     // 12 µs waiting + 8 µs: fits exactly
        {100us, Fate::passes, 108us},  // the queue has drained
    };
    // Rows are admitted in table order, so each one sees the queue the earlier rows left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arrives.count());
        const auto admission = schedule.admit(start + c.arrives, 1000);
        EXPECT_EQ(admission.fate, c.fate);
        if (c.fate == Fate::passes) {
            EXPECT_EQ(admission.leaves, start + 10ms + c.leavesAfterDelay);
        }
    }
}

TEST(PathScheduleTest, LossFollowsItsRateAndTheSameSeedDrawsTheSamePackets)
{
    // Feeds a million 100-byte packets at one time point through a fresh schedule and returns the
    // indices of those lost.
    const auto lostOf = [](double lossRate, std::uint64_t seed) {
        LinkShape shape;
        shape.lossRate = lossRate;
        shape.seed = seed;
        PathSchedule schedule(shape);
        std::vector<int> lost;
        for (int i = 0; i < 1'000'000; ++i) {
            if (schedule.admit(start, 100).fate == Fate::lost)
                lost.push_back(i);
        }
        return lost;
    };
    EXPECT_TRUE(lostOf(0, 1).empty());
    // A loss rate of 1 loses every packet, and 0 loses none.
    EXPECT_EQ(lostOf(1, 1).size(), 1'000'000u);
    const auto tenth = lostOf(0.001, 7);
    // 0.1% of a million is 1000; 900 to 1100 leaves room for random spread.
    EXPECT_GT(tenth.size(), 900u);
    EXPECT_LT(tenth.size(), 1100u);
    // The same seed must reproduce exactly the same indices, and another seed must not.
    EXPECT_EQ(lostOf(0.001, 7), tenth);
    EXPECT_NE(lostOf(0.001, 8), tenth);
}

TEST(PathScheduleTest, TheWanShapeQueuesOneBandwidthDelayProduct)
{
    const LinkShape wan = LinkShape::wan();
    EXPECT_EQ(wan.oneWayDelay, 10ms);
    EXPECT_DOUBLE_EQ(wan.lossRate, 0.001);
    EXPECT_EQ(wan.bitsPerSecond, 1'000'000'000u);
    EXPECT_EQ(wan.queueBytes, 2'500'000u); // 1 Gbit/s for the 20 ms round trip
    LinkShape back;
    // toArguments then fromArguments must give back every field.
    ASSERT_TRUE(LinkShape::fromArguments(wan.toArguments(), &back));
    EXPECT_EQ(back.oneWayDelay, wan.oneWayDelay);
    EXPECT_DOUBLE_EQ(back.lossRate, wan.lossRate);
    EXPECT_EQ(back.bitsPerSecond, wan.bitsPerSecond);
    EXPECT_EQ(back.queueBytes, wan.queueBytes);
    EXPECT_EQ(back.seed, wan.seed);
    EXPECT_FALSE(LinkShape::fromArguments({"10", "1.5", "0", "0", "1"}, &back)); // a loss rate above 1
}

// A socket of `type` bound to `address` in the calling thread's namespace.
int boundSocket(int type, const char *address)
{
    // sin_port is left at 0, so the system picks the port; the socket belongs to whichever
    // namespace the calling thread is in.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &local.sin_addr);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0) << std::strerror(errno);
    return fd;
}

// Reads back the bound address together with the port the system chose.
sockaddr_in addressOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return address;
}

// True only when poll reports the one descriptor ready before the timeout.
bool readable(int fd, std::chrono::milliseconds within)
{
    pollfd poller{fd, POLLIN, 0};
    return ::poll(&poller, 1, static_cast<int>(within.count())) == 1;
}

// The link, or the reason the system cannot make one (no privilege, no TUN).
class WanLinkTest : public ::testing::Test {
protected:
    // When LinkUnavailable is thrown, returns null and keeps the reason so the test can skip with
    // it.
    std::unique_ptr<WanLink> emulated(const LinkShape &shape)
    {
        try {
            return WanLink::emulated(kestrova::testing::besideTestProgram(KSV_WAN_LINK_FORWARDER_PROGRAM), shape);
        } catch (const testing::LinkUnavailable &unavailable) {
            _unavailable = unavailable.what();
            return nullptr;
        }
    }
    std::string _unavailable;
};

// Sends one datagram from the application side to the NAS side and echoes it
// back; the round trip's time, or nullopt when a datagram did not arrive.
std::optional<std::chrono::steady_clock::duration> echoRoundTrip(const WanLink &link)
{
    int nas = -1;
    {
        // Each socket is made while its side's namespace is entered; the scope leaves it again
        // before the other side is entered.
        const NetworkNamespace::Entered inside(link.nasSide());
        nas = boundSocket(SOCK_DGRAM, WanLink::nasAddress);
    }
    int app = -1;
    {
        const NetworkNamespace::Entered inside(link.appSide());
        app = boundSocket(SOCK_DGRAM, WanLink::appAddress);
    }
    // The NAS socket's bound address is where the application side sends.
    const sockaddr_in nasAddress = addressOf(nas);
    const auto sent = std::chrono::steady_clock::now();
    ::sendto(app, "ping", 4, 0, reinterpret_cast<const sockaddr *>(&nasAddress), sizeof nasAddress);
    std::optional<std::chrono::steady_clock::duration> roundTrip;
    if (readable(nas, 2s)) {
        char buffer[16];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // The echo goes back to the address it came from, so it crosses the link the other way.
        const ssize_t got = ::recvfrom(nas, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        ::sendto(nas, buffer, static_cast<std::size_t>(got), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
        // A round trip is recorded only when both legs arrive, each within 2 s.
        if (readable(app, 2s))
            roundTrip = std::chrono::steady_clock::now() - sent;
    }
    ::close(app);
    ::close(nas);
    return roundTrip;
}

TEST_F(WanLinkTest, ADatagramCrossesBothWaysInOneRoundTripOfDelay)
{
    LinkShape shape = LinkShape::wan();
    // With loss off, the ping and its echo must both pass; 20 ms is two one-way delays of 10 ms.
    shape.lossRate = 0;
    const auto link = emulated(shape);
    if (!link)
        GTEST_SKIP() << _unavailable;
    const auto roundTrip = echoRoundTrip(*link);
    ASSERT_TRUE(roundTrip);
    EXPECT_GE(*roundTrip, 20ms);
    EXPECT_LT(*roundTrip, 200ms);
    EXPECT_EQ(link->finish(), "toward the NAS: 1 passed 0 lost 0 overflowed; "
                              "toward the application: 1 passed 0 lost 0 overflowed; "
                              "dropped by the TUN devices: application side 0, NAS side 0");
}

TEST_F(WanLinkTest, APathThatLosesEverythingDeliversNothingAndCountsIt)
{
    LinkShape shape = LinkShape::unshaped();
    // Every packet toward the NAS is lost, so no echo is sent and the application direction
    // carries nothing.
    shape.lossRate = 1;
    const auto link = emulated(shape);
    if (!link)
        GTEST_SKIP() << _unavailable;
    EXPECT_FALSE(echoRoundTrip(*link));
    EXPECT_EQ(link->finish(), "toward the NAS: 0 passed 1 lost 0 overflowed; "
                              "toward the application: 0 passed 0 lost 0 overflowed; "
                              "dropped by the TUN devices: application side 0, NAS side 0");
}

// 4 MiB over TCP through an 80 Mbit/s rate: intact, in order, and no sooner
// than the rate allows (0.42 s).
TEST_F(WanLinkTest, TcpCarriesABodyIntactAtTheShapedRate)
{
    // A rate and a 256 KiB queue, with no delay.
    LinkShape shape;
    shape.bitsPerSecond = 80'000'000;
    shape.queueBytes = 256 * 1024;
    const auto link = emulated(shape);
    if (!link)
        GTEST_SKIP() << _unavailable;
    int listener = -1;
    {
        const NetworkNamespace::Entered inside(link->nasSide());
        listener = boundSocket(SOCK_STREAM, WanLink::nasAddress);
    }
    ASSERT_EQ(::listen(listener, 1), 0);
    // 4 << 20 is 4,194,304 bytes; at 80 Mbit/s, which is 10 MB/s, that takes about 0.419 s, the
    // lower bound checked at the end.
    constexpr std::size_t bodyBytes = 4 << 20;
    std::vector<unsigned char> body(bodyBytes);
    // A repeating 0 to 255 pattern, so missing or misordered bytes change the comparison.
    std::iota(body.begin(), body.end(), static_cast<unsigned char>(0));
    std::vector<unsigned char> received;
    // The reader drains the connection until the sender's half-close gives end of file.
    std::thread reader([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        unsigned char buffer[65536];
        for (ssize_t got; (got = ::read(connection, buffer, sizeof buffer)) > 0;)
            received.insert(received.end(), buffer, buffer + got);
        ::close(connection);
    });

    int app = -1;
    {
        const NetworkNamespace::Entered inside(link->appSide());
        // The client socket is created in the application namespace and stays there when the scope
        // ends, so connect goes across the link.
        app = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    }
    const sockaddr_in nasAddress = addressOf(listener);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(::connect(app, reinterpret_cast<const sockaddr *>(&nasAddress), sizeof nasAddress), 0);
    for (std::size_t sent = 0; sent < bodyBytes;) {
        const ssize_t wrote = ::write(app, body.data() + sent, bodyBytes - sent);
        ASSERT_GT(wrote, 0);
        sent += static_cast<std::size_t>(wrote);
    }
    ::shutdown(app, SHUT_WR);
    reader.join();
    const auto took = std::chrono::steady_clock::now() - started;
    ::close(app);
    ::close(listener);
    EXPECT_EQ(received, body);
    // took runs from connect until the reader has every byte.
    EXPECT_GE(took, 419ms);
}

TEST(WanLinkVethTest, AVethPairJoinsTheTwoSidesWithoutDelay)
{
    std::unique_ptr<WanLink> link;
    try {
        link = WanLink::veth();
    } catch (const testing::LinkUnavailable &unavailable) {
        GTEST_SKIP() << unavailable.what();
    }
    // The first exchange also resolves the neighbour's address (ARP), which
    // waits a second when the kernel is still switching the pair on.
    ASSERT_TRUE(echoRoundTrip(*link));
    const auto roundTrip = echoRoundTrip(*link);
    ASSERT_TRUE(roundTrip);
    // A veth pair adds no shaping, so the second exchange comes in under the 20 ms that the shaped
    // link's round trip needs.
    EXPECT_LT(*roundTrip, 20ms);
    // A veth link reports no counts.
    EXPECT_EQ(link->finish(), "");
}

} // namespace
} // namespace ksv
