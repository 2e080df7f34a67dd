/*
 * Checks how connectivity reports become one ClientLink. The checks cover the pure mapping from
 * reported kinds, a one-shot check through a ConnectivityReporter, and the container's check
 * provider, which does not ask the reporter when KESTROVA_UI_TEST is "1". They also cover the
 * watched link, which follows the reporter's stream and falls back to other when the stream
 * breaks.
 */
#include "core/device/client_link.h"
#include "platform/state/container.h"
#include "support/fake_connectivity_reporter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kestrova {
namespace {

using Kind = ConnectivityKind;

// Puts a fake reporter behind the stream provider; the container owns it from its first read.
testing::FakeConnectivityReporter *installFakeReporter(Container &container)
{
    // Allocated with new because the provider's unique_ptr takes ownership. Reading the provider
    // once builds it, so the returned pointer lives as long as the container.
    auto *reporter = new testing::FakeConnectivityReporter;
    container.override(connectivityStreamProvider,
                       [reporter](Container &) { return std::unique_ptr<ConnectivityReporter>(reporter); });
    container.read(connectivityStreamProvider);
    return reporter;
}

TEST(ClientLinkTest, LinkFromConnectivityResults)
{
    struct Case {
        ConnectivityKinds kinds;
        ClientLink link;
    };
    // Wi-Fi wins over mobile and ethernet, and ethernet over VPN. VPN or Bluetooth alone gives
    // other, and none or an empty list gives none.
    const Case cases[] = {
        {{Kind::mobile, Kind::wifi}, ClientLink::wifi},
        {{Kind::ethernet, Kind::wifi}, ClientLink::wifi},
        {{Kind::ethernet, Kind::vpn}, ClientLink::ethernet},
        {{Kind::vpn}, ClientLink::other},
        {{Kind::none, Kind::bluetooth}, ClientLink::other},
        {{Kind::none}, ClientLink::none},
        {{}, ClientLink::none},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clientLinkFromResults(cases[i].kinds), cases[i].link);
    }
}

TEST(ClientLinkTest, OneShotCheckAsksOnceAndTurnsFailuresIntoOther)
{
    testing::FakeConnectivityReporter reporter;
    reporter.setAnswer({Kind::ethernet});
    EXPECT_EQ(checkClientLink(reporter), ClientLink::ethernet);
    EXPECT_EQ(reporter.checkCount(), 1);
    reporter.failChecks();
    // A failed check is reported as other, not none.
    EXPECT_EQ(checkClientLink(reporter), ClientLink::other);
}

class ScopedEnv {
public:
    // Saves the variable's current value and sets the new one; the destructor puts the saved value
    // back.
    ScopedEnv(const char *name, const QByteArray &value) : _name(name), _old(qgetenv(name)) { qputenv(name, value); }
    ~ScopedEnv() { qputenv(_name, _old); }

private:
    const char *_name;
    QByteArray _old;
};

TEST(ClientLinkTest, CheckProviderAnswersOtherUnderTheTestHarnessWithoutAsking)
{
    for (const bool underTest : {true, false}) {
        SCOPED_TRACE(underTest);
        ScopedEnv env("KESTROVA_UI_TEST", underTest ? "1" : "0");
        Container container;
        auto *reporter = installFakeReporter(container);
        reporter->setAnswer({Kind::wifi});
        // The provider yields a callable. Under the harness it answers other without touching the
        // reporter, hence no check is counted.
        EXPECT_EQ(container.read(clientLinkCheckProvider)(), underTest ? ClientLink::other : ClientLink::wifi);
        EXPECT_EQ(reporter->checkCount(), underTest ? 0 : 1);
    }
}

TEST(ClientLinkTest, WatchedLinkFollowsTheStreamAndFallsBackToOther)
{
    Container container;
    auto *reporter = installFakeReporter(container);
    auto &link = container.read(clientLinkProvider);
    QSignalSpy spy(&link, &StateNotifierBase::changed);
    // Before any report the watched link reads other.
    EXPECT_EQ(link.value(), ClientLink::other);

    reporter->push({Kind::none});
    EXPECT_EQ(link.value(), ClientLink::none);
    reporter->push({Kind::wifi});
    EXPECT_EQ(link.value(), ClientLink::wifi);
    reporter->push({Kind::wifi, Kind::vpn});
    // Adding VPN beside Wi-Fi leaves the link at wifi, so only the two real changes signal.
    EXPECT_EQ(spy.count(), 2);
    reporter->breakStream();
    EXPECT_EQ(link.value(), ClientLink::other);
    reporter->push({Kind::ethernet});
    // After the stream breaks, the link stays other even when new reports are pushed.
    EXPECT_EQ(link.value(), ClientLink::other);
}

TEST(ClientLinkTest, WatchedLinkStartsFromAReportThatCameEarlier)
{
    Container container;
    // The report is pushed before the link provider is first read, and the link still starts from
    // it.
    installFakeReporter(container)->push({Kind::ethernet});
    EXPECT_EQ(container.read(clientLinkProvider).value(), ClientLink::ethernet);
}

} // namespace
} // namespace kestrova
