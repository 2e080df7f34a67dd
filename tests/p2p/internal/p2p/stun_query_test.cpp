#include "internal/p2p/candidate_gathering.h"
#include "internal/p2p/nat_probe.h"
#include "internal/p2p/stun_query.h"

#include "p2p/fake_stun_server.h"
#include "wildcard_socket.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::make_address;
using boost::asio::ip::udp;
using testing::FakeStunServer;

// The endpoint a loopback server sees for this socket, which an unaltered reply reports back.
std::string loopbackAddress(const UdpSocket &socket)
{
    return "127.0.0.1:" + std::to_string(socket.localPort());
}

// GatherOptions whose LAN lister returns a fixed list, so results do not depend on the host's
// interfaces; window is passed as the second option and defaults to 150 ms.
GatherOptions lanOnly(std::vector<std::string> lan, std::chrono::nanoseconds window = 150ms)
{
    return GatherOptions{[lan] { return lan; }, window};
}

TEST(StunQueryTest, ReportsTheMappedAddressTheServerSees)
{
    FakeStunServer server("127.0.0.2");
    auto socket = testing::openWildcardSocket();
    const auto answer = queryFirstSTUN(TimeLimit::after(5s), *socket, {server.address()});
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, loopbackAddress(*socket));

    // 0xA1B2 is 41394 in decimal, and the IPv6 host is put in brackets before the port.
    server.reportMapped(udp::endpoint(make_address("2001:db8::5"), 0xA1B2));
    EXPECT_EQ(queryFirstSTUN(TimeLimit::after(5s), *socket, {server.address()}), "[2001:db8::5]:41394");
}

TEST(StunQueryTest, FirstAnswerWinsOverASilentServer)
{
    FakeStunServer silent("127.0.0.2");
    silent.setSilent(true);
    FakeStunServer slow("127.0.0.3");
    slow.setDelay(300ms);
    auto socket = testing::openWildcardSocket();

    const auto started = std::chrono::steady_clock::now();
    // The silent server comes first in the list, yet the slow one's answer arrives after about 300
    // ms and is taken without waiting out the silent one.
    const auto answer = queryFirstSTUN(TimeLimit::after(10s), *socket, {silent.address(), slow.address()});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, loopbackAddress(*socket));
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1500ms); // well inside the 2 s window
    EXPECT_EQ(silent.requestCount(), 1); // one request, no retransmission
}

TEST(StunQueryTest, IgnoresMalformedAndForeignRepliesUntilTheWindowEnds)
{
    FakeStunServer server("127.0.0.2");
    // Every request gets four replies, each broken in one way; none may count, so the query must
    // run out its window and fail.
    server.setResponder([](const FakeStunServer::Request &request) {
        auto otherId = request.transactionId;
        otherId[0] ^= 0xFF;
        const auto mapped = FakeStunServer::xorMappedValue(request.from, request.transactionId);
        auto badLength = FakeStunServer::bindingSuccess(request.transactionId, {{0x0020, mapped}});
        // Lowering the low length byte by 4 leaves the datagram 4 bytes longer than its header
        // claims.
        badLength[3] -= 4;
        return std::vector<std::vector<std::uint8_t>>{
            {0x01, 0x01, 0x00},                                                     // truncated
            badLength,                                                              // length field 4 short
            FakeStunServer::bindingSuccess(otherId, {{0x0020, mapped}}),            // unknown transaction
            FakeStunServer::bindingSuccess(request.transactionId, {{0x8022, {1}}}), // no mapped address
        };
    });
    auto socket = testing::openWildcardSocket();
    const auto started = std::chrono::steady_clock::now();
    // The fourth argument sets a 300 ms answer window, well inside the 5 s limit, so the window
    // ends the wait.
    EXPECT_FALSE(queryFirstSTUN(TimeLimit::after(5s), *socket, {server.address()}, 300ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

TEST(StunQueryTest, EndsAtTheCallersLimitWhenItComesBeforeTheWindow)
{
    FakeStunServer silent("127.0.0.2");
    silent.setSilent(true);
    auto socket = testing::openWildcardSocket();
    const auto started = std::chrono::steady_clock::now();
    // A 100 ms limit ends the query before the default answer window would.
    EXPECT_FALSE(queryFirstSTUN(TimeLimit::after(100ms), *socket, {silent.address()}));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 100ms);
    EXPECT_LT(took, 1s);
}

TEST(StunQueryTest, UnresolvableServersAreSkippedWithoutWaiting)
{
    auto socket = testing::openWildcardSocket();
    const auto started = std::chrono::steady_clock::now();
    // None of these parses as host and port: no port, a non-numeric port, a port above 65535, and
    // an unbracketed IPv6 address with a port; returning in under 200 ms shows nothing is waited
    // on.
    EXPECT_FALSE(queryFirstSTUN(TimeLimit::after(5s), *socket, {"no-port", "[::1]:x", "127.0.0.2:70000", "::1:3478"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
}

TEST(StunQueryTest, SocketServesOtherTrafficAfterAQuery)
{
    FakeStunServer server("127.0.0.2");
    auto socket = testing::openWildcardSocket();
    // Two queries in a row on one socket both reach the server, so a finished query leaves the
    // socket usable.
    ASSERT_TRUE(queryFirstSTUN(TimeLimit::after(5s), *socket, {server.address()}));
    ASSERT_TRUE(queryFirstSTUN(TimeLimit::after(5s), *socket, {server.address()}));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST(CandidateGatheringTest, LanCandidatesThenTheReflexiveOne)
{
    FakeStunServer server("127.0.0.2");
    auto socket = testing::openWildcardSocket();
    const std::string port = std::to_string(socket->localPort());
    // Both LAN addresses carry the socket's port and keep the lister's order; the loopback
    // reflexive candidate comes last.
    const auto gathered = gatherCandidates(TimeLimit::after(5s), *socket, {server.address()},
                                           lanOnly({"192.168.1.20", "10.0.0.5"}));
    EXPECT_FALSE(gathered.error);
    EXPECT_EQ(gathered.candidates, (std::vector<Candidate>{{"192.168.1.20:" + port, "lan"},
                                                           {"10.0.0.5:" + port, "lan"},
                                                           {"127.0.0.1:" + port, "stun"}}));
}

TEST(CandidateGatheringTest, EmptyStunListAsksNoOneAndIsNoFailure)
{
    auto socket = testing::openWildcardSocket();
    // An empty server list yields no error, unlike a list of silent servers.
    const auto gathered = gatherCandidates(TimeLimit::after(5s), *socket, {}, lanOnly({"10.1.2.3"}));
    EXPECT_FALSE(gathered.error);
    ASSERT_EQ(gathered.candidates.size(), 1u);
    EXPECT_EQ(gathered.candidates[0].kind, "lan");
}

TEST(CandidateGatheringTest, SilentServersGiveNoReflexiveWithTheServerCount)
{
    FakeStunServer first("127.0.0.2");
    FakeStunServer second("127.0.0.3");
    first.setSilent(true);
    second.setSilent(true);
    auto socket = testing::openWildcardSocket();
    const auto gathered =
        gatherCandidates(TimeLimit::after(5s), *socket, {first.address(), second.address()}, lanOnly({"10.1.2.3"}));
    ASSERT_TRUE(gathered.error);
    EXPECT_TRUE(gathered.error->is(ErrorKind::noReflexive));
    // The count in the text is the number of servers in the list.
    EXPECT_EQ(gathered.error->text(), "p2p: no reflexive candidate from stun: 2 server(s) queried");
    EXPECT_EQ(gathered.candidates.size(), 1u); // the LAN candidates come back with the error

    // An expired limit asks no one.
    const auto late = gatherCandidates(TimeLimit::after(-1s), *socket, {first.address()}, lanOnly({}));
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->text(), "p2p: no reflexive candidate from stun: 1 server(s) queried");
    EXPECT_EQ(first.requestCount(), 1);
}

TEST(DistinctStunHostsTest, KeepsTheFirstServerOfEachAddress)
{
    // A later entry with the same IP but another port is dropped, an unparsable entry is skipped,
    // and first-seen order is kept.
    EXPECT_EQ(distinctSTUNHosts({"127.0.0.2:3478", "127.0.0.2:19302", "bad", "127.0.0.3:3478", "127.0.0.2:1"}),
              (std::vector<std::string>{"127.0.0.2:3478", "127.0.0.3:3478"}));
}

TEST(NatProbeTest, ComparesTheAddressesOfTwoDistinctServers)
{
    FakeStunServer first("127.0.0.2");
    FakeStunServer second("127.0.0.3");
    // Identical replies from two addresses mean the socket is mapped the same way for both
    // destinations.
    EXPECT_EQ(probeNAT(TimeLimit::after(5s), {first.address(), second.address()}, 300ms),
              NATBehavior::endpointIndependent);

    // A different mapped endpoint from the second server makes the result symmetric.
    second.reportMapped(udp::endpoint(make_address("203.0.113.1"), 5000));
    EXPECT_EQ(probeNAT(TimeLimit::after(5s), {first.address(), second.address()}, 300ms), NATBehavior::symmetric);

    second.setSilent(true);
    // With the second server silent there is only one answer, which cannot decide the behaviour.
    EXPECT_EQ(probeNAT(TimeLimit::after(5s), {first.address(), second.address()}, 100ms), NATBehavior::unknown);
    EXPECT_EQ(natBehaviorText(NATBehavior::endpointIndependent), "endpoint_independent");
}

TEST(NatProbeTest, TwoEntriesOfOneAddressAreOneServerAndNothingIsSent)
{
    FakeStunServer server("127.0.0.2");
    EXPECT_EQ(probeNAT(TimeLimit::after(5s), {server.address(), "127.0.0.2:9"}, 300ms), NATBehavior::unknown);
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace ksv
