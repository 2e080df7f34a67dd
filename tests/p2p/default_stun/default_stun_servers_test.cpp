#include "internal/p2p/candidate_gathering.h"
#include "internal/p2p/nat_probe.h"

#include "p2p/fake_stun_server.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

using namespace std::chrono_literals;

// Builds with tests point the built-in list at two loopback STUN servers, so
// a probe over it never leaves the machine.
TEST(DefaultStunServersTest, BuiltInListIsTheLoopbackPairAndProbesThem)
{
    ASSERT_EQ(defaultSTUNServers(), (std::vector<std::string>{"127.0.0.2:3478", "127.0.0.3:3478"}));
    testing::FakeStunServer first("127.0.0.2", 3478);
    testing::FakeStunServer second("127.0.0.3", 3478);
    EXPECT_EQ(probeNAT(TimeLimit::after(5s), defaultSTUNServers()), NATBehavior::endpointIndependent);
    EXPECT_EQ(first.requestCount(), 1);
    EXPECT_EQ(second.requestCount(), 1);

    second.reportMapped(boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("198.51.100.4"), 4000));
    EXPECT_EQ(probeNAT(TimeLimit::after(5s), defaultSTUNServers()), NATBehavior::symmetric);
}

} // namespace
} // namespace ksv
