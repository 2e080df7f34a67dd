/*
 * Drives punch() against loopback UDP sockets standing in for the NAS. The device sends
 * "KSV1|<sid>|SYN" to each numeric candidate; a SYN or ACK from the peer completes the punch, the
 * device answers with ACKs, and the result is the address that answered. Unparsable candidates are
 * skipped and names are never resolved. Unrelated datagrams are counted into the timeout error's
 * detail. FakeNasPeer plays the NAS on its own thread, while NasSocket sends and collects raw
 * datagrams.
 */
#include "internal/p2p/hole_punch.h"

#include "p2p/fake_nas_peer.h"
#include "p2p/recording_logger.h"
#include "wildcard_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::FakeNasPeer;

// The session id shared by both sides; the foreign datagrams below differ from it in session, verb
// or length.
const std::string punchSid = "AbCdEfGhIjKlMnOpQrStUv";

// A plain loopback UDP socket standing in for the NAS.
class NasSocket {
public:
    // bindLoopbackUdp stores the bound port through the pointer; address() turns it into the NAS
    // candidate.
    NasSocket() { _fd = testing::bindLoopbackUdp(&_port); }
    ~NasSocket() { ::close(_fd); }
    int fd() const { return _fd; }
    std::string address() const { return "127.0.0.1:" + std::to_string(_port); }

    void sendTo(const std::string &datagram, std::uint16_t port) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }

    // Every datagram that arrives within `window`.
    std::vector<std::string> drain(std::chrono::milliseconds window) const
    {
        std::vector<std::string> got;
        const auto until = std::chrono::steady_clock::now() + window;
        for (;;) {
            // The remaining time is recomputed on each pass so the poll never outlasts the window.
            // The loop ends on a poll timeout, a poll error or a spent window.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd poller{_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0)
                return got;
            // recv truncates datagrams longer than 512 bytes; a failed recv is skipped and polling
            // goes on.
            char buffer[512];
            const ssize_t size = ::recv(_fd, buffer, sizeof buffer, 0);
            if (size >= 0)
                got.emplace_back(buffer, static_cast<std::size_t>(size));
        }
    }

private:
    int _fd = -1;
    std::uint16_t _port = 0;
};

TEST(HolePunchTest, PunchesThroughWithTheNasAndAnswersWithThreeAcks)
{
    auto device = testing::openWildcardSocket();
    NasSocket nas;
    auto nasSide = std::async(std::launch::async, [&] {
        return FakeNasPeer::punchFrom(nas.fd(), punchSid, {{"127.0.0.1:" + std::to_string(device->localPort()), "lan"}},
                                      200ms, 5s);
    });
    testing::RecordingLogger log;
    // The first two candidates do not parse as addresses and must be skipped without ending the
    // punch.
    const auto found = punch(TimeLimit::after(5s), *device, punchSid,
                             {{"not-an-address", "lan"}, {"[::1", "lan"}, {nas.address(), "lan"}}, log);
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->address().to_string(), "127.0.0.1");
    EXPECT_EQ("127.0.0.1:" + std::to_string(found->port()), nas.address());

    const auto report = nasSide.get();
    EXPECT_TRUE(report.punched);
    EXPECT_EQ(report.acksReceived, 3);
    EXPECT_EQ(report.deviceAddress, "127.0.0.1:" + std::to_string(device->localPort()));
}

TEST(HolePunchTest, AnAckBeforeAnySynCompletesThePunch)
{
    auto device = testing::openWildcardSocket();
    NasSocket nas;
    testing::RecordingLogger log;
    auto result = std::async(std::launch::async, [&] {
        return punch(TimeLimit::after(5s), *device, punchSid, {{nas.address(), "lan"}}, log);
    });
    // The first SYN must be out within 100 ms. The NAS then answers with an ACK only, never a SYN
    // of its own.
    const auto first = nas.drain(100ms);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "KSV1|" + punchSid + "|SYN");
    nas.sendTo("KSV1|" + punchSid + "|ACK", device->localPort());
    ASSERT_TRUE(result.get());
    const auto acks = nas.drain(100ms);
    EXPECT_EQ(std::count(acks.begin(), acks.end(), "KSV1|" + punchSid + "|ACK"), 3);
}

TEST(HolePunchTest, ResendsTheSynEveryIntervalAndCountsForeignDatagrams)
{
    auto device = testing::openWildcardSocket();
    NasSocket nas;
    testing::RecordingLogger log;
    auto result = std::async(std::launch::async, [&] {
        // PunchOptions{100ms} sets the resend interval inside the 600 ms limit.
        return punch(TimeLimit::after(600ms), *device, punchSid, {{nas.address(), "lan"}}, log, PunchOptions{100ms});
    });
    std::this_thread::sleep_for(50ms); // the first SYN is out
    // It starts like a valid SYN for this session, so only its extra 128 bytes can make the device
    // reject it.
    const std::string tooLong = "KSV1|" + punchSid + "|SYN" + std::string(128, 'x');
    for (const std::string &foreign : {"KSV1|another-session-id-xx|SYN"s, "KSV1|" + punchSid + "|FIN", tooLong,
                                       std::string("\x01\x01\x00\x00\x21\x12\xA4\x42", 8)}) // a late STUN reply
        nas.sendTo(foreign, device->localPort());
    const auto outcome = result.get();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is(ErrorKind::punchTimeout));
    EXPECT_EQ(outcome.error().text(), "p2p: hole punch timed out");
    // Each of the four foreign datagrams is counted once, and none of them completed the punch.
    EXPECT_EQ(outcome.error().detail(), 4);

    // The SYNs have queued in the NAS socket since the start, so one short drain afterwards
    // collects all of them.
    const auto syns = nas.drain(50ms);
    // One at once, then one per 100 ms until the 600 ms limit.
    EXPECT_GE(syns.size(), 4u);
    // Seven is one SYN at once plus one at each 100 ms step up to 600 ms; the lower bound allows
    // for late wake-ups.
    EXPECT_LE(syns.size(), 7u);
    for (const std::string &syn : syns)
        EXPECT_EQ(syn, "KSV1|" + punchSid + "|SYN");
}

TEST(HolePunchTest, NoResolvableCandidateSendsNothingAndWaitsOutTheLimit)
{
    auto device = testing::openWildcardSocket();
    NasSocket stranger;
    const auto started = std::chrono::steady_clock::now();
    testing::RecordingLogger log;
    auto result = std::async(std::launch::async, [&] {
        // "nowhere" has no port, and 99999 exceeds the 65535 maximum of a UDP port, so no SYN goes
        // out.
        return punch(TimeLimit::after(300ms), *device, punchSid, {{"nowhere", "lan"}, {"1.2.3.4:99999", "stun"}}, log);
    });
    stranger.sendTo("hello", device->localPort());
    const auto outcome = result.get();
    ASSERT_FALSE(outcome);
    // The stranger's "hello" is the one foreign datagram counted, and it does not end the wait
    // early.
    EXPECT_EQ(outcome.error().detail(), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST(HolePunchTest, CandidateNamesAreNeverLookedUp)
{
    auto device = testing::openWildcardSocket();
    NasSocket named;   // what "localhost" would resolve to
    NasSocket numeric;
    // The named candidates aim at a real socket's port, so a name lookup would show up as a SYN
    // arriving there.
    const std::string namedPort = named.address().substr(named.address().rfind(':') + 1);
    testing::RecordingLogger log;
    auto result = std::async(std::launch::async, [&] {
        const std::vector<Candidate> candidates{
            {"localhost:" + namedPort, "lan"}, {numeric.address(), "lan"}, {"LOCALHOST:" + namedPort, "stun"}};
        return punch(TimeLimit::after(300ms), *device, punchSid, candidates, log, PunchOptions{100ms});
    });
    EXPECT_FALSE(numeric.drain(100ms).empty()) << "the numeric candidate is punched";
    EXPECT_TRUE(named.drain(100ms).empty()) << "no SYN went to a looked-up name";
    EXPECT_FALSE(result.get());

    const auto skipped = log.entriesWithMessage("p2p punch: candidate skipped, not a numeric address");
    ASSERT_EQ(skipped.size(), 2u);
    for (const auto &entry : skipped) {
        EXPECT_EQ(entry.level, LogLevel::debug);
        // The skip is logged at debug level without the candidate text. Only its index, 0 and 2
        // here, goes into the first attribute.
        EXPECT_EQ(entry.line.find("localhost"), std::string::npos) << entry.line;
    }
    EXPECT_EQ(skipped[0].attrs.at(0).value, "0");
    EXPECT_EQ(skipped[1].attrs.at(0).value, "2");
}

} // namespace
} // namespace ksv
