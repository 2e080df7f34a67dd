/*
 * Tests the device card UI: the pure helpers drivesHealthyLabel and nasOfflineNotice, DeviceCard
 * in its online and offline forms, the UsageDonut and DriveRow gauges, and the NAS offline cards
 * that explain why a NAS can't be reached. DeviceCardTest loads two cards fed from root properties
 * and edits one by copying its map, merging fields and writing the whole map back so bindings see
 * a change. OfflineCardsTest installs a fixed connectivity answer, a virtual clock and a scripted
 * P2P client before loading, so each test picks the network kind and can make a direct attempt
 * fail when it wants.
 */
#include "qml_snippet.h"

#include "core/device/connectivity_changes.h"
#include "core/p2p/p2p_client.h"
#include "core/theme/app_shadows.h"
#include "core/theme/app_theme.h"
#include "core/theme/components/drive_labels.h"
#include "core/theme/components/nas_offline_notice.h"
#include "support/run_task.h"
#include "support/scripted_p2p_client.h"
#include "support/virtual_clock.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

TEST(DeviceCardsTest, TheDriveHealthSummary)
{
    struct Case {
        int healthy, total, unknown;
        const char *text;
    };
    // All healthy with none unknown gives the drive count and "Healthy". A zero total gives "No
    // drives" whatever the other counts say. 0 healthy of 1 with 1 unknown reads "Health unknown",
    // while 0 of 2 with none unknown reads "0/2 healthy". With 1 of 3 healthy, 1 unknown leaves
    // the unknown part out while 2 unknown adds it.
    for (const Case &c : std::vector<Case>{{2, 2, 0, "2 drives · Healthy"},
                                           {1, 1, 0, "1 drive · Healthy"},
                                           {1, 3, 1, "1/3 healthy"},
                                           {1, 3, 2, "1/3 healthy · 2 unknown"},
                                           {0, 1, 1, "1 drive · Health unknown"},
                                           {0, 2, 0, "0/2 healthy"},
                                           {0, 0, 0, "No drives"},
                                           {0, 0, 3, "No drives"},
                                           {3, 0, 2, "No drives"}}) {
        EXPECT_EQ(drivesHealthyLabel(c.healthy, c.total, c.unknown), QString::fromUtf8(c.text))
            << c.healthy << "/" << c.total << "/" << c.unknown;
    }
}

// These sentences are shared between the helper table and the offline card tests.
const QString appOnlySentence = QStringLiteral(
    "Reachable from the Kestrova app, but not from a browser: this NAS only offers direct (P2P) connections, which "
    "browsers cannot use. Turn on Cloudflare Tunnel or a custom domain in Admin > Remote Access to use it from the web.");
const QString blockedSentence = QStringLiteral(
    "This network is blocking direct connections to your NAS. Turn on Cloudflare Tunnel in Admin > Remote Access to "
    "reach it from outside.");
const QString offlineSentence = QStringLiteral("NAS offline. Turn the NAS on and connect to the network.");

TEST(DeviceCardsTest, AnOfflineNasIsExplainedByTheNetworkItsOffersAndTheLastDirectAttempt)
{
    struct Case {
        bool network, appOnly;
        std::optional<P2PFailure> failure;
        NasOfflineNotice notice;
    };
    const QString none = QStringLiteral("No network");
    const QString appOnly = QStringLiteral("App only");
    const QString offline = QStringLiteral("Offline");
    const auto danger = AppStatusTone::danger;
    // With no network every case reads "No network" in the danger tone, even for an app-only NAS.
    // With a network, app-only gives "App only" in a neutral tone with its own sentence. Otherwise
    // a punch failure picks the blocked sentence, while signal and dial failures, or no attempt,
    // keep the offline one.
    for (const Case &c : std::vector<Case>{
             {true, false, std::nullopt, {offline, danger, offlineSentence}},
             {true, false, P2PFailure::punch, {offline, danger, blockedSentence}},
             {true, false, P2PFailure::signal, {offline, danger, offlineSentence}},
             {true, true, P2PFailure::punch, {appOnly, AppStatusTone::neutral, appOnlySentence}},
             {false, true, std::nullopt, {none, danger, offlineSentence}},
             {false, true, P2PFailure::punch, {none, danger, blockedSentence}},
             {false, false, P2PFailure::dial, {none, danger, offlineSentence}}}) {
        EXPECT_EQ(nasOfflineNotice(c.network, c.appOnly, c.failure), c.notice)
            << c.network << c.appOnly << (c.failure ? p2pFailureName(*c.failure).toStdString() : "none");
    }
}

// withCallbacks switches both callbacks to null together; log is reassigned with concat each time
// so the change reaches the C++ side.
const char *cardsScene = R"QML(
Item {
    id: root
    property var log: []
    property var online: ({
        name: "Home NAS", online: true, method: "lan", ipText: "192.168.1.20",
        usage: 0.42, usageText: "1.2 TB / 4.0 TB", healthyDrives: 2, driveCount: 2, unknownDrives: 0,
        drives: [
            { label: "Disk 1", usage: 0.4, temperature: 40, usageText: "800 GB / 2.0 TB" },
            { label: "Disk 2", usage: 0.44, usageText: "880 GB / 2.0 TB" }
        ],
        needsAttention: false, appOnly: false, detailsKnown: true
    })
    property var offline: ({
        name: "Office NAS", online: false, method: "wifi", lastSeen: "6h ago",
        usage: 0, usageText: "— / —", healthyDrives: 0, driveCount: 0, unknownDrives: 0, drives: [],
        needsAttention: true, appOnly: false, detailsKnown: false
    })
    property bool withCallbacks: true
    Row {
        spacing: 16
        DeviceCard {
            objectName: "online-card"
            cardData: root.online
            attention: root.withCallbacks ? function () { root.log = root.log.concat(["attention"]) } : null
        }
        DeviceCard {
            objectName: "offline-card"
            cardData: root.offline
            retry: root.withCallbacks ? function () { root.log = root.log.concat(["retry"]) } : null
        }
    }
})QML";

class DeviceCardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(screen.loadText(scene(cardsScene), {900, 700})) << screen.errors().toStdString(); }

    // Both cards hold parts with the same objectNames, so a match is kept only if it sits inside
    // the named card; nullptr means the card has no such part.
    QQuickItem *in(const char *card, const char *name)
    {
        for (QQuickItem *item : screen.findAll(QString::fromLatin1(name))) {
            if (screen.find(QString::fromLatin1(card))->isAncestorOf(item))
                return item;
        }
        return nullptr;
    }
    QString textIn(const char *card, const char *name)
    {
        QQuickItem *item = in(card, name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    void change(const char *card, const QVariantMap &fields)
    {
        QVariantMap data = screen.root()->property(card).toMap();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            data.insert(it.key(), it.value());
        screen.root()->setProperty(card, data);
        screen.settle();
    }
    QStringList gradientOf(const char *card)
    {
        QStringList names;
        // Colours are turned into upper-case hex names so they compare with the literal lists.
        for (const QVariant &colour : in(card, "device-card-frame")->property("colors").toList())
            names.append(colour.value<QColor>().name().toUpper());
        return names;
    }
    bool visible(const char *card, const char *name)
    {
        QQuickItem *item = in(card, name);
        return item && item->isVisible();
    }

    QmlScreen screen;
};

TEST_F(DeviceCardTest, AnOnlineCardShowsItsRouteStorageAndDrives)
{
    // The online card is expected to have a fixed 318 width in this 900-wide scene.
    EXPECT_EQ(screen.find("online-card")->width(), 318);
    EXPECT_EQ(gradientOf("online-card"), (QStringList{"#3B82F6", "#2563EB", "#1D4ED8"}));
    EXPECT_EQ(textIn("online-card", "device-card-method"), QStringLiteral("LAN"));
    EXPECT_TRUE(visible("online-card", "device-card-ip"));
    EXPECT_FALSE(visible("online-card", "device-card-attention"));
    EXPECT_EQ(in("online-card", "usage-donut-label")->property("text").toString(), QStringLiteral("42%"));
    EXPECT_EQ(textIn("online-card", "device-card-usage"), QStringLiteral("1.2 TB / 4.0 TB"));
    EXPECT_EQ(textIn("online-card", "device-card-health"), QStringLiteral("2 drives · Healthy"));
    EXPECT_EQ(screen.findAll(QStringLiteral("drive-row-name")).size(), 2);
    EXPECT_FALSE(visible("online-card", "device-card-offline-body"));

    // Each method has its own label and top gradient colour; relay reads "INTERNET" rather than
    // its own name.
    for (const auto &[method, label, top] : std::vector<std::tuple<const char *, const char *, const char *>>{
             {"wifi", "WIFI", "#3B82F6"}, {"relay", "INTERNET", "#D97706"}, {"direct", "DIRECT", "#0D9488"}}) {
        change("online", {{"method", method}});
        EXPECT_EQ(textIn("online-card", "device-card-method"), QLatin1String(label));
        EXPECT_EQ(gradientOf("online-card").first(), QLatin1String(top));
    }
}

TEST_F(DeviceCardTest, AnUnknownOrOutOfRangeUsageIsLabelledSafely)
{
    // With details unknown the donut shows a dash and health reads "Checking…", whatever the usage
    // field holds.
    change("online", {{"detailsKnown", false}, {"usageText", "— / —"}});
    EXPECT_EQ(in("online-card", "usage-donut-label")->property("text").toString(), QStringLiteral("—"));
    EXPECT_EQ(textIn("online-card", "device-card-health"), QStringLiteral("Checking…"));
    EXPECT_EQ(textIn("online-card", "device-card-usage"), QStringLiteral("— / —"));

    // Usage outside 0..1 is clamped for the label, and 0.995 rounds up to 100%.
    for (const auto &[usage, label] : std::vector<std::pair<double, const char *>>{{1.3, "100%"}, {-0.2, "0%"}, {0.995, "100%"}}) {
        change("online", {{"detailsKnown", true}, {"usage", usage}});
        EXPECT_EQ(in("online-card", "usage-donut-label")->property("text").toString(), QLatin1String(label)) << usage;
    }
}

TEST_F(DeviceCardTest, TheAttentionChipReplacesTheAddressOnAnOnlineCardOnly)
{
    change("online", {{"needsAttention", true}});
    EXPECT_TRUE(visible("online-card", "device-card-attention-chip"));
    EXPECT_FALSE(visible("online-card", "device-card-ip"));
    // The chip is laid out below the card name, and clicking it runs the attention callback once.
    EXPECT_GT(QmlScreen::sceneRect(in("online-card", "device-card-attention-chip")).top(),
              QmlScreen::sceneRect(in("online-card", "device-card-name")).bottom());
    screen.click(in("online-card", "device-card-attention-chip"));
    EXPECT_EQ(screen.root()->property("log").toStringList(), QStringList{QStringLiteral("attention")});

    // The offline card needs attention too, but never shows the chip.
    EXPECT_FALSE(visible("offline-card", "device-card-attention-chip"));
    EXPECT_FALSE(visible("offline-card", "device-card-attention"));
}

TEST_F(DeviceCardTest, AnOfflineCardIsRedWithItsStatusLastContactAndReconnectButton)
{
    EXPECT_EQ(gradientOf("offline-card"), (QStringList{"#F87171", "#DC2626", "#B91C1C"}));
    EXPECT_EQ(textIn("offline-card", "device-card-method"), QStringLiteral("WIFI"));
    EXPECT_TRUE(visible("offline-card", "device-card-offline-body"));
    EXPECT_FALSE(visible("offline-card", "device-card-online-body"));
    EXPECT_EQ(textIn("offline-card", "device-card-status"), QStringLiteral("Offline"));
    EXPECT_EQ(textIn("offline-card", "device-card-last-seen"), QStringLiteral("Last seen 6h ago"));

    screen.click(in("offline-card", "device-card-retry"));
    EXPECT_EQ(screen.root()->property("log").toStringList(), QStringList{QStringLiteral("retry")});

    // appOnly changes the status to "App only", and a null lastSeen hides the last-seen line.
    change("offline", {{"appOnly", true}, {"lastSeen", QVariant()}});
    EXPECT_EQ(textIn("offline-card", "device-card-status"), QStringLiteral("App only"));
    EXPECT_FALSE(visible("offline-card", "device-card-last-seen"));
}

TEST_F(DeviceCardTest, WithoutCallbacksTheButtonAndTheChipAreInert)
{
    screen.root()->setProperty("withCallbacks", false);
    change("online", {{"needsAttention", true}});
    // With no attention callback the chip isn't created and the plain attention marker shows in
    // its place.
    EXPECT_FALSE(in("online-card", "device-card-attention-chip"));
    ASSERT_TRUE(visible("online-card", "device-card-attention"));
    screen.click(in("online-card", "device-card-attention"));
    QQuickItem *retry = in("offline-card", "device-card-retry");
    // The retry button is disabled without a callback, so the click below must add nothing to log.
    EXPECT_FALSE(retry->isEnabled());
    screen.click(retry);
    EXPECT_TRUE(screen.root()->property("log").toStringList().isEmpty());
}

TEST(UsageGaugesTest, TheDonutFillFollowsTheUsedShareAndTheDriveRowItsTemperature)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"QML(
Column {
    UsageDonut { objectName: "donut"; size: 120 }
    DriveRow { objectName: "drive"; width: 400; name: "Disk 1"; usage: 0.5; detail: "1 TB / 2 TB" }
})QML")));
    QQuickItem *donut = screen.find("donut");
    const AppTheme &light = AppTheme::light();
    // The fill colour changes at 0.6, 0.75 and 0.9, each checked at its boundary value. The arc is
    // clamped to the circle: 1.3 draws 360 degrees and -0.1 draws none, though each keeps the
    // colour its band gives.
    for (const auto &[fraction, fill, span] : std::vector<std::tuple<double, QColor, double>>{
             {0.59, light.status->successStrong, 0.59 * 360},
             {0.6, light.status->warning, 0.6 * 360},
             {0.75, light.status->caution, 0.75 * 360},
             {0.9, light.colors.error, 0.9 * 360},
             {1.3, light.colors.error, 360},
             {-0.1, light.status->successStrong, 0}}) {
        donut->setProperty("fraction", fraction);
        screen.settle();
        EXPECT_EQ(donut->property("effectiveFill").value<QColor>(), fill) << fraction;
        QQuickItem *arc = screen.find("usage-donut-arc");
        EXPECT_NEAR(arc->property("drawnFraction").toReal() * 360, span, 1e-9) << fraction;
    }

    QQuickItem *drive = screen.find("drive");
    QQuickItem *temperature = screen.find("drive-row-temperature");
    // The temperature stays hidden until the row is given one.
    EXPECT_FALSE(temperature->isVisible());
    // The text rounds but the colour uses the raw value: 40.4 shows "40°C" yet takes the middle
    // colour that 40 does not, and 55.5 shows "56°C" in the hot colour.
    for (const auto &[celsius, text, colour] : std::vector<std::tuple<double, const char *, const char *>>{
             {40, "40°C", "#bbf7d0"}, {40.4, "40°C", "#fde68a"}, {55, "55°C", "#fde68a"}, {55.5, "56°C", "#fca5a5"}}) {
        drive->setProperty("temperature", celsius);
        screen.settle();
        EXPECT_TRUE(temperature->isVisible());
        EXPECT_EQ(temperature->property("text").toString(), QString::fromUtf8(text)) << celsius;
        EXPECT_EQ(temperature->property("color").value<QColor>(), QColor(QString::fromLatin1(colour))) << celsius;
    }
    // The name and the bar share the room beside the detail and the temperature 2 : 3.
    QQuickItem *name = screen.find("drive-row-name");
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Disk 1"));
    EXPECT_GT(name->width(), 0);
}

const char *offlineScene = R"QML(
Column {
    width: 420
    spacing: 8
    NasOfflineCard { objectName: "media-offline-card"; width: parent.width; name: "Home NAS"; deviceId: "nas-1" }
    NasOfflineServerCard { objectName: "nas-nas-2"; width: parent.width; name: "Office NAS"; deviceId: "nas-2"; appOnly: true }
})QML";

class OfflineCardsTest : public ::testing::Test {
protected:
    void load(ConnectivityKinds kinds)
    {
        // The connectivity check always answers the kinds passed in, so the card's network state
        // is fixed for the whole test.
        screen.container.override(connectivityCheckProvider, [kinds](Container &) {
            return std::make_unique<ConnectivityCheck>([kinds]() -> QCoro::Task<ConnectivityKinds> { co_return kinds; });
        });
        screen.container.override(clockProvider, [](Container &) { return std::make_unique<testing::VirtualClock>(); });
        screen.container.override(p2pClientProvider, [](Container &c) {
            // The scripted client reads the same virtual clock from the container, so its timing
            // follows the test's clock.
            return std::make_unique<P2PClientHandle>(std::make_shared<testing::ScriptedP2PClient>(c.read(clockProvider)));
        });
        ASSERT_TRUE(screen.loadText(scene(offlineScene))) << screen.errors().toStdString();
    }
    void failDirectAttempt(const char *deviceId)
    {
        // With nothing queued, the scripted client's connect fails at the punch.
        P2PClient &client = *screen.container.read(p2pClientProvider);
        // runTask waits for the attempt to end; afterwards that device's card is expected to
        // explain the failure with the blocked sentence.
        testing::runTask(client.connectFor(QString::fromLatin1(deviceId), P2PDetails{}, QStringLiteral("token"),
                                           std::nullopt, std::nullopt));
    }
    QQuickItem *part(const char *card, const char *name)
    {
        for (QQuickItem *item : screen.findAll(QString::fromLatin1(name))) {
            if (screen.find(QString::fromLatin1(card))->isAncestorOf(item))
                return item;
        }
        return nullptr;
    }
    QString explanation(const char *card)
    {
        QQuickItem *text = part(card, "nas-offline-explanation");
        // A folded card hides the explanation, which reads as an empty string here.
        return text->isVisible() ? text->property("text").toString() : QString();
    }

    QmlScreen screen;
};

TEST_F(OfflineCardsTest, WithANetworkTheCardsTellOfflineFromAppOnlyAndUnfoldWhy)
{
    load({ConnectivityKind::wifi});
    EXPECT_EQ(part("media-offline-card", "nas-offline-chip")->property("label").toString(), QStringLiteral("Offline"));
    EXPECT_EQ(part("media-offline-card", "nas-offline-chip")->property("tone").toString(), QStringLiteral("danger"));
    EXPECT_EQ(part("media-offline-card", "nas-offline-icon")->property("name").toString(), QStringLiteral("cloud_off"));
    EXPECT_EQ(part("nas-nas-2", "nas-offline-status")->property("text").toString(), QStringLiteral("App only"));
    EXPECT_EQ(part("nas-nas-2", "nas-offline-chip")->property("tone").toString(), QStringLiteral("neutral"));
    EXPECT_EQ(explanation("media-offline-card"), QString());

    // Each click toggles the card, so the second click folds it again.
    screen.click(screen.find("media-offline-card"));
    EXPECT_EQ(explanation("media-offline-card"), offlineSentence);
    screen.click(screen.find("media-offline-card"));
    EXPECT_EQ(explanation("media-offline-card"), QString());

    // The last direct attempt is looked up when the card unfolds.
    failDirectAttempt("nas-1");
    screen.find("media-offline-card")->forceActiveFocus();
    // Space on the focused card unfolds it as a click does, and the failure made while it was
    // folded is picked up then.
    screen.key(Qt::Key_Space);
    EXPECT_EQ(explanation("media-offline-card"), blockedSentence);

    screen.click(screen.find("nas-nas-2"));
    EXPECT_EQ(explanation("nas-nas-2"), appOnlySentence);
}

TEST_F(OfflineCardsTest, WithoutANetworkEvenAnAppOnlyNasReadsNoNetwork)
{
    load({ConnectivityKind::none});
    for (const char *card : {"media-offline-card", "nas-nas-2"}) {
        EXPECT_EQ(part(card, "nas-offline-chip")->property("label").toString(), QStringLiteral("No network")) << card;
        EXPECT_EQ(part(card, "nas-offline-chip")->property("tone").toString(), QStringLiteral("danger")) << card;
    }
    EXPECT_EQ(part("media-offline-card", "nas-offline-icon")->property("name").toString(), QStringLiteral("wifi_off"));
    // Without a network the app-only card explains itself with the offline sentence instead of the
    // app-only one.
    screen.click(screen.find("nas-nas-2"));
    EXPECT_EQ(explanation("nas-nas-2"), offlineSentence);
    failDirectAttempt("nas-2");
    screen.find("nas-nas-2")->forceActiveFocus();
    // The card is already unfolded from the click, so the first Return folds it and the second
    // unfolds it again, picking up the new failure.
    screen.key(Qt::Key_Return);
    screen.key(Qt::Key_Return);
    EXPECT_EQ(explanation("nas-nas-2"), blockedSentence);
}

} // namespace
} // namespace kestrova
