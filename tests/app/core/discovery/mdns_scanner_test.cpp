/*
 * Tests the mDNS scanner against an in-process fake responder on a loopback address, with a
 * virtual clock driving every timer so the one-second browse and lookup windows pass at once. Each
 * fixture scan builds a fresh scanner whose client factory points at the responder's address and
 * port, runs scan() to its end in virtual time, and returns the devices. Tests then check the
 * resolved fields, how far virtual time moved, and which questions the responder was asked. TXT
 * parsing and the provider under the test environment are checked without the fixture.
 */
#include "core/discovery/mdns_scanner.h"

#include "mdns/fake_mdns_responder.h"
#include "platform/state/container.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_task.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::FakeMdnsInstance;
using testing::FakeMdnsResponder;

// Builds a fake instance whose full name is the label under _kestrova._tcp.local; std::nullopt
// stands for an instance with no host address given.
FakeMdnsInstance instance(const QString &label, const QString &host, quint16 port, QStringList txt,
                          std::optional<QString> address)
{
    return {label + "._kestrova._tcp.local", host, port, std::move(txt), std::move(address)};
}

class MdnsScannerTest : public ::testing::Test {
protected:
    // The factory captures this, so the fixture's clock and responder must outlive the scanner;
    // each client it makes sends to the responder's own address and port.
    MdnsScanner scanner()
    {
        return MdnsScanner([this] {
            MdnsClientOptions options;
            options.destination = responder.address();
            options.port = responder.port();
            return std::make_unique<MdnsClient>(clock, options);
        });
    }
    // Running on the fixture's clock lets tests measure the scan's length as the change in
    // clock.now().
    QList<NasDevice> scan()
    {
        MdnsScanner s = scanner();
        return testing::runInVirtualTime(s.scan(), clock);
    }

    testing::VirtualClock clock;
    FakeMdnsResponder responder{QHostAddress(QStringLiteral("127.0.41.1"))};
};

TEST(MdnsTxt, SplitsTrimsAndLetsTheLastKeyWin)
{
    // Pairs split on ';', newline, ',' and tab, and are trimmed, so "name = Office NAS " gives
    // "Office NAS" until the later "name=Later" replaces it; only the first '=' splits, so x gets
    // "a=b", and "noise" with no '=' makes no key.
    const auto keys = MdnsScanner::parseTxt("device_id=abc;name = Office NAS ;status=active\nnoise,name=Later\tx=a=b");
    EXPECT_EQ(keys.value("device_id"), "abc");
    EXPECT_EQ(keys.value("status"), "active");
    EXPECT_EQ(keys.value("name"), "Later");
    EXPECT_EQ(keys.value("x"), "a=b");
    EXPECT_FALSE(keys.contains("noise"));
}

TEST_F(MdnsScannerTest, ResolvesEachInstanceFromCompressedAnswers)
{
    responder.addInstance(instance("Office", "office.local", 7071,
                                   {"device_id=abc;name = Office NAS ;status=active", "platform=RPi"}, "127.0.41.20"));
    responder.addInstance(instance("Den", "den.local", 7070, {"device_id=def", "platform=Raspberry"}, "127.0.41.21"));

    const Timestamp start = clock.now();
    const QList<NasDevice> devices = scan();
    ASSERT_EQ(devices.size(), 2);

    EXPECT_EQ(devices[0].id, "abc");
    EXPECT_EQ(devices[0].name, "Office NAS");
    EXPECT_EQ(devices[0].ip, "127.0.41.20");
    EXPECT_EQ(devices[0].port, 7071);
    EXPECT_EQ(devices[0].platform, NasPlatform::pi);
    EXPECT_TRUE(devices[0].claimed);
    EXPECT_TRUE(devices[0].online);
    // A scan never fills the claim details, only the mDNS-announced fields.
    EXPECT_FALSE(devices[0].claimedAt || devices[0].claimedBy || devices[0].lanIp);

    EXPECT_EQ(devices[1].id, "def");
    EXPECT_EQ(devices[1].name, "Kestrova NAS");
    EXPECT_EQ(devices[1].platform, NasPlatform::desktop);
    EXPECT_FALSE(devices[1].claimed);

    // The browse waits out its second; each resolving lookup ends at its first answer.
    EXPECT_LT(clock.now() - start, 1500ms);
    // Both an SRV and an A question were asked, so records missing from the browse answer are
    // looked up one by one.
    EXPECT_TRUE(responder.questions().contains("SRV Office._kestrova._tcp.local"));
    EXPECT_TRUE(responder.questions().contains("A den.local"));
}

TEST_F(MdnsScannerTest, RecordsBesideThePointersAreServedFromTheCache)
{
    // With additional records on, the browse answer must already carry what resolution needs, so
    // the responder should hear only the PTR question.
    responder.setAdditionalRecords(true);
    responder.addInstance(instance("Office", "office.local", 7070, {"device_id=abc"}, "127.0.41.20"));

    const QList<NasDevice> devices = scan();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].ip, "127.0.41.20");
    EXPECT_EQ(responder.questions(), QStringList{"PTR _kestrova._tcp.local"});
}

// Four instances each lack one needed piece (TXT, SRV, an address, or device_id) and must be
// dropped, leaving only Good.
TEST_F(MdnsScannerTest, DropsInstancesItCannotComplete)
{
    FakeMdnsInstance noTxt = instance("NoTxt", "a.local", 7070, {"device_id=a"}, "127.0.41.30");
    noTxt.answerTxt = false;
    FakeMdnsInstance noSrv = instance("NoSrv", "b.local", 7070, {"device_id=b"}, "127.0.41.31");
    noSrv.answerSrv = false;
    responder.addInstance(noTxt);
    responder.addInstance(noSrv);
    responder.addInstance(instance("NoAddress", "c.local", 7070, {"device_id=c"}, std::nullopt));
    responder.addInstance(instance("NoId", "d.local", 7070, {"name=Anonymous"}, "127.0.41.33"));
    responder.addInstance(instance("Good", "e.local", 7070, {"device_id=e"}, "127.0.41.34"));

    // Budget: one second of browse plus one second for each of the three unanswered lookups (TXT,
    // SRV, A) makes 4 s; NoId answers and costs nothing, and 100 ms is slack.
    const Timestamp start = clock.now();
    const QList<NasDevice> devices = scan();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].id, "e");
    // Each missing answer costs its one-second window, no more.
    EXPECT_LE(clock.now() - start, 4100ms);
}

// Two instances share device_id "same": the result keeps the first one's position ahead of "other"
// but holds the later one's name and address.
TEST_F(MdnsScannerTest, OneDevicePerIdAtTheFirstPositionHoldingTheLastResolved)
{
    responder.addInstance(instance("First", "one.local", 7070, {"device_id=same;name=First"}, "127.0.41.40"));
    responder.addInstance(instance("Other", "two.local", 7070, {"device_id=other"}, "127.0.41.41"));
    responder.addInstance(instance("Second", "three.local", 7072, {"device_id=same;name=Second"}, "127.0.41.42"));

    const QList<NasDevice> devices = scan();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].id, "same");
    EXPECT_EQ(devices[0].name, "Second");
    EXPECT_EQ(devices[0].ip, "127.0.41.42");
    EXPECT_EQ(devices[1].id, "other");
}

// Three bad datagrams are queued ahead of the next real answer; the scan must skip them and still
// resolve Office.
TEST_F(MdnsScannerTest, MalformedDatagramsAreSkipped)
{
    responder.addInstance(instance("Office", "office.local", 7070, {"device_id=abc"}, "127.0.41.20"));
    responder.sendBeforeNextAnswer(QByteArray::fromHex("0000 8400 0000 0001"));                // truncated header
    responder.sendBeforeNextAnswer(QByteArray::fromHex("0000 8400 0000 0001 0000 0000 c00c")); // pointer loop
    responder.sendBeforeNextAnswer(QByteArray("not dns at all"));

    const QList<NasDevice> devices = scan();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].id, "abc");
}

// A mute responder leaves only the browse window to end the scan, so it must last between 1000 and
// 1200 ms and find nothing.
TEST_F(MdnsScannerTest, SilenceEndsTheBrowseAfterItsWindow)
{
    responder.addInstance(instance("Office", "office.local", 7070, {"device_id=abc"}, "127.0.41.20"));
    responder.setMute(true);

    const Timestamp start = clock.now();
    EXPECT_TRUE(scan().isEmpty());
    EXPECT_GE(clock.now() - start, 1000ms);
    EXPECT_LE(clock.now() - start, 1200ms);
}

TEST_F(MdnsScannerTest, AClientThatCannotStartFindsNothing)
{
    // A client aimed at port 0 cannot send; the scan must still finish, with an empty list.
    MdnsScanner broken([this] {
        MdnsClientOptions options;
        options.destination = QHostAddress(QStringLiteral("127.0.41.1"));
        options.port = 0; // nothing can be sent to port 0
        return std::make_unique<MdnsClient>(clock, options);
    });
    EXPECT_TRUE(testing::runInVirtualTime(broken.scan(), clock).isEmpty());
}

// With the clock provider overridden to a virtual clock, the function mdnsScanProvider yields must
// return an empty list.
TEST(MdnsScanProvider, IsInertUnderTheTestEnvironment)
{
    Container container;
    testing::VirtualClock clock;
    container.override(clockProvider, [&](Container &) { return std::make_unique<testing::VirtualClock>(); });
    EXPECT_TRUE(testing::runTask(container.read(mdnsScanProvider)()).isEmpty());
}

} // namespace
} // namespace kestrova
