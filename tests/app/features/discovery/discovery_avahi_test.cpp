// The discovery scan against a real avahi-daemon: the daemon announces two
// NASes in one network namespace, and the scan runs, as its own program, in a
// second namespace on the same link, as on another computer of the network.
// Nothing is sent on this computer's own interfaces.

#include "mdns/avahi_daemon.h"
#include "mdns/test_network_namespace.h"
#include "platform/json/json.h"
#include "support/beside_test_program.h"

#include <gtest/gtest.h>

#include <QMap>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::AvahiDaemon;
using testing::TestNetworkError;
using testing::TestNetworkNamespace;

QMap<QString, Json> discoverInside(const TestNetworkNamespace &network)
{
    const QString program = QString::fromStdString(testing::besideTestProgram(KESTROVA_DISCOVERY_SCAN_PATH));
    QMap<QString, Json> listed;
    for (const QByteArray &line : network.run(program, {}, 60s).split('\n')) {
        if (!line.isEmpty()) {
            const Json device = Json::parse(line.toStdString());
            listed.insert(json::text(device["id"].get<std::string>()), device);
        }
    }
    return listed;
}

TEST(DiscoveryWithAvahi, ListsTheNasesAnnouncedOnTheLink)
{
    std::unique_ptr<TestNetworkNamespace> nasSide;
    std::unique_ptr<TestNetworkNamespace> appSide;
    try {
        nasSide = std::make_unique<TestNetworkNamespace>(QStringLiteral("198.18.0.1"));
        appSide = std::make_unique<TestNetworkNamespace>(QStringLiteral("198.18.0.2"),
                                                         TestNetworkNamespace::Link::withoutLink);
        nasSide->extendLinkInto(*appSide);
    } catch (const TestNetworkError &error) {
        GTEST_SKIP() << "network namespaces cannot be made here: " << error.what();
    }
    const QList<testing::AvahiService> services{
        {"Office NAS", "_kestrova._tcp", 7070,
         {"device_id=3f9c2b1e-8d4a-4e6f-9b21-7c5d0a1e2f30", "name=Office NAS", "status=active", "platform=RaspberryPi4"}},
        {"Den NAS", "_kestrova._tcp", 7071,
         {"device_id=a41d7e02-5c3b-4f8e-8a90-1b2c3d4e5f61", "name=Den NAS", "status=unclaimed",
          "platform=desktop-linux"}},
    };
    AvahiDaemon avahi(*nasSide, QStringLiteral("kestrova-test-nas"), services);

    // Avahi stays silent about records it multicast a moment ago and
    // announces three times after start-up: scan until one is answered.
    QMap<QString, Json> listed;
    for (int attempt = 0; attempt < 15 && listed.size() < 2; ++attempt)
        listed = discoverInside(*appSide);

    ASSERT_EQ(listed.size(), 2) << "avahi:\n" << avahi.log().toStdString();
    EXPECT_EQ(listed.value(QStringLiteral("3f9c2b1e-8d4a-4e6f-9b21-7c5d0a1e2f30")),
              (Json{{"id", "3f9c2b1e-8d4a-4e6f-9b21-7c5d0a1e2f30"},
                    {"name", "Office NAS"},
                    {"ip", "198.18.0.1"},
                    {"port", 7070},
                    {"platform", "pi"},
                    {"claimed", true},
                    {"online", true}}));
    EXPECT_EQ(listed.value(QStringLiteral("a41d7e02-5c3b-4f8e-8a90-1b2c3d4e5f61")),
              (Json{{"id", "a41d7e02-5c3b-4f8e-8a90-1b2c3d4e5f61"},
                    {"name", "Den NAS"},
                    {"ip", "198.18.0.1"},
                    {"port", 7071},
                    {"platform", "desktop"},
                    {"claimed", false},
                    {"online", true}}));
}

} // namespace
} // namespace kestrova
