// The discovery controller: the merge of its sources, and the ways into a NAS
// (recognition, claim, join, live access) against the test NAS on loopback,
// with the account card in the fake cloud.

#include "core/api/api_exception.h"
#include "core/device/client_link.h"
#include "core/discovery/lan_sweep.h"
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/mdns_scanner.h"
#include "core/discovery/nas_probes.h"
#include "discovery_fixture.h"
#include "features/dashboard/pending_focus_nas.h"
#include "features/discovery/claim_failure.h"
#include "support/qt_printers.h"
#include "support/scripted_dashboard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using testing::runTask;
using testing::waitUntil;

NasDevice found(const char *id, const char *ip, bool claimed = true)
{
    NasDevice device;
    device.id = QString::fromLatin1(id);
    device.name = QStringLiteral("NAS ") + device.id;
    device.ip = QString::fromLatin1(ip);
    device.port = 7070;
    device.claimed = claimed;
    device.online = true;
    return device;
}

// The sources of a scan, scripted: nothing here touches a network.
struct Sources {
    // What the local-NAS probe returns; std::nullopt stands for no NAS answering on this computer.
    std::optional<NasDevice> local;
    // Devices in the order the mDNS scan returns them, repeats included, so the merge's handling
    // of a repeated id can be checked.
    QList<NasDevice> mdns;
    // The link type the scan sees. It is wifi by default, so cases that leave it out still get a
    // sweep, as the first merge case shows with one sweep.
    ClientLink link = ClientLink::wifi;
    // Returned only when the scan decides to sweep; with other or none as the link it is never
    // asked, so these devices stay unlisted.
    QList<NasDevice> sweep;
    // The remembered connection profile, which the scan lists after the live sources.
    std::optional<ConnectionProfile> cached;
    // The URLs the health probe answers true for; any other URL counts as not answering.
    QStringList healthyUrls;
};

// What one scan did: the list it left in the controller's state, how many times it swept, and the
// health-check URLs in the order it probed them.
struct ScanRun {
    QList<NasDevice> devices;
    int sweeps = 0;
    QStringList probed;
};

// Runs one scan in a fresh container whose six discovery providers are replaced by lambdas over a
// copy of sources, so no packet leaves the process. The ScanRun is shared because the sweep and
// probe lambdas, held by the container, write into it while the scan runs, and the result is
// copied out before the container goes. With selectedBefore, that device is selected first, and
// the selection must survive the scan even when the scan does not list it.
ScanRun scanWith(const Sources &sources, std::optional<NasDevice> selectedBefore = std::nullopt)
{
    auto run = std::make_shared<ScanRun>();
    Container c;
    c.overrideWithValue(mdnsScanProvider, MdnsScan([sources]() -> QCoro::Task<QList<NasDevice>> {
                            co_return sources.mdns;
                        }));
    c.overrideWithValue(localNasProbeProvider, LocalNasProbe([sources]() -> QCoro::Task<std::optional<NasDevice>> {
                            co_return sources.local;
                        }));
    c.overrideWithValue(clientLinkCheckProvider, ClientLinkCheck([sources] { return sources.link; }));
    // Both arguments are ignored; only the number of calls matters here.
    c.overrideWithValue(lanSweepProvider,
                        LanSweep([sources, run](QList<int>, std::optional<QString>) -> QCoro::Task<QList<NasDevice>> {
                            ++run->sweeps;
                            co_return sources.sweep;
                        }));
    c.overrideWithValue(discoveryCachedProfileProvider,
                        CachedProfileLoader([sources]() -> QCoro::Task<std::optional<ConnectionProfile>> {
                            co_return sources.cached;
                        }));
    // Records every URL it is asked about, so tests can check the candidates, their order, and
    // that none was probed.
    c.overrideWithValue(nasHealthProbeProvider, NasHealthProbe([sources, run](QString url) -> QCoro::Task<bool> {
                            run->probed.append(url);
                            co_return sources.healthyUrls.contains(url);
                        }));
    // Every override is in place before this first read, which builds the controller from them.
    DiscoveryController &discovery = c.read(discoveryControllerProvider);
    if (selectedBefore)
        discovery.select(*selectedBefore);
    runTask(discovery.scan());
    run->devices = discovery.state().devices;
    if (selectedBefore) {
        EXPECT_EQ(discovery.state().selected, selectedBefore) << "the scan keeps the selection";
    }
    return *run;
}

QStringList idsAndAddresses(const QList<NasDevice> &devices)
{
    QStringList out;
    for (const NasDevice &device : devices)
        out.append(device.id + QLatin1Char('@') + device.ip);
    return out;
}

// A remembered profile named Remembered on port 7071, with the given addresses as its LAN
// candidates; an empty list leaves nothing to probe.
ConnectionProfile cachedProfile(const char *id, QStringList ips)
{
    ConnectionProfile profile;
    profile.deviceId = QString::fromLatin1(id);
    profile.deviceName = QStringLiteral("Remembered");
    profile.lan.ips = std::move(ips);
    profile.lan.port = 7071;
    return profile;
}

TEST(DiscoveryScan, MergesItsSourcesInOrderByDeviceId)
{
    struct Case {
        const char *name;
        Sources sources;
        QStringList expected;
        int sweeps;
    };
    const Case cases[] = {
        {"the local NAS first, announced once",
         {found("a", "127.0.0.1"), {found("b", "192.168.1.5"), found("a", "192.168.1.9")}},
         {"a@127.0.0.1", "b@192.168.1.5"},
         1},
        {"the sweep's address replaces the local one in first place",
         {found("a", "127.0.0.1"), {found("b", "192.168.1.5")}, ClientLink::ethernet,
          {found("a", "192.168.1.9"), found("c", "192.168.1.7")}},
         {"a@192.168.1.9", "b@192.168.1.5", "c@192.168.1.7"},
         1},
        {"a repeated mDNS id keeps its first place",
         {std::nullopt, {found("b", "192.168.1.5"), found("c", "192.168.1.6"), found("b", "192.168.1.8")}},
         {"b@192.168.1.8", "c@192.168.1.6"},
         1},
        {"no sweep on another link",
         {std::nullopt, {found("b", "192.168.1.5")}, ClientLink::other, {found("c", "192.168.1.7")}},
         {"b@192.168.1.5"},
         0},
        {"no sweep without a link",
         {std::nullopt, {}, ClientLink::none, {found("c", "192.168.1.7")}},
         {},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScanRun run = scanWith(c.sources, found("z", "10.0.0.1"));
        EXPECT_EQ(idsAndAddresses(run.devices), c.expected);
        EXPECT_EQ(run.sweeps, c.sweeps);
    }
}

// The remembered NAS is tried at each saved address in order. It is listed after the live results,
// marked claimed, at the first address that answers. When none answers it is still listed,
// offline, at its first address.
TEST(DiscoveryScan, AddsTheCachedNasLastWhenNoSourceFoundIt)
{
    Sources sources;
    sources.mdns = {found("b", "192.168.1.5", false)};
    sources.cached = cachedProfile("r", {QStringLiteral("10.0.0.4"), QStringLiteral("fe80::2")});
    // Only the second candidate answers, so the listing must take fe80::2 rather than the first
    // address.
    sources.healthyUrls = {QStringLiteral("http://[fe80::2]:7071")};
    ScanRun run = scanWith(sources);
    ASSERT_EQ(run.devices.size(), 2);
    const NasDevice &remembered = run.devices.last();
    EXPECT_EQ(remembered.id, QStringLiteral("r"));
    EXPECT_EQ(remembered.name, QStringLiteral("Remembered"));
    EXPECT_EQ(remembered.ip, QStringLiteral("fe80::2"));
    EXPECT_EQ(remembered.port, 7071);
    EXPECT_TRUE(remembered.claimed);
    EXPECT_TRUE(remembered.online);
    // Candidates in order, IPv6 in brackets.
    EXPECT_EQ(run.probed, (QStringList{QStringLiteral("http://10.0.0.4:7071"), QStringLiteral("http://[fe80::2]:7071")}));

    // sources keeps its earlier fields, so this run differs only in that no URL answers.
    sources.healthyUrls.clear();
    run = scanWith(sources);
    EXPECT_EQ(run.devices.last().ip, QStringLiteral("10.0.0.4")) << "the first address when none answered";
    EXPECT_FALSE(run.devices.last().online);

    // The remembered id equals the mDNS device's id, so the cached profile adds nothing and no
    // address is probed.
    sources.cached = cachedProfile("b", {QStringLiteral("10.0.0.4")});
    run = scanWith(sources);
    EXPECT_EQ(idsAndAddresses(run.devices), QStringList{QStringLiteral("b@192.168.1.5")}) << "already listed";
    EXPECT_TRUE(run.probed.isEmpty());

    // With no saved address the remembered NAS is left out, and only b is listed.
    sources.cached = cachedProfile("r", {});
    EXPECT_EQ(scanWith(sources).devices.size(), 1) << "no address to try";
}

// Runs the real discovery controller against the fixture's test NAS and fake cloud. The
// dashboard's NAS list is replaced by a scripted one that counts how often it was invalidated.
class DiscoveryControllerTest : public ::testing::Test {
protected:
    DiscoveryControllerTest()
    {
        // The fixture's overrides go into the container before anything reads from it.
        flow.install(container);
        // The factory keeps a raw pointer to the dashboard it makes, while the container owns the
        // object. The pointer stays null until something reads the provider.
        container.override(dashboardNasListProvider, [this](Container &) {
            auto made = std::make_unique<testing::ScriptedDashboard>();
            dashboard = made.get();
            return std::unique_ptr<DashboardNasList>(std::move(made));
        });
    }
    // Processes real events for 150 ms before any member is destroyed, so work queued by the last
    // step runs while the container and fixture still exist.
    ~DiscoveryControllerTest() override { testing::pumpRealEvents(150ms); }

    // Runs `connect` and gives how it failed.
    std::optional<ClaimFailureException> refusalOf(const QString &code)
    {
        // A connect that finishes, with true or with false, gives nullopt. Only a
        // ClaimFailureException counts as a refusal, and any other exception reaches the test.
        try {
            runTask(flow.discovery().connect(code));
        } catch (const ClaimFailureException &failure) {
            return failure;
        }
        return std::nullopt;
    }
    std::optional<QString> activeDeviceId()
    {
        // The active NAS is the connection manager's current profile; no profile means no active
        // NAS.
        const auto &profile = flow.manager().profile();
        return profile ? std::optional<QString>(profile->deviceId) : std::nullopt;
    }

    // How often the dashboard was told to start afresh.
    int dashboardReloads() const { return dashboard ? dashboard->invalidations : 0; }

    // Declared before container so that it is destroyed after it, because members go in reverse
    // order and the fixture needs the container gone first.
    testing::DiscoveryFixture flow;
    Container container;
    // Owned by the container; it stays null if the dashboard list was never made, which
    // dashboardReloads reads as zero reloads.
    testing::ScriptedDashboard *dashboard = nullptr;
};

// The fixture's NAS starts unclaimed with claimPin as its code, so selecting it as unclaimed makes
// connect send a claim. The request must carry both the PIN and the cloud ID token. The NAS
// becomes active and is written to the card under the registry key reg-den. A claim sets
// justClaimed but neither focuses nor reloads the dashboard. consumeJustClaimed answers true once,
// and rearmJustClaimed makes it answer true once more.
TEST_F(DiscoveryControllerTest, ClaimingWithThePinMakesTheNasActiveOnTheCardAndSignsIn)
{
    flow.awaitCloudOnly();
    flow.discovery().select(flow.lanDevice(false));

    EXPECT_TRUE(runTask(flow.discovery().connect(QString::fromStdString(testing::claimPin))));

    EXPECT_TRUE(flow.nas.claimed());
    const Json sent = Json::parse(flow.nas.seen("/api/v1/device/claim").back().body);
    EXPECT_EQ(sent["claim_code"], testing::claimPin);
    EXPECT_EQ(sent["id_token"], flow.idToken.toStdString());
    EXPECT_EQ(activeDeviceId(), testing::discoveredId);
    // Sign-in completes after connect returns, so its status is polled.
    ASSERT_TRUE(waitUntil([&] { return flow.auth().state().status == AuthStatus::fullyAuthenticated; }));
    const std::optional<AccountCard> card = flow.cloudCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->activeDeviceId(), testing::discoveredId);
    ASSERT_EQ(card->nases().size(), 1);
    EXPECT_EQ(card->nases().first().registryKey, QStringLiteral("reg-den"));

    const DiscoveryState state = flow.discovery().state();
    EXPECT_TRUE(state.connected);
    EXPECT_TRUE(state.justClaimed);
    EXPECT_EQ(container.read(pendingFocusNasIdProvider).value(), QString()) << "a claim does not focus the dashboard";
    EXPECT_EQ(dashboardReloads(), 0);
    EXPECT_TRUE(flow.discovery().consumeJustClaimed());
    EXPECT_FALSE(flow.discovery().consumeJustClaimed());
    flow.discovery().rearmJustClaimed();
    EXPECT_TRUE(flow.discovery().consumeJustClaimed());
}

// Both card entries carry the test NAS's name and are unreachable on port 9. Only the entry with
// reg-den, the key the test NAS reports, is removed when the claim adds nas-new; the neighbour
// stays although its name matches.
TEST_F(DiscoveryControllerTest, AClaimRetiresOnlyTheCardEntryOfTheSameRegistryKey)
{
    CardNasEntry reset;
    reset.deviceId = QStringLiteral("nas-before-reset");
    reset.name = QStringLiteral("Den NAS");
    reset.registryKey = QStringLiteral("reg-den");
    reset.lan.ips = {QStringLiteral("127.0.0.77")};
    reset.lan.port = 9; // nothing answers there
    // The default name on an address DHCP gave out again: another live NAS.
    CardNasEntry neighbour;
    neighbour.deviceId = QStringLiteral("nas-neighbour");
    neighbour.name = QStringLiteral("Den NAS");
    neighbour.registryKey = QStringLiteral("reg-neighbour");
    neighbour.lan.ips = {QStringLiteral("127.0.0.1")};
    neighbour.lan.port = 9;
    flow.putCard({reset, neighbour});
    flow.awaitCloudOnly();
    flow.discovery().select(flow.lanDevice(false));

    EXPECT_TRUE(runTask(flow.discovery().connect(QString::fromStdString(testing::claimPin))));

    ASSERT_TRUE(waitUntil([&] { return flow.auth().state().status == AuthStatus::fullyAuthenticated; }));
    QStringList ids;
    for (const CardNasEntry &entry : flow.cloudCard()->nases())
        ids.append(entry.deviceId);
    // Sorted because the test fixes which entries remain, not their order on the card.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("nas-neighbour"), testing::discoveredId}));
}

// The cases run in order against one fake NAS, and its settings carry over: the second case turns
// phone verification off and the third turns it back on. An unclaimed selection sends the code as
// a claim PIN, and a claimed one sends it as an invite to join. 111111 was never added as an
// invite, so the join is refused as expired unless the next answer is scripted, as the fourth case
// does with a 423 carrying LOCKED_DEVICE.
TEST_F(DiscoveryControllerTest, RefusalsAreClassifiedAndLeaveNoActiveNas)
{
    flow.awaitCloudOnly();
    struct Case {
        const char *name;
        std::function<void()> prepare;
        bool claimed;
        const char *code;
        ClaimFailure failure;
        std::optional<QString> nasCode;
    };
    const Case cases[] = {
        {"a wrong PIN", [] {}, false, "000000", ClaimFailure::badCode, QStringLiteral("VALIDATION_BAD_CODE")},
        {"an unverified phone", [&] { flow.nas.setPhoneVerified(false); }, false, testing::claimPin.c_str(),
         ClaimFailure::phoneNotVerified, QStringLiteral("PERMISSION_PHONE_UNVERIFIED")},
        {"an unknown invite", [&] { flow.nas.setPhoneVerified(true); }, true, "111111", ClaimFailure::inviteExpired,
         QStringLiteral("GONE_INVITE_LINK")},
        {"a refusal of its own",
         [&] {
             flow.nas.answerNext("POST", "/api/v1/device/join",
                                 {423, R"({"error_code":"LOCKED_DEVICE","message":"Locked"})"});
         },
         true, "111111", ClaimFailure::serverRefused, QStringLiteral("LOCKED_DEVICE")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        flow.discovery().select(flow.lanDevice(c.claimed));
        const std::optional<ClaimFailureException> refusal = refusalOf(QString::fromLatin1(c.code));
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->failure(), c.failure);
        EXPECT_EQ(refusal->code(), c.nasCode);
        // After each refusal, polling checks that no NAS became active.
        EXPECT_TRUE(waitUntil([&] { return !activeDeviceId(); })) << "the refusing NAS stays no active NAS";
    }
    // Claimed meanwhile by someone else.
    flow.discovery().select(flow.lanDevice(false));
    // Phone verification is on again from the third case, so this claim succeeds; the same PIN
    // then meets a NAS that is already claimed.
    EXPECT_TRUE(runTask(flow.discovery().connect(QString::fromStdString(testing::claimPin))));
    const std::optional<ClaimFailureException> again = refusalOf(QString::fromStdString(testing::claimPin));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->failure(), ClaimFailure::alreadyClaimed);
    // Only the first 63 characters are compared, which fixes the exception's text up to the start
    // of the NAS's code.
    EXPECT_EQ(QString::fromUtf8(again->what()).left(63),
              QStringLiteral("ClaimFailureException(ClaimFailure.alreadyClaimed, code: CONFLI"));
}

TEST_F(DiscoveryControllerTest, ANasThatDoesNotAnswerIsASignInOrNetworkFailure)
{
    // Listening on a free loopback port and then closing it yields a port where nothing answers. A
    // connect that fails this way is reported as signInOrNetwork, with no NAS code.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    NasDevice gone = flow.lanDevice(false);
    gone.port = closed.serverPort();
    closed.close();
    flow.awaitCloudOnly();
    flow.discovery().select(gone);
    const std::optional<ClaimFailureException> refusal = refusalOf(QStringLiteral("123456"));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->failure(), ClaimFailure::signInOrNetwork);
    EXPECT_FALSE(refusal->code());
}

// With no device selected, connect and tryAutoConnect answer false and requestLiveAccess simply
// returns. The fake NAS records no claim, no access request and no recognition.
TEST_F(DiscoveryControllerTest, WithNothingSelectedNothingIsSent)
{
    flow.awaitCloudOnly();
    EXPECT_FALSE(runTask(flow.discovery().connect(QStringLiteral("123456"))));
    EXPECT_FALSE(runTask(flow.discovery().tryAutoConnect()));
    runTask(flow.discovery().requestLiveAccess());
    EXPECT_TRUE(flow.nas.seen("/api/v1/device/claim").empty());
    EXPECT_TRUE(flow.nas.seen("/api/v1/device/request-access").empty());
    EXPECT_EQ(flow.nas.recognitions(), 0);
}

// The fixture's NAS recognises people by membership, and the signed-in person is not yet a member,
// so the first try fails and leaves no active NAS. Once the NAS is set to recognise them, the same
// call connects, makes nas-new active and completes sign-in without setting justClaimed.
TEST_F(DiscoveryControllerTest, AutoConnectRecognisesAMemberAndDropsTheNasOtherwise)
{
    flow.awaitCloudOnly();
    flow.discovery().select(flow.lanDevice(true));
    EXPECT_FALSE(runTask(flow.discovery().tryAutoConnect())) << "not a member yet";
    EXPECT_TRUE(waitUntil([&] { return !activeDeviceId(); }));
    EXPECT_FALSE(flow.discovery().state().connected);

    flow.nas.setRecognition(testing::FakeNas::Recognition::found);
    EXPECT_TRUE(runTask(flow.discovery().tryAutoConnect()));
    EXPECT_TRUE(flow.discovery().state().connected);
    EXPECT_EQ(activeDeviceId(), testing::discoveredId);
    EXPECT_TRUE(waitUntil([&] { return flow.auth().state().status == AuthStatus::fullyAuthenticated; }));
    EXPECT_FALSE(flow.discovery().state().justClaimed);
}

// Joining a claimed NAS with an invite it knows sends the invite as invite_code. Unlike a claim, a
// join sets the dashboard's pending focus to the joined NAS, reloads the dashboard list once and
// leaves justClaimed false.
TEST_F(DiscoveryControllerTest, JoiningFocusesTheDashboardOrStopsAtTheTwoFactorGate)
{
    flow.awaitCloudOnly();
    flow.nas.addInviteCode("246810");
    flow.discovery().select(flow.lanDevice(true));
    EXPECT_TRUE(runTask(flow.discovery().connect(QStringLiteral("246810"))));
    EXPECT_EQ(Json::parse(flow.nas.seen("/api/v1/device/join").back().body)["invite_code"], "246810");
    EXPECT_TRUE(waitUntil([&] { return flow.auth().state().status == AuthStatus::fullyAuthenticated; }));
    EXPECT_EQ(container.read(pendingFocusNasIdProvider).value(), testing::discoveredId);
    EXPECT_EQ(dashboardReloads(), 1) << "the dashboard reloads its NASes";
    EXPECT_FALSE(flow.discovery().state().justClaimed);
}

// With two-factor required of everyone, the join still connects, but sign-in stops at
// totpSetupRequired. There is no dashboard focus or reload, and no connection-profile request
// reaches the NAS.
TEST_F(DiscoveryControllerTest, AJoinBehindTwoFactorEntersTheGateOnly)
{
    flow.awaitCloudOnly();
    flow.nas.addInviteCode("246810");
    flow.nas.requireTwoFactorOfEveryone(testing::FakeNas::signedInTotpSecret, true);
    flow.discovery().select(flow.lanDevice(true));
    EXPECT_TRUE(runTask(flow.discovery().connect(QStringLiteral("246810"))));
    EXPECT_TRUE(flow.discovery().state().connected);
    EXPECT_EQ(flow.auth().state().status, AuthStatus::totpSetupRequired);
    EXPECT_EQ(container.read(pendingFocusNasIdProvider).value(), QString());
    EXPECT_EQ(dashboardReloads(), 0);
    EXPECT_TRUE(flow.nas.seen("/api/v1/device/connection-profile").empty()) << "no identity hydration";
}

// An admin's app holds the NAS's event stream; it learns of the request there
// and approves it.
TEST_F(DiscoveryControllerTest, LiveAccessIsApprovedThroughTheAdminsEventStream)
{
    // The admin's stream uses a token the NAS issues, and the test waits until the NAS counts the
    // stream as open, so the access request made below goes to a stream that is already connected.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(flow.nas.baseUrl() + QStringLiteral("/api/v1/events")));
    request.setRawHeader("Authorization", "Bearer " + flow.nas.issueTokens().access.toUtf8());
    std::unique_ptr<QNetworkReply> adminStream(network.get(request));
    ASSERT_TRUE(waitUntil([&] { return flow.nas.openEventStreams() == 1; }));
    QByteArray adminEvents;
    // Appends each chunk as it arrives, since one event may come in pieces.
    QObject::connect(adminStream.get(), &QIODevice::readyRead, [&] { adminEvents += adminStream->readAll(); });

    flow.awaitCloudOnly();
    flow.discovery().select(flow.lanDevice(true));
    runTask(flow.discovery().requestLiveAccess());
    // Waiting on the admin shows in the controller's state.
    EXPECT_TRUE(flow.discovery().state().pendingAccessRequest);

    // A blank line ends one server-sent event. Its JSON begins at the first brace, so everything
    // before that brace is cut off.
    ASSERT_TRUE(waitUntil([&] { return adminEvents.contains("\n\n"); }));
    const std::optional<Json> event = json::parse(adminEvents.mid(adminEvents.indexOf('{')).trimmed());
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["type"], "access:request");
    // Approving the request id taken from the event gives the code the person must type.
    const std::string code = flow.nas.approveAccessRequest((*event)["data"]["request_id"].get<std::string>());

    // A wrong code throws an ApiException with the NAS's AUTH_BAD_CODE and must not reload the
    // dashboard.
    try {
        runTask(flow.discovery().confirmLiveAccess(QStringLiteral("999999")));
        ADD_FAILURE() << "a wrong code was accepted";
    } catch (const ApiException &refusal) {
        EXPECT_EQ(refusal.code(), QStringLiteral("AUTH_BAD_CODE"));
    }
    EXPECT_EQ(dashboardReloads(), 0) << "not before the admin's approval";
    // The approved code makes the signed-in person a member, completes sign-in, and focuses and
    // reloads the dashboard once.
    runTask(flow.discovery().confirmLiveAccess(QString::fromStdString(code)));
    EXPECT_TRUE(flow.nas.isMember(flow.idToken));
    EXPECT_TRUE(waitUntil([&] { return flow.auth().state().status == AuthStatus::fullyAuthenticated; }));
    EXPECT_EQ(container.read(pendingFocusNasIdProvider).value(), testing::discoveredId);
    EXPECT_EQ(dashboardReloads(), 1);
    adminStream->abort();
}

} // namespace
} // namespace kestrova
