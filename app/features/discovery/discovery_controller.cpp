/*
 * Holds the discovery state (found devices, the selection and the connection flags) and runs the
 * flows that reach a NAS: scanning, automatic reconnection, claiming or joining with a code, and
 * live access approved by an admin. Every state change goes through _update, which copies the
 * current state, edits the copy and sets it as a whole. Each flow first points the connection
 * manager at the selected NAS, keeps the profile once the NAS accepts the user, and clears the
 * active NAS again when recognition or a claim fails. Coroutines hold a QPointer and stop touching
 * state once the controller is destroyed.
 */
#include "features/discovery/discovery_controller.h"

#include "core/account/account_card_store.h"
#include "core/account/card_nas_entry.h"
#include "core/account/device_registry.h"
#include "core/account/revocation_store.h"
#include "core/api/api_exception.h"
#include "core/connection/connection_manager.h"
#include "core/connection/hydrate_nas_identity.h"
#include "core/device/client_link.h"
#include "core/discovery/devices_by_id.h"
#include "core/discovery/lan_sweep.h"
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/mdns_scanner.h"
#include "core/discovery/nas_probes.h"
#include "core/identity/firebase_tokens.h"
#include "core/storage/secure_storage_provider.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_repository.h"
#include "features/dashboard/dashboard_nas_list.h"
#include "features/dashboard/pending_focus_nas.h"
#include "features/discovery/claim_failure.h"
#include "features/discovery/nas_device_profile.h"
#include "platform/async/detach.h"
#include "platform/logging/log_category.h"
#include "platform/logging/redact_secrets.h"
#include "platform/state/container.h"

#include <QPointer>

#include <algorithm>

namespace kestrova {
namespace {

const QString discoveryComponent = QStringLiteral("DiscoveryController");

// Diagnostic lines of this controller go to the debug log only, redacted as
// every log line is.
void noteDiscovery(const QString &line)
{
    // The level check comes first, so redaction and formatting are skipped when the line would not
    // be printed.
    const QLoggingCategory &category = logCategory(discoveryComponent);
    if (category.isInfoEnabled())
        QMessageLogger().info(category).noquote() << redactSecrets(line);
}

// Holds the sign-in state machine's claim bracket for as long as it lives.
class ClaimBracket {
public:
    // beginClaim runs in the constructor and endClaim in the destructor, so they pair up on every
    // exit of connect, including a thrown ClaimFailureException. Copying is deleted so that
    // endClaim runs only once.
    explicit ClaimBracket(AuthController &auth) : _auth(auth) { _auth.beginClaim(); }
    ~ClaimBracket() { _auth.endClaim(); }
    ClaimBracket(const ClaimBracket &) = delete;
    ClaimBracket &operator=(const ClaimBracket &) = delete;

private:
    AuthController &_auth;
};

std::optional<QString> apiCodeOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &refusal) {
        // Supplies the NAS error code for an API refusal, and nothing for any other error, to fill
        // the code field of ClaimFailureException.
        return refusal.code();
    } catch (...) {
        return std::nullopt;
    }
}

QString recognizeStatusName(RecognizeResultStatus status)
{
    switch (status) {
    case RecognizeResultStatus::found: return QStringLiteral("found");
    case RecognizeResultStatus::notFound: return QStringLiteral("notFound");
    case RecognizeResultStatus::totpRequired: return QStringLiteral("totpRequired");
    case RecognizeResultStatus::totpSetupRequired: return QStringLiteral("totpSetupRequired");
    }
    // Reached only for a value outside the enum; the diagnostic line then shows an empty status
    // name.
    return {};
}

} // namespace

DiscoveryController::DiscoveryController(Container &container) : _container(container) {}

// Merges devices by id from the local probe (desktop only), mDNS announcements, a LAN sweep when
// the link is wifi or ethernet, and the cached profile. Each await is followed by a check that the
// controller still exists.
QCoro::Task<> DiscoveryController::scan()
{
    QPointer self(this);
    Container &c = _container;
    const QList<NasDevice> announced = co_await c.read(mdnsScanProvider)();
    if (!self)
        co_return;
    std::optional<NasDevice> local;
    if (c.read(isDesktopPlatformProvider))
        local = co_await c.read(localNasProbeProvider)();
    if (!self)
        co_return;

    DevicesById found;
    if (local)
        found.put(*local);
    for (const NasDevice &device : announced) {
        // An announced device with the local probe's id is skipped, so the local probe's entry is
        // the one stored for that id.
        if (!local || device.id != local->id)
            found.put(device);
    }
    const ClientLink link = c.read(clientLinkCheckProvider)();
    if (link == ClientLink::wifi || link == ClientLink::ethernet) {
        const QList<NasDevice> swept = co_await c.read(lanSweepProvider)({}, std::nullopt);
        if (!self)
            co_return;
        for (const NasDevice &device : swept)
            found.put(device);
    }
    const std::optional<ConnectionProfile> cached = co_await c.read(discoveryCachedProfileProvider)();
    if (!self)
        co_return;
    // The cached NAS is added only when no source found its id and it has at least one LAN address
    // to probe.
    if (cached && !found.contains(cached->deviceId) && !cached->lan.ips.isEmpty()) {
        const NasDevice remembered = co_await _rememberedNas(*cached);
        if (!self)
            co_return;
        found.put(remembered);
    }
    // The device list is replaced once, at the end, so an early return after destruction writes
    // nothing.
    _update([&](DiscoveryState &state) { state.devices = found.devices(); });
}

// Probes the profile's candidate URLs in order and stops at the first that answers; that URL's
// index then picks the address from lan.ips. For example, with three URLs where the second
// answers, answered is 1, the device takes ips[1] and is online. If none answers, it takes ips[0]
// and is offline.
QCoro::Task<NasDevice> DiscoveryController::_rememberedNas(ConnectionProfile profile)
{
    const NasHealthProbe probe = _container.read(nasHealthProbeProvider);
    const QStringList urls = candidateUrlsFor(profile.lan);
    std::optional<qsizetype> answered;
    for (qsizetype i = 0; i < urls.size() && !answered; ++i) {
        if (co_await probe(urls[i]))
            answered = i;
    }
    NasDevice device;
    device.id = profile.deviceId;
    device.name = profile.deviceName;
    device.ip = profile.lan.ips.value(answered.value_or(0));
    device.port = profile.lan.port;
    device.platform = NasPlatform::desktop;
    device.claimed = true;
    device.online = answered.has_value();
    co_return device;
}

void DiscoveryController::select(NasDevice device)
{
    _update([&](DiscoveryState &state) { state.selected = std::move(device); });
}

// Tries to reconnect to the selected NAS without a code. It builds a profile from the selection
// and the cached profile, points the connection manager at it, and asks the NAS to recognize the
// user's refreshed token. Returns true only when the NAS knows the user or requires TOTP.
QCoro::Task<bool> DiscoveryController::tryAutoConnect()
{
    const std::optional<NasDevice> selected = state().selected;
    if (!selected)
        co_return false;
    QPointer self(this);
    Container &c = _container;
    const QString deviceId = selected->id;
    try {
        // Awaited values are named: GCC 12 destroys temporaries inside a co_await
        // expression twice, which corrupted the heap here.
        const std::optional<ConnectionProfile> cached = co_await c.read(discoveryCachedProfileProvider)();
        const ConnectionProfile profile = autoConnectProfileOf(*selected, cached);
        const QString token = co_await _idToken();
        co_await c.read(connectionManagerProvider).configure(profile);
        const RecognizeResult result = co_await c.read(authRepositoryProvider).recognize(token);
        if (!self)
            co_return false;
        switch (result.status) {
        case RecognizeResultStatus::found: {
            // found keeps the profile, withdraws any revocation using the registry key when a
            // token pair came back, marks the state connected and syncs the session from the NAS.
            co_await _keepProfile(profile);
            const std::optional<QString> registryKey =
                result.pair ? std::optional<QString>(result.pair->registryKey) : std::nullopt;
            co_await withdrawRevocationBestEffort(c, deviceId, registryKey);
            if (!self)
                co_return false;
            _update([](DiscoveryState &state) { state.connected = true; });
            co_await c.read(authControllerProvider).syncFromNasSession();
            co_return true;
        }
        case RecognizeResultStatus::totpRequired:
        case RecognizeResultStatus::totpSetupRequired: {
            // A TOTP status also keeps the profile and marks the state connected, then hands over
            // to the TOTP gate, with setup requested only for totpSetupRequired.
            co_await _keepProfile(profile);
            if (!self)
                co_return false;
            _update([](DiscoveryState &state) { state.connected = true; });
            c.read(authControllerProvider)
                .enterTotpGate(result.status == RecognizeResultStatus::totpSetupRequired, result.totpToken.value_or(QString()));
            co_return true;
        }
        case RecognizeResultStatus::notFound:
            break;
        }
        noteDiscovery(QStringLiteral("tryAutoConnect: recognize returned ") + recognizeStatusName(result.status)
                      + QStringLiteral(" for ") + deviceId);
    } catch (...) {
        noteDiscovery(QStringLiteral("tryAutoConnect failed for ") + deviceId + QStringLiteral(": ")
                      + describeFailure(std::current_exception()));
    }
    // Reached on notFound and on any exception; the active NAS is cleared so that no
    // half-configured connection remains.
    if (self)
        _clearActiveNas();
    co_return false;
}

// An unclaimed selection is claimed with the code, and a claimed one is joined using the code as
// an invite. The bracket lives until the coroutine ends, so it spans the post-claim setup and the
// join completion as well.
QCoro::Task<bool> DiscoveryController::connect(QString code)
{
    const std::optional<NasDevice> selected = state().selected;
    if (!selected)
        co_return false;
    QPointer self(this);
    Container &c = _container;
    const ConnectionProfile profile = lanProfileOf(*selected);
    const ClaimBracket bracket(c.read(authControllerProvider));
    // This runs before the try, so a failure to configure propagates as it is, not as a
    // ClaimFailureException.
    co_await c.read(connectionManagerProvider).configure(profile);

    std::optional<TokenPair> claimed;
    std::optional<AuthGateResult> joined;
    std::exception_ptr failure;
    try {
        const QString token = co_await _idToken();
        AuthRepository &auth = c.read(authRepositoryProvider);
        if (!selected->claimed)
            claimed = co_await auth.claim(code, token);
        else
            joined = co_await auth.join(token, code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        noteDiscovery(QStringLiteral("connect: claim/join failed: ") + describeFailure(failure));
        if (self)
            _clearActiveNas();
        // Thrown even when the controller is gone, so the caller always learns that the claim or
        // join failed, along with its category, the NAS code and the original error.
        throw ClaimFailureException(classifyClaimFailure(failure), apiCodeOf(failure), failure);
    }
    if (claimed)
        co_return co_await _settleClaimedDevice(profile, *claimed);
    co_return co_await _completeAuth(*joined, profile);
}

// Runs after the NAS has accepted a claim: it keeps the profile, withdraws any revocation, retires
// stale card entries and hydrates the NAS identity. Any failure in these steps or in the session
// sync is only logged, and the result is true in every case.
QCoro::Task<bool> DiscoveryController::_settleClaimedDevice(ConnectionProfile profile, TokenPair pair)
{
    QPointer self(this);
    Container &c = _container;
    try {
        co_await _keepProfile(profile);
        co_await withdrawRevocationBestEffort(c, profile.deviceId, pair.registryKey);
        co_await _retireStaleEntry(profile, pair.registryKey);
        HydrationOptions options;
        options.registryKey = pair.registryKey;
        co_await hydrateNasIdentity(c, profile, NasTouch::claimOrJoin, options);
    } catch (...) {
        noteDiscovery(QStringLiteral("post-claim setup failed; the device is claimed regardless: ")
                      + describeFailure(std::current_exception()));
    }
    if (!self)
        co_return true;
    // justClaimed stays set until consumeJustClaimed reads and clears it.
    _update([](DiscoveryState &state) {
        state.connected = true;
        state.justClaimed = true;
    });
    try {
        co_await c.read(authControllerProvider).syncFromNasSession();
    } catch (...) {
        noteDiscovery(QStringLiteral("post-claim session sync failed; the device is claimed regardless: ")
                      + describeFailure(std::current_exception()));
    }
    co_return true;
}

// Removes the card entries of this box under an old device id (a reset NAS
// gets a new one). Only the registry key identifies the box: the default NAS
// name and addresses reused by DHCP would match another live NAS.
QCoro::Task<> DiscoveryController::_retireStaleEntry(ConnectionProfile profile, std::optional<QString> registryKey)
{
    // Without a registry key no card entry can be matched, so nothing is removed.
    if (!registryKey)
        co_return;
    AccountCardStore &store = _container.read(accountCardStoreProvider);
    std::optional<AccountCard> card;
    try {
        card = co_await store.read(false);
    } catch (...) {
        noteDiscovery(QStringLiteral("retiring stale card entries: the card could not be read: ")
                      + describeFailure(std::current_exception()));
        co_return;
    }
    if (!card)
        co_return;
    const QList<CardNasEntry> entries = card->nases();
    for (const CardNasEntry &entry : entries) {
        // Keeps the entry of the current device id and entries with a different key. For example,
        // with key K, entries old-id/K and new-id/K, and current id new-id, only old-id is
        // removed.
        if (entry.deviceId == profile.deviceId || entry.registryKey != registryKey)
            continue;
        try {
            // Each failed removal is logged and the loop moves on to the next entry.
            co_await store.removeNas(entry.deviceId);
        } catch (...) {
            noteDiscovery(QStringLiteral("retiring the stale card entry ") + entry.deviceId
                          + QStringLiteral(" failed: ") + describeFailure(std::current_exception()));
        }
    }
}

// Finishes a join or a confirmed access. The profile is kept and the state marked connected before
// the outcome is examined, so a TOTP outcome also leaves this NAS active and hands over to the
// gate. Only an authenticated outcome hydrates the identity, withdraws a revocation, syncs the
// session, marks this NAS for dashboard focus and invalidates the dashboard list. Errors here are
// not caught and reach the caller.
QCoro::Task<bool> DiscoveryController::_completeAuth(AuthGateResult result, ConnectionProfile profile)
{
    QPointer self(this);
    Container &c = _container;
    co_await _keepProfile(profile);
    if (!self)
        co_return true;
    _update([](DiscoveryState &state) { state.connected = true; });
    AuthController &auth = c.read(authControllerProvider);
    if (result.outcome != AuthGateOutcome::authenticated) {
        auth.enterTotpGate(result.outcome == AuthGateOutcome::totpSetupRequired, result.totpToken.value_or(QString()));
        co_return true;
    }
    const std::optional<QString> registryKey = result.pair ? result.pair->registryKey : std::nullopt;
    HydrationOptions options;
    options.registryKey = registryKey;
    co_await hydrateNasIdentity(c, profile, NasTouch::claimOrJoin, options);
    co_await withdrawRevocationBestEffort(c, profile.deviceId, registryKey);
    co_await auth.syncFromNasSession();
    c.read(pendingFocusNasIdProvider).set(profile.deviceId);
    c.read(dashboardNasListProvider).invalidate();
    co_return true;
}

// Leaves the connection manager pointed at the selection, which confirmLiveAccess relies on.
// pendingAccessRequest is set only after the NAS has accepted the request; errors propagate to the
// caller.
QCoro::Task<> DiscoveryController::requestLiveAccess()
{
    const std::optional<NasDevice> selected = state().selected;
    if (!selected)
        co_return;
    QPointer self(this);
    co_await _container.read(connectionManagerProvider).configure(lanProfileOf(*selected));
    const QString token = co_await _idToken();
    co_await _container.read(authRepositoryProvider).requestAccess(token);
    if (self)
        _update([](DiscoveryState &state) { state.pendingAccessRequest = true; });
}

QCoro::Task<> DiscoveryController::confirmLiveAccess(QString code)
{
    const std::optional<NasDevice> selected = state().selected;
    if (!selected)
        co_return;
    // The connection manager still points at the NAS of the request.
    const ConnectionProfile profile = lanProfileOf(*selected);
    const QString token = co_await _idToken();
    const AuthGateResult result = co_await _container.read(authRepositoryProvider).confirmAccess(token, code);
    // The profile rebuilt from the selection is used here so that _completeAuth keeps it and
    // hydrates against it.
    co_await _completeAuth(result, profile);
}

// Reads and clears the flag in one step, so only the first caller after a claim gets true;
// rearmJustClaimed sets it again.
bool DiscoveryController::consumeJustClaimed()
{
    if (!state().justClaimed)
        return false;
    _update([](DiscoveryState &state) { state.justClaimed = false; });
    return true;
}

void DiscoveryController::rearmJustClaimed()
{
    _update([](DiscoveryState &state) { state.justClaimed = true; });
}

QCoro::Task<QString> DiscoveryController::_idToken()
{
    const std::optional<QString> token = co_await _container.read(firebaseTokenProvider).refreshToken();
    // A missing token becomes an empty string, which is passed to the NAS calls as it is.
    co_return token.value_or(QString());
}

// The profile becomes the cached connection and the card's active NAS.
QCoro::Task<> DiscoveryController::_keepProfile(ConnectionProfile profile)
{
    co_await profile.persist(_container.read(secureStorageProvider));
    co_await _container.read(deviceRegistryProvider).remember(profile);
}

void DiscoveryController::_clearActiveNas()
{
    // Detached, so callers do not wait for the connection manager to be unset.
    detach(_container.read(connectionManagerProvider).configure(std::nullopt), this, discoveryComponent);
}

void DiscoveryController::_update(const std::function<void(DiscoveryState &)> &change)
{
    // The state is never edited in place: set always receives a whole new value built from a copy.
    DiscoveryState next = state();
    change(next);
    set(std::move(next));
}

const Provider<DiscoveryController> discoveryControllerProvider{
    "discoveryController", [](Container &c) { return std::make_unique<DiscoveryController>(c); }};

const Provider<CachedProfileLoader> discoveryCachedProfileProvider{"discoveryCachedProfile", [](Container &c) {
    // The loader used for scans and auto connect wraps the connection's cached profile provider.
    return std::make_unique<CachedProfileLoader>(c.read(connectionCachedProfileProvider));
}};

} // namespace kestrova
