/*
 * Checks the static mapping from Qt's reachability and transport medium to connectivity kinds. A
 * disconnected network gives none whatever the medium. In every other case here the medium
 * decides, including unknown reachability, and an unknown medium gives other.
 */
#include "platform/network/network_information_reporter.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using Reach = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;
using Kind = ConnectivityKind;

TEST(NetworkInformationReporterTest, MapsReachabilityAndMediumToKinds)
{
    struct Case {
        Reach reachability;
        Medium medium;
        Kind kind;
    };
    const Case cases[] = {
        {Reach::Disconnected, Medium::WiFi, Kind::none},
        {Reach::Online, Medium::WiFi, Kind::wifi},
        {Reach::Local, Medium::Ethernet, Kind::ethernet},
        {Reach::Site, Medium::Cellular, Kind::mobile},
        {Reach::Online, Medium::Bluetooth, Kind::bluetooth},
        {Reach::Online, Medium::Unknown, Kind::other},
        {Reach::Unknown, Medium::Unknown, Kind::other},
        {Reach::Unknown, Medium::Ethernet, Kind::ethernet},
    };
    // Each case expects a set holding exactly one kind. The trace index names the failing case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NetworkInformationReporter::kindsFor(cases[i].reachability, cases[i].medium),
                  ConnectivityKinds{cases[i].kind});
    }
}

} // namespace
} // namespace kestrova
