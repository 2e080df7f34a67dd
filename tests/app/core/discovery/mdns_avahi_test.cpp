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
using testing::AvahiService;
using testing::TestNetworkNamespace;

struct Announced {
    QString label;
    QString id;
    QString platform;
    QString status;
};

// One run of the scan program inside `network`: the devices found, by id.
QMap<QString, Json> scanInside(const TestNetworkNamespace &network)
{
    const QString scanProgram = QString::fromStdString(testing::besideTestProgram(KESTROVA_MDNS_SCAN_PATH));
    QMap<QString, Json> found;
    for (const QByteArray &line : network.run(scanProgram, {}, 60s).split('\n')) {
        if (line.isEmpty())
            continue;
        const Json device = Json::parse(line.toStdString());
        found.insert(json::text(device["id"].get<std::string>()), device);
    }
    return found;
}

// The scanner, run as its own program inside the namespace, against a real
// avahi-daemon in the same namespace, as on a NAS that runs the app itself.
TEST(MdnsScannerWithAvahi, FindsEveryInstanceThatOneResponderAnnounces)
{
    // Each with the TXT keys a NAS announces.
    const QList<Announced> announced{
        {"Office", "3f9c2b1e-8d4a-4e6f-9b21-7c5d0a1e2f30", "RaspberryPi4", "active"},
        {"Den", "a41d7e02-5c3b-4f8e-8a90-1b2c3d4e5f61", "desktop-linux", "unclaimed"},
        {"Studio", "c0ffee00-1234-4abc-9def-0123456789ab", "RaspberryPi5", "active"},
        {"Garage", "5e6f7a8b-9c0d-4e1f-a2b3-c4d5e6f7a8b9", "desktop-windows", "active"},
        {"Attic", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "RaspberryPi4", "unclaimed"},
        {"Kitchen", "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a", "desktop-linux", "active"},
        {"Basement", "1d2e3f4a-5b6c-4d7e-8f90-a1b2c3d4e5f6", "RaspberryPi4", "active"},
        {"Library", "7b8c9d0e-1f2a-4b3c-9d4e-5f6a7b8c9d0e", "desktop-macos", "unclaimed"},
    };
    QList<AvahiService> services;
    for (qsizetype i = 0; i < announced.size(); ++i) {
        const Announced &nas = announced[i];
        services.append({nas.label + " NAS", "_kestrova._tcp", quint16(7070 + i),
                         {"device_id=" + nas.id, "name=" + nas.label + " NAS", "status=" + nas.status,
                          "platform=" + nas.platform}});
    }

    TestNetworkNamespace network;
    AvahiDaemon avahi(network, QStringLiteral("kestrova-test-nas"), services);

    // A responder stays silent about records it multicast less than a moment
    // ago (RFC 6762 section 6), and avahi announces its services three times
    // in the seconds after start-up: a scan that falls just after one of
    // those announcements hears nothing. So scan until one is answered (a
    // bounded poll of the daemon's start-up); that scan must hold them all.
    QMap<QString, Json> found;
    for (int attempt = 0; attempt < 15 && found.isEmpty(); ++attempt)
        found = scanInside(network);

    const QStringList foundIds = found.keys();
    ASSERT_EQ(found.size(), announced.size()) << "found: " << foundIds.join(", ").toStdString() << "\navahi:\n"
                                              << avahi.log().toStdString();
    for (qsizetype i = 0; i < announced.size(); ++i) {
        const Announced &nas = announced[i];
        ASSERT_TRUE(found.contains(nas.id)) << nas.label.toStdString();
        const Json expected{{"id", json::utf8(nas.id)},
                            {"name", json::utf8(nas.label + " NAS")},
                            {"ip", json::utf8(network.address())},
                            {"port", 7070 + i},
                            {"platform", nas.platform.startsWith("Raspberry") ? "pi" : "desktop"},
                            {"claimed", nas.status == "active"}};
        EXPECT_EQ(found.value(nas.id), expected);
    }
}

} // namespace
} // namespace kestrova
