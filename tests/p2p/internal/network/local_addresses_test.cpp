/*
 * Checks the LAN filter by feeding enumerateLANWithFn a fixed address list, checks that a failing
 * source gives an empty list, and checks that the machine's own list holds no loopback address.
 */
#include "internal/network/local_addresses.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

using boost::asio::ip::make_address;

TEST(LocalAddressesTest, KeepsPrivateIpv4InSourceOrder)
{
    const auto lan = enumerateLANWithFn([] {
        return std::vector<boost::asio::ip::address>{
            make_address("192.168.1.20"), make_address("10.0.0.5"),      make_address("172.15.0.1"),
            make_address("172.31.255.1"), make_address("100.64.0.1"),    make_address("127.0.0.1"),
            make_address("2001:db8::1"),  make_address("::ffff:10.9.8.7"), make_address("172.16.0.1"),
            make_address("192.169.0.1"),  make_address("10.0.0.5"),      make_address("::1")};
    });
    EXPECT_EQ(lan, (std::vector<std::string>{"192.168.1.20", "10.0.0.5", "172.31.255.1", "10.9.8.7", "172.16.0.1",
                                             "10.0.0.5"}));
}

TEST(LocalAddressesTest, AFailingSourceGivesNoAddresses)
{
    EXPECT_TRUE(enumerateLANWithFn([] { return std::optional<std::vector<boost::asio::ip::address>>(); }).empty());
    // The machine's own list never holds loopback.
    for (const std::string &address : enumerateLAN())
        EXPECT_NE(address.rfind("127.", 0), 0u);
}

} // namespace
} // namespace ksv
