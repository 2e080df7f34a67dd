/*
 * Builds a fixture around the NAS data plane in which every collaborator the plane reads from the
 * container is replaced by a scripted one, all sharing one virtual clock. The lambdas installed in
 * the constructor read the public fields (link, ownProfile, idToken, activeLan, recognition) at
 * call time, so a test can change them between steps without rebuilding the container. start
 * begins ensureSession and runs ready work; ensure then steps virtual time until the task ends.
 * The token helpers read and write the test secure storage directly under the NasTokenStore key
 * prefixes, and the counters show how often the profile fetch and the ID token request ran.
 */
#pragma once

#include "core/account/account_card_store.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/connection_probe_providers.h"
#include "core/connection/connection_providers.h"
#include "core/connection/nas_data_plane.h"
#include "core/connection/nas_purge_generations.h"
#include "core/connection/nas_recognize_fn.h"
#include "core/device/connectivity_changes.h"
#include "core/discovery/local_nas_probe.h"
#include "platform/async/completion.h"
#include "platform/state/container.h"
#include "support/memory_account_card_store.h"
#include "support/qt_printers.h"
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

inline const QString nasId = QStringLiteral("nas-2");
inline const QString lanUrlA = QStringLiteral("http://10.0.0.2:7070");
inline const QString lanUrlB = QStringLiteral("http://10.0.0.3:7070");
inline const QString tunnel = QStringLiteral("https://nas-2.tunnel.example");
inline const QString directUrl = QStringLiteral("http://127.0.0.1:4200/tok-2");

// The NAS's answer to a sign-in with the cloud identity.
struct ScriptedRecognition {
    // Becomes the status of the recognize result; only found makes recognize save sign-in tokens.
    RecognizeResultStatus status = RecognizeResultStatus::found;
    // When set, recognize throws after recording the call and after any hold has completed.
    bool fails = false;
    std::shared_ptr<Completion> hold; // the answer waits until completed
    // Each call appends its URL and ID token in call order, before any hold or failure, so a test
    // can count calls that have not finished yet.
    std::vector<QString> urls;
    std::vector<QString> idTokens;
};

// A container around the data plane with every collaborator scripted on one
// virtual clock: routes answer per URL, direct sessions follow a script, the
// NAS's sign-in and its own profile are given by the test.
struct PlaneHarness {
    PlaneHarness()
    {
        // The clock provider is overridden first and read back at once, so the probes and the P2P
        // client below share the clock the plane will get; the static_cast is valid only because
        // of this override.
        container.override(clockProvider, [](Container &) { return std::make_unique<VirtualClock>(); });
        clock = &static_cast<VirtualClock &>(container.read(clockProvider));
        identity = std::make_unique<ScriptedNasProbe>(*clock);
        health = std::make_unique<ScriptedNasProbe>(*clock);
        p2p = std::make_shared<ScriptedP2PClient>(*clock);
        storage.installIn(container);
        container.overrideWithValue(p2pClientProvider, P2PClientHandle(p2p));
        // These factories dereference identity and health only when the container builds their
        // products, which happens after both were created above.
        container.override(nasIdentityProbeProvider, [this](Container &) {
            return std::make_unique<NasIdentityProbe>(identity->identityProbe());
        });
        container.override(nasHealthProbeProvider, [this](Container &) {
            return std::make_unique<NasHealthProbe>(health->healthProbe());
        });
        // The lambda reads link on every check, so a test can switch the link in the middle of a
        // test.
        container.override(clientLinkCheckProvider,
                           [this](Container &) { return std::make_unique<ClientLinkCheck>([this] { return link; }); });
        container.override(connectionProfileFetchProvider, [this](Container &) {
            return std::make_unique<ConnectionProfileFetch>([this](HttpClientPtr) -> QCoro::Task<ConnectionProfile> {
                // The count goes up before the check, so a fetch that throws because ownProfile is
                // empty still counts.
                ++profileFetches;
                if (!ownProfile)
                    throw std::runtime_error("no answer");
                co_return ConnectionProfile(*ownProfile);
            });
        });
        container.override(freshFirebaseIdTokenProvider, [this](Container &) {
            return std::make_unique<FreshIdTokenRequest>([this]() -> QCoro::Task<std::optional<QString>> {
                ++idTokenRequests;
                // Yields whatever idToken holds at that moment, so setting it to nullopt makes the
                // request return no token.
                co_return std::optional<QString>(idToken);
            });
        });
        container.override(nasRecognizeFnProvider, [this](Container &) {
            return std::make_unique<NasRecognizeFn>([this](QString url, TokenStore &tokens, QString token) {
                return recognize(std::move(url), tokens, std::move(token));
            });
        });
        container.override(accountCardStoreProvider, [this](Container &) {
            auto made = std::make_unique<MemoryAccountCardStore>();
            // card borrows the store the container owns and stays valid until the container is
            // disposed.
            card = made.get();
            return made;
        });
        reportWifi(container);
        container.override(connectionCheckProbeProvider, [this](Container &) {
            // Only a URL exactly equal to activeLan passes the manager's identity check; while
            // activeLan is empty, every check fails.
            return std::make_unique<ConnectionCheckProbe>([this](QString url, QString, HttpClientPtr) {
                return activeProbe(std::move(url));
            });
        });
        // The connection manager looks for no NAS of its own.
        container.override(probeClientFactoryProvider, [](Container &) {
            return std::make_unique<ProbeClientFactory>([] { return HttpClientPtr(); });
        });
        // Recovery lookups always end with nothing.
        container.override(localRecoveryFinderProvider, [](Container &) {
            return std::make_unique<LocalRecoveryFinder>(
                []() -> QCoro::Task<std::optional<LocalRecovery>> { co_return std::nullopt; });
        });
        // Reading the store once builds it and sets card, so tests can use card right after
        // construction.
        container.read(accountCardStoreProvider);
    }

    // Disposing in the body drops every provider product while identity, health, p2p and the
    // fields the lambdas capture are still alive; members are destroyed only after the body ends,
    // and container, declared first, goes last.
    ~PlaneHarness() { container.dispose(); }

    NasDataPlane &plane() { return container.read(nasDataPlaneProvider); }
    void advance(std::chrono::milliseconds by) { clock->advance(by); }

    // With the defaults, the entry's LAN route is lanUrlA.
    static CardNasEntry entry(const QString &deviceId = nasId, QStringList ips = {QStringLiteral("10.0.0.2")})
    {
        CardNasEntry made;
        made.deviceId = deviceId;
        made.name = QStringLiteral("Second NAS");
        made.role = QStringLiteral("member");
        made.lan.ips = std::move(ips);
        made.lan.port = 7070;
        return made;
    }
    static CardNasEntry directEntry(const QString &deviceId = nasId)
    {
        // The empty IP list means this entry gives no LAN URL.
        CardNasEntry made = entry(deviceId, {});
        made.p2p.enabled = true;
        made.p2p.publicKey = QStringLiteral("pub");
        made.p2p.certFingerprint = QStringLiteral("sha256/pin");
        made.p2p.signalKey = QStringLiteral("signal-key");
        return made;
    }
    static CardNasEntry tunnelEntry(const QString &deviceId = nasId)
    {
        // Keeps the default LAN address, so the tunnel is offered alongside a LAN route rather
        // than instead of it.
        CardNasEntry made = entry(deviceId);
        made.cloudflare.enabled = true;
        made.cloudflare.url = tunnel;
        return made;
    }

    // Starts an ensure; it runs until it waits on virtual time.
    std::shared_ptr<TaskOutcome<NasPlaneResult>> start(CardNasEntry of)
    {
        auto outcome = startTask(plane().ensureSession(std::move(of)));
        // Runs all ready work, so on return the ensure is either waiting on virtual time or
        // already finished.
        VirtualClock::settle();
        return outcome;
    }
    NasPlaneResult ensure(CardNasEntry of)
    {
        auto outcome = start(std::move(of));
        // At most 600 steps of 100 ms, that is 60 s of virtual time, before giving up.
        for (int step = 0; !outcome->done && step < 600; ++step)
            advance(100ms);
        if (!outcome->done)
            throw std::runtime_error("ensureSession did not end");
        // An exception thrown by ensureSession reaches the caller unchanged.
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return *outcome->value;
    }

    QMap<QString, QString> &stored() { return storage.backend->values(); }
    void storeTokens(const QString &deviceId, const QString &access, const QString &refresh = QStringLiteral("r"))
    {
        // Writes straight to the backend under the keys NasTokenStore uses, so the plane finds the
        // pair as if an earlier sign-in had stored it.
        stored()[QLatin1String(NasTokenStore::accessPrefix) + deviceId] = access;
        stored()[QLatin1String(NasTokenStore::refreshPrefix) + deviceId] = refresh;
    }
    std::optional<QString> storedAccess(const QString &deviceId)
    {
        const QString key = QLatin1String(NasTokenStore::accessPrefix) + deviceId;
        // nullopt means the key is absent, which differs from a stored empty value.
        return stored().contains(key) ? std::optional(stored().value(key)) : std::nullopt;
    }

    Container container;
    TestSecureStorage storage;
    VirtualClock *clock = nullptr;
    std::unique_ptr<ScriptedNasProbe> identity;
    std::unique_ptr<ScriptedNasProbe> health;
    std::shared_ptr<ScriptedP2PClient> p2p;
    MemoryAccountCardStore *card = nullptr;
    ScriptedRecognition recognition;
    ClientLink link = ClientLink::wifi;
    std::optional<ConnectionProfile> ownProfile;
    std::optional<QString> idToken = QStringLiteral("cloud-id-token");
    std::optional<QString> activeLan; // answers the connection manager's checks
    // The profile fetch and token request lambdas increment these, so tests can check how many
    // times the plane asked.
    int profileFetches = 0;
    int idTokenRequests = 0;

private:
    QCoro::Task<RecognizeResult> recognize(QString url, TokenStore &tokens, QString token)
    {
        recognition.urls.push_back(url);
        recognition.idTokens.push_back(token);
        // The local copy keeps the completion alive through the wait even if the test replaces
        // recognition.hold in the meantime.
        const std::shared_ptr<Completion> hold = recognition.hold;
        if (hold)
            co_await Completion::wait(hold);
        if (recognition.fails)
            throw std::runtime_error("no answer");
        RecognizeResult result;
        result.status = recognition.status;
        // Only a found answer saves tokens, into the store the plane passed in; any other status
        // leaves the NAS without a sign-in.
        if (result.status == RecognizeResultStatus::found)
            co_await tokens.save(QStringLiteral("access-from-sign-in"), QStringLiteral("refresh-from-sign-in"));
        co_return result;
    }

    QCoro::Task<NasIdentityProbeResult> activeProbe(QString url)
    {
        NasIdentityProbeResult result;
        // Identity holds only for an exact string match with activeLan.
        result.identity = activeLan && url == *activeLan;
        co_return result;
    }
};

} // namespace kestrova::testing
