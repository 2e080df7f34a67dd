/*
 * Builds a dependency container for ConnectionManager tests in which the clock, NAS probe, P2P
 * client, device registry, profile lookups, ID-token request, rediscovery, local-recovery finder
 * and link check are all scripted and share one VirtualClock. The constructor installs every
 * override before anything reads connectionManagerProvider, so the first call to manager() builds
 * the manager against them. Tests steer the collaborators through public fields such as card,
 * nasOwnProfile, idToken, rediscovered, localRecovery and link. The provider lambdas read these
 * fields at each call, so a test may change them at any time. Tests then read counters back:
 * cardReads, profileFetches, rediscoveries and registry->remembered. Time moves only through
 * advance and VirtualClock::settle, and each helper that starts work settles before it returns.
 */
#pragma once

#include "core/account/device_registry.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/connection_providers.h"
#include "core/connection/nas_purge_generations.h"
#include "core/device/connectivity_changes.h"
#include "core/device/device_connectivity.h"
#include "platform/state/container.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/scripted_nas_probe.h"
#include "support/scripted_p2p_client.h"
#include "support/task_outcome.h"
#include "support/test_jwt.h"
#include "support/test_secure_storage.h"
#include "support/virtual_clock.h"
#include "support/wifi_connectivity.h"

#include <vector>

namespace kestrova::testing {

using namespace std::chrono_literals;

inline const QString lanA = QStringLiteral("http://10.0.0.2:7070");
inline const QString lanB = QStringLiteral("http://10.0.0.3:7070");
inline const QString tunnelUrl = QStringLiteral("https://home.tunnel.example");
inline const QString domainUrl = QStringLiteral("https://nas.example.org");
// Matches ScriptedP2PClient::opens(4100, "tok-1") in startOnDirectSession, so the probe can answer
// the session the scripted connect opens.
inline const QString sessionUrl = QStringLiteral("http://127.0.0.1:4100/tok-1");

// It never has a last-known profile and ignores forget. It keeps every profile passed to remember,
// so tests can count them: one per applyProfile or applyRemoteAccess.
class RecordingRegistry final : public DeviceRegistry {
public:
    QCoro::Task<std::optional<ConnectionProfile>> lastKnown() override { co_return std::nullopt; }
    QCoro::Task<> remember(ConnectionProfile profile) override
    {
        remembered.push_back(profile);
        co_return;
    }
    QCoro::Task<> forget(QString) override { co_return; }
    std::vector<ConnectionProfile> remembered;
};

// A container with the connection manager's collaborators replaced by
// scripted ones, all on one virtual clock.
struct ManagerHarness {
    // Passing false leaves p2pClientProvider as it is, so a test can install its own client before
    // start. The clock is overridden and read first because the probe and the P2P client are both
    // built on *clock.
    explicit ManagerHarness(bool withP2pClient = true)
    {
        container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        // The cast relies on the override just above, which makes this provider create a
        // VirtualClock.
        clock = &static_cast<VirtualClock &>(container.read(clockProvider));
        probe = std::make_unique<ScriptedNasProbe>(*clock);
        storage.installIn(container);
        if (withP2pClient) {
            p2p = std::make_shared<ScriptedP2PClient>(*clock);
            container.overrideWithValue(p2pClientProvider, P2PClientHandle(p2p));
        }
        container.override(connectionCheckProbeProvider,
                           [this](Container &) { return std::make_unique<ConnectionCheckProbe>(probe->function()); });
        container.override(probeClientFactoryProvider, [](Container &) {
            // Each probe client it hands out is an empty HttpClientPtr.
            return std::make_unique<ProbeClientFactory>([] { return HttpClientPtr(); });
        });
        container.override(deviceRegistryProvider, [this](Container &) {
            auto made = std::make_unique<RecordingRegistry>();
            // The registry pointer is set only when the provider runs, so it stays null until
            // something first reads deviceRegistryProvider. The container owns the object through
            // the returned unique_ptr.
            registry = made.get();
            return made;
        });
        container.override(cardNasProfileProvider, [this](Container &) {
            return std::make_unique<CardNasProfileLookup>([this](QString deviceId) { return cardLookup(deviceId); });
        });
        container.override(connectionProfileFetchProvider, [this](Container &) {
            return std::make_unique<ConnectionProfileFetch>([this](HttpClientPtr) { return fetchProfile(); });
        });
        container.override(freshFirebaseIdTokenProvider, [this](Container &) {
            return std::make_unique<FreshIdTokenRequest>([this]() -> QCoro::Task<std::optional<QString>> {
                // The token is read from idToken when each request is made. If idToken is empty,
                // the request yields nullopt.
                co_return std::optional<QString>(idToken);
            });
        });
        container.override(nasRediscoveryProvider, [this](Container &) {
            return std::make_unique<NasRediscovery>([this](QString id, int port, NasVerify verify, QStringList known) {
                return rediscover(std::move(id), port, std::move(verify), std::move(known));
            });
        });
        container.override(localRecoveryFinderProvider, [this](Container &) {
            return std::make_unique<LocalRecoveryFinder>([this]() -> QCoro::Task<std::optional<LocalRecovery>> {
                // localRecovery is read at each call, so a value set after start is found by the
                // next check.
                co_return std::optional<LocalRecovery>(localRecovery);
            });
        });
        // The computer is on Wi-Fi; tests change the link through `changes`.
        reportWifi(container);
        // The link is read at each check, so changing `link` takes effect on the next one.
        container.override(clientLinkCheckProvider,
                           [this](Container &) { return std::make_unique<ClientLinkCheck>([this] { return link; }); });
    }

    // Disposing in the body runs before any member is destroyed. The objects the container built
    // are therefore torn down while probe, p2p and the fields their lambdas read still exist.
    ~ManagerHarness() { container.dispose(); }

    // The first call builds the manager and starts it. Later calls return the same instance.
    ConnectionManager &manager() { return container.read(connectionManagerProvider); }
    NasConnectionState state() { return manager().state(); }
    void advance(std::chrono::milliseconds by) { clock->advance(by); }

    // Starts the manager and lets its first check end.
    ConnectionManager &start()
    {
        ConnectionManager &created = manager();
        VirtualClock::settle();
        return created;
    }

    std::shared_ptr<TaskOutcome<void>> configure(std::optional<ConnectionProfile> profile)
    {
        // The returned outcome lets tests inspect done and error. Settling means a check that
        // needs no clock time has already ended by the time this returns. A silenced probe leaves
        // done false.
        auto outcome = startTask(manager().configure(std::move(profile)));
        VirtualClock::settle();
        return outcome;
    }

    // Stores an access token for the NAS "nas-1", as a sign-in would.
    void signIn(const QString &access = QStringLiteral("access"))
    {
        // The key follows the pattern nas_access_token.<deviceId>. Writing to the backend map
        // directly skips any failure the store has been told to raise.
        storage.backend->values()[QStringLiteral("nas_access_token.nas-1")] = access;
    }

    // Signs in and starts on a live direct session to `profile` (whose LAN
    // address refuses), with the loopback session 127.0.0.1:4100/tok-1.
    void startOnDirectSession(const ConnectionProfile &profile)
    {
        signIn();
        // The LAN refuses and the session URL answers, so only the direct session can win. start
        // must come before configure so that the configured check is the one that meets these
        // scripts.
        probe->refuse(lanA);
        probe->answer(sessionUrl);
        p2p->queueConnect(ScriptedP2PClient::opens(4100, QStringLiteral("tok-1")));
        start();
        configure(profile);
    }

    void raiseNetworkChange(ConnectivityKinds kinds)
    {
        // The signal is emitted as the platform would emit it. Settling lets the check it triggers
        // run before the test counts probes.
        emit container.read(connectivityChangesProvider).reported(kinds);
        VirtualClock::settle();
    }

    QStringList p2pLines() const { return log.messages(QStringLiteral("p2p")); }
    int linesWith(const QString &text) const
    {
        const QStringList lines = p2pLines();
        // Counts lines in the "p2p" log category that contain the text anywhere, not only whole
        // lines.
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(text); }));
    }
    std::optional<QString> skipReason() { return container.read(p2pSkipReasonProvider).value(); }
    QString stored(const QString &key) const { return storage.backend->values().value(key); }

    // The states published, in order.
    std::vector<NasConnectionState> published;
    void recordPublished()
    {
        // The manager is the context object, so the connection goes away with it. Each
        // stateChanged appends the state read at that moment.
        QObject::connect(&manager(), &ConnectionManager::stateChanged, &manager(),
                         [this] { published.push_back(manager().state()); });
    }

    // Scripted collaborators.
    std::optional<ConnectionProfile> card;
    int cardReads = 0;
    std::optional<ConnectionProfile> nasOwnProfile; // none: the fetch fails
    int profileFetches = 0;
    std::optional<QString> idToken;
    std::optional<NasDevice> rediscovered;
    // Virtual-clock times of each rediscovery call, recorded whether or not a NAS is found.
    std::vector<Timestamp> rediscoveries;
    std::optional<LocalRecovery> localRecovery;
    ClientLink link = ClientLink::wifi;

    LogCapture log;
    TestSecureStorage storage;
    Container container;
    VirtualClock *clock = nullptr;
    std::unique_ptr<ScriptedNasProbe> probe;
    std::shared_ptr<ScriptedP2PClient> p2p;
    // Null until deviceRegistryProvider first runs; the container owns the object.
    RecordingRegistry *registry = nullptr;

private:
    QCoro::Task<std::optional<ConnectionProfile>> cardLookup(QString)
    {
        ++cardReads;
        co_return std::optional<ConnectionProfile>(card);
    }
    QCoro::Task<ConnectionProfile> fetchProfile()
    {
        ++profileFetches;
        if (!nasOwnProfile)
            throw std::runtime_error("profile fetch failed");
        co_return ConnectionProfile(*nasOwnProfile);
    }
    QCoro::Task<std::optional<NasDevice>> rediscover(QString id, int, NasVerify verify, QStringList)
    {
        rediscoveries.push_back(clock->now());
        // With no NAS scripted or a different device id, it returns nothing without calling
        // verify.
        if (!rediscovered || rediscovered->id != id)
            co_return std::nullopt;
        // The manager's verify callback decides. A rejection is reported the same way as not
        // finding the NAS.
        const bool accepted = co_await verify(*rediscovered);
        if (!accepted)
            co_return std::nullopt;
        co_return std::optional<NasDevice>(rediscovered);
    }
};

inline ConnectionProfile nasProfile(QStringList ips, QString tunnel = {}, QString domain = {}, bool p2p = false)
{
    ConnectionProfile profile;
    profile.deviceId = QStringLiteral("nas-1");
    profile.deviceName = QStringLiteral("Home NAS");
    profile.lan.ips = std::move(ips);
    profile.lan.port = 7070;
    profile.cloudflare.enabled = !tunnel.isEmpty();
    profile.cloudflare.url = tunnel;
    profile.customDomain.domain = domain;
    profile.customDomain.enabled = !domain.isEmpty();
    profile.customDomain.healthy = !domain.isEmpty();
    profile.p2p.enabled = p2p;
    if (p2p) {
        profile.p2p.publicKey = QStringLiteral("pub");
        profile.p2p.certFingerprint = QStringLiteral("fp");
        profile.p2p.signalKey = QStringLiteral("sig");
    }
    return profile;
}

} // namespace kestrova::testing
