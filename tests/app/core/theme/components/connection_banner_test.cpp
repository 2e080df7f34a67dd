/*
 * Checks the connection banner at two levels: the pure functions connectionBannerMessage and
 * cloudflareNotice, which turn a NasConnectionState into text, icon, display time and a stay-up
 * flag, and the ConnectionBanner QML item that shows that message. The fixture installs a
 * VirtualClock and a StateNotifier seeded with a LAN state, then loads a scene where the banner
 * sits above a 100-high rectangle and publishes its height through a HeightNotifier. Tests push
 * states with set() and move time with advance(). Both settle the screen before any assertion
 * reads it, and a spy counts height changes to catch extra updates.
 */
#include "qml_snippet.h"

#include "core/connection/connection_manager.h"
#include "core/theme/status_colors.h"
#include "core/theme/components/connection_banner_message.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::QmlScreen;
using testing::scene;
using testing::VirtualClock;

// Fills only the four fields the banner tests vary; other fields such as recovery keep their
// defaults, so a test that needs them sets them on the returned copy.
NasConnectionState stateOf(ConnTransport transport, QString url = {}, bool directFailed = false, bool verifying = false)
{
    NasConnectionState state;
    state.transport = transport;
    state.url = std::move(url);
    state.directFailed = directFailed;
    state.verifying = verifying;
    return state;
}

// Shared by the table test and the widget tests so both check the same wording for a failed direct
// attempt that fell back to the tunnel.
const QString directFailedText =
    QStringLiteral("Direct connection failed — traffic is encrypted to Cloudflare, not end-to-end");

TEST(ConnectionBannerMessageTest, EachRouteHasItsMessageIconAndTime)
{
    // An empty text and icon with no duration means the banner shows nothing for that state.
    struct Case {
        NasConnectionState state;
        QString text;
        QString icon;
        std::optional<std::chrono::milliseconds> duration;
    };
    // In this table lan, origin, p2pDirect and offline show nothing, and a custom domain shows
    // only its host with no time limit. A tunnel notice lasts 3s, or 5s after a failed direct
    // attempt. Verifying overrides every route with "Reconnecting…", including a tunnel whose
    // direct attempt failed.
    const std::vector<Case> cases{
        {stateOf(ConnTransport::lan, QStringLiteral("http://192.168.1.20:7070")), {}, {}, std::nullopt},
        {stateOf(ConnTransport::origin, QStringLiteral("https://nas.example.com")), {}, {}, std::nullopt},
        {stateOf(ConnTransport::p2pDirect, QStringLiteral("http://127.0.0.1:41000")), {}, {}, std::nullopt},
        {stateOf(ConnTransport::offline), {}, {}, std::nullopt},
        {stateOf(ConnTransport::customDomain, QStringLiteral("https://nas.example.com:8443/base")),
         QStringLiteral("Connected via nas.example.com"), QStringLiteral("lock"), std::nullopt},
        {stateOf(ConnTransport::customDomain, QStringLiteral("nas without scheme")),
         QStringLiteral("Connected via nas without scheme"), QStringLiteral("lock"), std::nullopt},
        {stateOf(ConnTransport::cloudflare, QStringLiteral("https://nas.example.org")),
         QStringLiteral("Connected via Cloudflare · nas.example.org"), QStringLiteral("cloud"), 3s},
        {stateOf(ConnTransport::cloudflare, QStringLiteral("https://nas.example.org"), true), directFailedText,
         QStringLiteral("cloud"), 5s},
        {stateOf(ConnTransport::lan, QStringLiteral("http://192.168.1.20:7070"), false, true),
         QStringLiteral("Reconnecting…"), QStringLiteral("sync"), std::nullopt},
        {stateOf(ConnTransport::cloudflare, QStringLiteral("https://nas.example.org"), true, true),
         QStringLiteral("Reconnecting…"), QStringLiteral("sync"), std::nullopt},
    };
    for (const Case &c : cases) {
        // The quick-tunnel domain is passed in rather than fixed, so the test decides which hosts
        // count as quick tunnels.
        const ConnectionBannerMessage message = connectionBannerMessage(c.state, QStringLiteral("trycloudflare.com"));
        EXPECT_EQ(message.text, c.text) << c.state.url.toStdString();
        EXPECT_EQ(message.icon, c.icon) << c.text.toStdString();
        EXPECT_EQ(message.duration, c.duration) << c.text.toStdString();
        // always is expected to equal verifying in every row, so only the reconnecting message is
        // marked to stay up.
        EXPECT_EQ(message.always, c.state.verifying) << c.text.toStdString();
    }
}

TEST(ConnectionBannerMessageTest, QuickTunnelHostsAreNotNamed)
{
    const QString domain = QStringLiteral("trycloudflare.com");
    // A host equal to the domain or ending in it is hidden behind the Quick Tunnel wording,
    // case-insensitively. A host shorter than the domain is still named. An empty, hostless or
    // unparsable URL also falls back to the Quick Tunnel wording instead of showing a blank host.
    for (const auto &[url, text] : std::vector<std::pair<const char *, const char *>>{
             {"https://desk.example.org", "Connected via Cloudflare · desk.example.org"},
             {"https://fancy-words-here.trycloudflare.com", "Connected via Cloudflare Quick Tunnel"},
             {"https://TRYCLOUDFLARE.COM", "Connected via Cloudflare Quick Tunnel"},
             {"https://a.io", "Connected via Cloudflare · a.io"}, // shorter than the domain
             {"", "Connected via Cloudflare Quick Tunnel"},
             {"no host at all", "Connected via Cloudflare Quick Tunnel"},
             {"http://[::1", "Connected via Cloudflare Quick Tunnel"}}) {
        EXPECT_EQ(cloudflareNotice(QString::fromUtf8(url), domain), QString::fromUtf8(text)) << url;
    }
}

// The Column stacks "below" directly under the banner, so its scene top equals the banner height;
// the tests use that to prove the layout follows the banner.
const char *bannerScene = R"QML(
Item {
    id: root
    property HeightNotifier bannerHeight: HeightNotifier {}
    Column {
        width: parent.width
        ConnectionBanner {
            objectName: "banner"
            width: parent.width
            heightNotifier: root.bannerHeight
        }
        Rectangle { objectName: "below"; width: parent.width; height: 100 }
    }
})QML";

class ConnectionBannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The overrides have to come before loadText so the scene resolves the virtual clock and
        // the seeded state instead of the default providers.
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        screen.container.override(connectionStateProvider, [](Container &) {
            // Starting on LAN, which shows nothing, means every test begins with a hidden banner
            // and a zero published height.
            return std::make_unique<StateNotifier<NasConnectionState>>(stateOf(ConnTransport::lan, lanUrl));
        });
        ASSERT_TRUE(screen.loadText(scene(bannerScene), {800, 600})) << screen.errors().toStdString();
        // The spy is made after loading, so it counts only changes the test causes and not the
        // scene's first publication.
        heightSpy = std::make_unique<QSignalSpy>(notifier(), SIGNAL(valueChanged()));
    }

    void set(NasConnectionState state)
    {
        // Replacing the notifier's value and then settling lets bindings and expiry timers react
        // before the caller asserts.
        screen.container.read(connectionStateProvider).set(std::move(state));
        screen.settle();
    }
    void advance(std::chrono::milliseconds by)
    {
        // Expiry timers fire only through this virtual advance, never from real time passing.
        clock().advance(by);
        screen.settle();
    }
    // The static_cast relies on SetUp having installed a VirtualClock for clockProvider.
    VirtualClock &clock() { return static_cast<VirtualClock &>(screen.container.read(clockProvider)); }
    QObject *notifier() { return screen.root()->property("bannerHeight").value<QObject *>(); }
    qreal published() { return notifier()->property("value").toReal(); }
    QQuickItem *banner() { return screen.find("banner"); }
    // What a person sees: the strip's text, or nothing.
    QString shown()
    {
        QQuickItem *strip = screen.find("connection-banner");
        // Checking the strip's visibility first means text left in a hidden label reads as empty.
        return strip->isVisible() ? screen.find("connection-banner-text")->property("text").toString() : QString();
    }

    static inline const QString lanUrl = QStringLiteral("http://192.168.1.20:7070");
    static inline const QString tunnelUrl = QStringLiteral("https://desk.example.org");
    // Must match what cloudflareNotice gives for tunnelUrl, the host with no scheme.
    const QString tunnelText = QStringLiteral("Connected via Cloudflare · desk.example.org");

    QmlScreen screen;
    std::unique_ptr<QSignalSpy> heightSpy;
};

TEST_F(ConnectionBannerTest, OnLanNothingShowsAndTheHeightIsZero)
{
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(banner()->height(), 0);
    EXPECT_EQ(published(), 0);
    // offline gets an empty URL and the others the LAN URL; none of these routes shows a banner.
    for (ConnTransport transport : {ConnTransport::origin, ConnTransport::p2pDirect, ConnTransport::offline}) {
        set(stateOf(transport, transport == ConnTransport::offline ? QString() : lanUrl));
        EXPECT_EQ(shown(), QString());
        EXPECT_EQ(published(), 0);
    }
    // A count of zero proves the height never moved, not just that it ended at zero.
    EXPECT_EQ(heightSpy->count(), 0);
}

TEST_F(ConnectionBannerTest, ATunnelNoticeShowsForThreeSecondsInAllWhateverTheRebuilds)
{
    set(stateOf(ConnTransport::cloudflare, tunnelUrl));
    EXPECT_EQ(shown(), tunnelText);
    const qreal height = banner()->height();
    EXPECT_GT(height, 0);
    EXPECT_EQ(published(), height);
    // The rectangle below moved down by exactly the banner height, so the layout and the published
    // value agree.
    EXPECT_EQ(QmlScreen::sceneRect(screen.find("below")).top(), height);

    // New states with the same notice do not restart its time.
    advance(1500ms);
    NasConnectionState recovering = stateOf(ConnTransport::cloudflare, tunnelUrl);
    recovering.recovery = NasRecovery{QStringLiteral("migrating"), QStringLiteral("Upgrading the database")};
    set(recovering);
    advance(1400ms);
    set(stateOf(ConnTransport::cloudflare, tunnelUrl));
    EXPECT_EQ(shown(), tunnelText);
    advance(100ms);
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(published(), 0);
    // One valueChanged when the banner appeared and one when it expired; the states set in between
    // did not republish the height.
    EXPECT_EQ(heightSpy->count(), 2); // up once, down once

    // It stays away while the text stays the same.
    set(recovering);
    // Ten more seconds still show nothing: an expired notice does not return while its text is
    // unchanged.
    advance(10s);
    EXPECT_EQ(shown(), QString());
}

TEST_F(ConnectionBannerTest, AFailedDirectAttemptShowsFiveSecondsThenThePlainNoticeItsOwnThree)
{
    set(stateOf(ConnTransport::cloudflare, tunnelUrl, true));
    EXPECT_EQ(shown(), directFailedText);
    // 4900ms still shows the failure text; the next 100ms reaches its 5s limit.
    advance(4900ms);
    EXPECT_EQ(shown(), directFailedText);
    advance(100ms);
    EXPECT_EQ(shown(), QString());

    set(stateOf(ConnTransport::cloudflare, tunnelUrl));
    EXPECT_EQ(shown(), tunnelText);
    advance(2900ms);
    EXPECT_EQ(shown(), tunnelText);
    advance(100ms);
    EXPECT_EQ(shown(), QString());
}

TEST_F(ConnectionBannerTest, ReconnectingCancelsTheTunnelTimerAndTheSameTunnelShowsAgainAfterIt)
{
    set(stateOf(ConnTransport::cloudflare, tunnelUrl));
    advance(3s);
    EXPECT_EQ(shown(), QString());

    // "Reconnecting…" shows though the notice before it had run out, for as long as it lasts.
    set(stateOf(ConnTransport::cloudflare, tunnelUrl, false, true));
    EXPECT_EQ(shown(), QStringLiteral("Reconnecting…"));
    // No active timers while reconnecting, which is why the message is still up after 60s.
    EXPECT_EQ(clock().activeTimerCount(), 0u);
    advance(60s);
    EXPECT_EQ(shown(), QStringLiteral("Reconnecting…"));

    set(stateOf(ConnTransport::cloudflare, tunnelUrl));
    EXPECT_EQ(shown(), tunnelText);
    advance(2900ms);
    EXPECT_EQ(shown(), tunnelText);

    // A running tunnel timer is cancelled too.
    set(stateOf(ConnTransport::cloudflare, tunnelUrl, false, true));
    // Reconnecting while the tunnel notice still had 100ms left removes that timer too, so it
    // can't fire later and hide "Reconnecting…".
    EXPECT_EQ(clock().activeTimerCount(), 0u);
    advance(10s);
    EXPECT_EQ(shown(), QStringLiteral("Reconnecting…"));
}

TEST_F(ConnectionBannerTest, ACustomDomainStaysNamedWhileItIsInUse)
{
    set(stateOf(ConnTransport::customDomain, QStringLiteral("https://nas.example.com")));
    // 120s passes with the custom domain still named, since that route sets no duration.
    advance(120s);
    EXPECT_EQ(shown(), QStringLiteral("Connected via nas.example.com"));
    // The scene is expected to use the light palette, and a custom domain takes its warning
    // container colour.
    EXPECT_EQ(screen.find("connection-banner")->property("color").value<QColor>(), StatusColors::light().warningContainer);
    set(stateOf(ConnTransport::lan, lanUrl));
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(published(), 0);
}

TEST_F(ConnectionBannerTest, ANarrowWindowWrapsTheTextAndPublishesTheTallerHeight)
{
    set(stateOf(ConnTransport::cloudflare, tunnelUrl, true, false));
    const qreal oneLine = published();
    ASSERT_GT(oneLine, 0);
    screen.resize({220, 600});
    EXPECT_GT(published(), oneLine);
    EXPECT_EQ(published(), banner()->height());
    screen.resize({800, 600});
    // Going back to 800 wide restores exactly the one-line height, so the published height follows
    // width both ways.
    EXPECT_EQ(published(), oneLine);
}

} // namespace
} // namespace kestrova
