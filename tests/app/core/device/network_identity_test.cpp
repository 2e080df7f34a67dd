/*
 * Tests how the device's online state and a network generation counter react to link reports and
 * local addresses, driven by a virtual clock and a fake reporter. SlowCheck wraps the fake's
 * one-shot check in a coroutine that waits one virtual second, so each test first sees the state
 * before any answer and then advances the clock to get it. The fixture shares one clock, reporter,
 * change stream and a mutable address list. Tests change that list and push reports between clock
 * advances. Later tests cover private-address filtering, providers under the test environment, and
 * a reporter that reads a fake sysfs tree in a temporary directory.
 */
#include "core/device/device_connectivity.h"
#include "core/device/network_identity.h"
#include "core/device/sysfs_connectivity_reporter.h"

#include "platform/state/container.h"
#include "support/fake_connectivity_reporter.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using Kind = ConnectivityKind;

// The platform's one-shot answer, a second after it is asked (so that tests
// see the state before the first report), or a failure.
struct SlowCheck {
    testing::VirtualClock &clock;
    testing::FakeConnectivityReporter &reporter;

    // Static and given pointers, so the coroutine frame holds only the two fixture objects and
    // nothing of the SlowCheck value that built the check.
    static QCoro::Task<ConnectivityKinds> answer(testing::VirtualClock *clock, testing::FakeConnectivityReporter *reporter)
    {
        // This one-second wait is why every test advances the clock by 1s before it expects the
        // first answer.
        co_await clock->sleep(1s);
        // When the fake is set to fail its checks, that failure comes out of this task instead of
        // a value.
        co_return reporter->check();
    }
    ConnectivityCheck operator()() const
    {
        // Captures the addresses of the referenced clock and reporter, not of this struct, so the
        // check still works after the temporary SlowCheck in the fixture is gone.
        return [clock = &clock, reporter = &reporter] { return answer(clock, reporter); };
    }
};

class ConnectivityTest : public ::testing::Test {
protected:
    testing::VirtualClock clock;
    testing::FakeConnectivityReporter reporter;
    // Members are initialised in declaration order, so the clock and reporter exist before this
    // stream and the check below take their addresses.
    ConnectivityChanges changes{&reporter};
    ConnectivityCheck check = SlowCheck{clock, reporter}();
    QStringList addresses;
    // Reads the member on every call, so an assignment to addresses in a test body is seen by the
    // next poll.
    LocalAddressList addressList = [this] { return addresses; };
};

TEST_F(ConnectivityTest, OnlineUntilTheFirstReportThenFollowingReports)
{
    // Only a report with no real link (none alone, or an empty set) means offline; any real kind
    // beside none, as in the third case, counts as online.
    const QList<std::pair<ConnectivityKinds, bool>> cases = {
        {{Kind::none}, false}, {{}, false}, {{Kind::none, Kind::wifi}, true}, {{Kind::mobile}, true}};
    for (const auto &[kinds, online] : cases) {
        reporter.setAnswer(kinds);
        // A fresh device per case, so each one starts before its first answer.
        DeviceConnectivity device(check, changes);
        // Before the delayed first check answers, the device counts as online.
        EXPECT_TRUE(device.value());
        clock.advance(1s);
        EXPECT_EQ(device.value(), online);
    }

    reporter.setAnswer({Kind::wifi});
    DeviceConnectivity device(check, changes);
    clock.advance(1s);
    // Later changes arrive through the change stream, not through the one-shot check.
    reporter.push({Kind::none});
    EXPECT_FALSE(device.value());
    reporter.push({Kind::ethernet});
    EXPECT_TRUE(device.value());
    reporter.breakStream(); // errors on the stream change nothing
    EXPECT_TRUE(device.value());
}

TEST_F(ConnectivityTest, AFailedFirstCheckKeepsTheDeviceOnline)
{
    // A failing first check leaves the initial online value in place instead of turning it off.
    reporter.failChecks();
    DeviceConnectivity device(check, changes);
    clock.advance(1s);
    EXPECT_TRUE(device.value());
}

TEST_F(ConnectivityTest, NewLinkKindsRaiseTheNetworkGeneration)
{
    reporter.setAnswer({Kind::wifi});
    // The generation starts at 0 once the first answer is in.
    NetworkIdentity identity(clock, check, changes, addressList);
    clock.advance(1s);
    EXPECT_EQ(identity.value(), 0);

    int changesSeen = 0;
    // Counting signals shows that each raise emits once and that repeats or reorderings emit
    // nothing.
    QObject::connect(&identity, &NetworkIdentity::changed, [&] { ++changesSeen; });
    reporter.push({Kind::wifi}); // the same again is left out of the stream
    reporter.push({Kind::ethernet, Kind::wifi});
    EXPECT_EQ(identity.value(), 1);
    reporter.push({Kind::wifi, Kind::ethernet}); // another order only
    EXPECT_EQ(identity.value(), 1);
    // A repeated kind counts as a change even though the set of distinct kinds is the same, so
    // {wifi, ethernet} followed by {wifi, ethernet, ethernet} goes from 1 to 2.
    reporter.push({Kind::wifi, Kind::ethernet, Kind::ethernet});
    EXPECT_EQ(identity.value(), 2);
    // Two signals for the two raises; the repeated wifi and the reordering emitted none.
    EXPECT_EQ(changesSeen, 2);
}

TEST_F(ConnectivityTest, ANewPrivateAddressRaisesItWithinFiveSeconds)
{
    reporter.setAnswer({Kind::ethernet});
    addresses = {"192.168.1.20"};
    NetworkIdentity identity(clock, check, changes, addressList);
    clock.advance(1s);

    addresses = {"10.8.0.2", "192.168.1.20"}; // a VPN comes up
    // Four more virtual seconds, five since construction, are enough for the poll to pick up the
    // added address and raise the generation to 1.
    clock.advance(4s);
    EXPECT_EQ(identity.value(), 1);

    addresses = {"192.168.1.20"}; // and goes: no move to another network
    clock.advance(5s);
    EXPECT_EQ(identity.value(), 1);
    // Getting back an address set that has already been seen leaves the generation unchanged.
    addresses = {"10.8.0.2", "192.168.1.20"};
    clock.advance(5s);
    EXPECT_EQ(identity.value(), 1);
    // Only when the LAN address itself is replaced does the generation rise again, to 2.
    addresses = {"10.8.0.2", "192.168.7.3"};
    clock.advance(5s);
    EXPECT_EQ(identity.value(), 2);
}

TEST_F(ConnectivityTest, TheAddressPollPausesOnMobileLinksOnly)
{
    // Any mobile link pauses the address poll, even with none reported beside it.
    reporter.setAnswer({Kind::mobile, Kind::none});
    NetworkIdentity identity(clock, check, changes, addressList);
    clock.advance(1s);
    addresses = {"10.0.0.9"};
    // Ten seconds of polling time pass while mobile, but the changed address raises nothing.
    clock.advance(10s);
    EXPECT_EQ(identity.value(), 0);

    reporter.push({Kind::wifi}); // raises once and takes the addresses as they are now
    EXPECT_EQ(identity.value(), 1);
    // The poll runs again on wifi, but the addresses have not changed since the raise, so the
    // generation stays at 1.
    clock.advance(10s);
    EXPECT_EQ(identity.value(), 1);
}

TEST_F(ConnectivityTest, NothingRaisesItAfterDisposal)
{
    reporter.setAnswer({Kind::wifi});
    auto identity = std::make_unique<NetworkIdentity>(clock, check, changes, addressList);
    identity.reset(); // before its first check answered
    clock.advance(1s);

    identity = std::make_unique<NetworkIdentity>(clock, check, changes, addressList);
    clock.advance(1s);
    identity.reset();
    addresses = {"10.0.0.9"};
    reporter.push({Kind::ethernet});
    clock.advance(10s);
    // No timers are left, so neither the pending check, the poll nor the pushed report scheduled
    // work after the identity was destroyed.
    EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST(LocalAddresses, OnlyPrivateAddressesSorted)
{
    // Mixes private addresses with a public one and a shared-range one; the result keeps only the
    // private ones, in sorted order.
    const QStringList listed{"192.168.1.20", "8.8.8.8", "10.0.0.5", "100.64.0.1", "172.20.1.1"};
    EXPECT_EQ(localPrivateIPv4Addresses([&] { return listed; }),
              (QStringList{"10.0.0.5", "172.20.1.1", "192.168.1.20"}));
    // A lister that throws gives an empty list instead of letting the exception out.
    EXPECT_TRUE(localPrivateIPv4Addresses([]() -> QStringList { throw std::runtime_error("no list"); }).isEmpty());
}

TEST(ConnectivityProviders, GiveNothingUnderTheTestEnvironment)
{
    Container container;
    // A virtual clock keeps providers that wait on the clock from using real time.
    container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
    EXPECT_TRUE(container.read(localIPv4AddressesProvider)().isEmpty());
    EXPECT_TRUE(testing::runTask(container.read(connectivityCheckProvider)()).isEmpty());
    // An empty report means no network.
    EXPECT_FALSE(container.read(deviceOnlineProvider).value());
    // The generation starts at 0 in the test environment.
    EXPECT_EQ(container.read(networkIdentityProvider).value(), 0);
}

// A fake /sys/class/net.
class SysfsTree {
public:
    // Builds one interface directory with operstate and type files, a carrier file only when one
    // is given, and empty device and wireless directories as markers.
    void add(const QString &name, const QString &state, int type, bool hardware = false, bool wireless = false,
             const QString &carrier = QString())
    {
        QDir root(_dir.path());
        root.mkpath(name);
        const QDir iface(root.filePath(name));
        write(iface.filePath("operstate"), state);
        write(iface.filePath("type"), QString::number(type));
        if (!carrier.isEmpty())
            write(iface.filePath("carrier"), carrier);
        if (hardware)
            iface.mkpath("device");
        if (wireless)
            iface.mkpath("wireless");
    }
    void setState(const QString &name, const QString &state)
    {
        write(QDir(_dir.path()).filePath(name + "/operstate"), state);
    }
    QString path() const { return _dir.path(); }

private:
    // Truncates any earlier content and ends the text with a newline; a failed open ends only this
    // helper, through ASSERT_TRUE in a void function.
    static void write(const QString &path, const QString &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8() + '\n');
    }
    // The temporary directory, and so the whole fake tree, is removed when this object goes.
    QTemporaryDir _dir;
};

TEST(SysfsConnectivity, ReadsLinkKindsFromTheInterfaceTree)
{
    SysfsTree tree;
    // Interfaces differ in state, type, carrier and the device and wireless markers; the expected
    // result lists ethernet, vpn, other, wifi in that order.
    tree.add("lo", "unknown", 772, false, false, "1");
    tree.add("eth0", "up", 1, true);
    tree.add("wlan0", "up", 1, true, true);
    tree.add("tun0", "unknown", 65534, false, false, "1");
    tree.add("veth1", "up", 1);
    tree.add("docker0", "down", 1);
    tree.add("usb0", "unknown", 1, true, false, "0");

    testing::VirtualClock clock;
    SysfsConnectivityReporter reporter(clock, tree.path());
    EXPECT_EQ(reporter.check(), (ConnectivityKinds{Kind::ethernet, Kind::vpn, Kind::other, Kind::wifi}));
    ASSERT_TRUE(reporter.latest());
    // latest() already holds the first check's result right after construction.
    EXPECT_EQ(*reporter.latest(), reporter.check());

    int reports = 0;
    QObject::connect(&reporter, &ConnectivityReporter::changed, [&] { ++reports; });
    // A five-second poll that finds the same kinds reports nothing.
    clock.advance(5s);
    EXPECT_EQ(reports, 0); // nothing changed

    // After these four go down, the interfaces still present produce only none.
    for (const char *name : {"eth0", "wlan0", "tun0", "veth1"})
        tree.setState(name, "down");
    clock.advance(5s);
    // Four state changes seen in one poll give exactly one report.
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(*reporter.latest(), ConnectivityKinds{Kind::none});
}

TEST(SysfsConnectivity, AMissingTreeFailsTheCheckAndTheStream)
{
    testing::VirtualClock clock;
    SysfsConnectivityReporter reporter(clock, "/nonexistent/sys/class/net");
    // A missing tree makes the check throw ConnectivityError, and the stream is marked failed as
    // well.
    EXPECT_THROW(reporter.check(), ConnectivityError);
    EXPECT_TRUE(reporter.streamFailed());
}

} // namespace
} // namespace kestrova
