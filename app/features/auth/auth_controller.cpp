/*
 * AuthController holds the app's sign-in state and moves it between statuses such as loading,
 * unauthenticated, firebaseOnly, needsProfile, the two-factor gates and fullyAuthenticated. An
 * automatic sign-in runs at start-up and whenever the cloud token or the active NAS URL changes.
 * Each run takes a new generation number, and every step after an await checks it, so a run that
 * has been superseded stops without touching the state. A run reads the cloud user, guards the
 * local identity, asks the NAS to recognise the user, and otherwise falls back to a cached NAS
 * session, an adopted registered NAS, or cloud-only status. The sign-in screens enter through the
 * browser, Google, email, SMS code, two-factor and organisation methods, which reuse the same
 * recognition and apply steps. Sign-out bumps the generation, resets the state at once and
 * detaches the slower tear-downs; the end of the cloud sign-out starts the next automatic run.
 */
#include "features/auth/auth_controller.h"

#include "core/account/account_card_notifier.h"
#include "core/account/account_card_store.h"
#include "core/account/device_registry.h"
#include "core/account/registered_candidates.h"
#include "core/account/revocation_store.h"
#include "core/api/active_nas_dio.h"
#include "core/api/active_nas_token_store.h"
#include "core/api/nas_token_store.h"
#include "core/connection/connection_manager.h"
#include "core/connection/hydrate_nas_identity.h"
#include "core/connection/nas_data_plane.h"
#include "core/connection/nas_purge_generations.h"
#include "core/device/device_connectivity.h"
#include "core/discovery/local_nas_probe.h"
#include "core/discovery/nas_probes.h"
#include "core/identity/firebase_tokens.h"
#include "core/identity/install_identity.h"
#include "core/identity/local_identity_error.h"
#include "core/identity/local_identity_guard.h"
#include "core/identity/nas_hint.h"
#include "core/identity/profile_matches_host.h"
#include "core/identity/sign_out_steps.h"
#include "core/identity/user_namespace.h"
#include "core/nas/connection_profile.h"
#include "features/auth/auth_repository.h"
#include "features/auth/phone_number_rules.h"
#include "features/auth/phone_otp_service.h"
#include "features/auth/phone_verification_unfinished.h"
#include "features/settings/settings_repository.h"
#include "platform/async/bounded_wait.h"
#include "platform/async/detach.h"
#include "platform/async/shared_result.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

#include <stdexcept>

namespace kestrova {
namespace {

// Tag passed to every log line, ignored failure and detached task in this file, so they can be
// traced to sign-in.
const QString authComponent = QStringLiteral("auth");

// Absent text and text that is only whitespace both count as blank; for example "  " is blank and
// " Ada" is not.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// "Ada King Lovelace" -> ("Ada", "King Lovelace"); one word has no last name.
std::pair<QString, QString> splitDisplayName(const QString &displayName)
{
    // Splits on single spaces, so doubled spaces leave empty pieces: "Ada  King" gives first "Ada"
    // and last " King". An empty name gives two empty strings.
    const QStringList pieces = displayName.split(QLatin1Char(' '));
    const QString first = pieces.isEmpty() ? QString() : pieces.first();
    const QString last = pieces.size() < 2 ? QString() : pieces.mid(1).join(QLatin1Char(' '));
    return {first, last};
}

// Takes the state by value and returns the copy with both name fields replaced, so callers can
// chain it into setState.
AuthState withName(AuthState state, const QString &displayName)
{
    const auto [first, last] = splitDisplayName(displayName);
    state.firstName = first;
    state.lastName = last;
    return state;
}

// Conditional expressions stay out of co_await expressions: GCC 12 destroys
// their temporaries twice there.
std::optional<QString> userIdOf(const std::optional<FirebaseAuthUser> &user)
{
    // An absent user maps to an absent id, which is what the identity guard is given when no one
    // is signed in.
    if (!user)
        return std::nullopt;
    return user->uid;
}

// A fresh state with only the status set; phone, email, names, tokens and any failure message fall
// back to their defaults.
AuthState signedOutState()
{
    return AuthState{.status = AuthStatus::unauthenticated};
}

// Awaits the task and swallows any exception, reporting it through ignoreFailure under the given
// label; the task's value is discarded.
template <class T>
QCoro::Task<> ignoringFailure(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        ignoreFailure(authComponent, what);
    }
}

} // namespace

// Each change of the cloud token or active URL detaches a new automatic run; the newest run wins,
// because starting it makes the older ones stale.
AuthController::AuthController(Container &container) : _container(&container)
{
    connect(&container.read(firebaseTokenProvider), &StateNotifierBase::changed, this,
            [this] { detach(_checkAutoLogin(), this, authComponent); });
    connect(&container.read(activeUrlProvider), &StateNotifierBase::changed, this,
            [this] { detach(_checkAutoLogin(), this, authComponent); });
    // Started on the next turn, so that whoever created the controller sees
    // the initial state first.
    QMetaObject::invokeMethod(
        this, [this] { detach(_bootstrap(), this, authComponent); }, Qt::QueuedConnection);
}

// Builds a controller around a fixed state with no container; signOut and handleNasLeave check for
// the missing container, while the coroutine paths read from it.
AuthController::AuthController(AuthState fixed) : _state(std::move(fixed)) {}

AuthController::~AuthController() = default;

// An equal state emits nothing. Otherwise the old state is swapped out and sent with changed(), so
// listeners can compare the previous and current state.
void AuthController::setState(AuthState next)
{
    if (next == _state)
        return;
    const AuthState previous = std::exchange(_state, std::move(next));
    emit changed(previous);
}

bool AuthController::_isCurrentAutoLogin(quint64 generation) const
{
    return generation == _autoLoginGeneration;
}

// Generation is optional: callers outside an automatic run pass nullopt and are never stale. A run
// holding 3 becomes stale once signOut or a newer run moves the counter to 4.
bool AuthController::_stale(const Generation &generation) const
{
    return generation && !_isCurrentAutoLogin(*generation);
}

// --- automatic sign-in

QCoro::Task<> AuthController::_bootstrap()
{
    // The organisation sign-in result a served web page leaves behind does not
    // exist in this build; the automatic sign-in is all there is.
    co_await _checkAutoLogin();
}

// Failures are handled in layers. A LocalIdentityError from the current run ends the sign-in
// through _failSignIn. Any other error is logged, and a run still current and still loading then
// tries the cached-session fallback. If that also throws, the state settles on firebaseOnly so
// that start-up never stays in loading.
QCoro::Task<> AuthController::_checkAutoLogin()
{
    // The controller may be destroyed while suspended; every resume checks self before touching
    // members.
    QPointer self(this);
    co_await Completion::wait(_container->read(firebaseInitSettledProvider));
    // Until the cloud identity has signed out, a run would sign the user
    // who is leaving back in; its end starts the next run.
    if (!self || _cloudSignOutPending)
        co_return;
    // Claiming the number here makes every earlier run stale at its next check.
    const quint64 generation = ++_autoLoginGeneration;
    try {
        co_await _runAutoLogin(generation);
        co_return;
    } catch (const LocalIdentityError &error) {
        if (self && _isCurrentAutoLogin(generation))
            _failSignIn(QString::fromUtf8(error.what()));
        co_return;
    } catch (...) {
        if (!self)
            co_return;
        bugReportLog(authComponent, LogLevel::warn, QStringLiteral("automatic sign-in failed"));
    }
    // Only a run that left the state in loading gets the fallback; a status already set, such as
    // unauthenticated, is kept.
    if (!_isCurrentAutoLogin(generation) || _state.status != AuthStatus::loading)
        co_return;
    try {
        co_await _fallbackToCachedSessionOrFirebaseOnly(generation);
    } catch (...) {
        if (self && _isCurrentAutoLogin(generation) && _state.status == AuthStatus::loading) {
            AuthState next = _state;
            next.status = AuthStatus::firebaseOnly;
            setState(std::move(next));
        }
    }
}

QCoro::Task<> AuthController::_runAutoLogin(quint64 generation)
{
    QPointer self(this);
    // The generation is checked after every await below, because sign-out or a newer run may have
    // started meanwhile.
    const std::optional<FirebaseAuthUser> user = co_await _container->read(firebaseAuthServiceProvider).getCurrentUser();
    if (!self || !_isCurrentAutoLogin(generation))
        co_return;
    // No cloud user means nobody is signed in, so the state becomes the plain signed-out state.
    if (!user) {
        setState(signedOutState());
        co_return;
    }
    // Can throw LocalIdentityError, which _checkAutoLogin turns into a stopped sign-in.
    co_await _container->read(localIdentityGuardProvider).ensure(user->uid);
    if (!self || !_isCurrentAutoLogin(generation))
        co_return;
    AuthState next = _state;
    // Once true, phoneVerified stays true; a cloud phone number also sets it. A phone already in
    // the state is kept over the cloud one.
    next.phoneVerified = next.phoneVerified || user->phoneNumber.has_value();
    if (!next.phone)
        next.phone = user->phoneNumber;
    setState(std::move(next));

    // Three paths: no token renews it; a token with an active NAS URL recognises with a fresh
    // token, or the cached one if the refresh gives none; a token without a URL goes to the
    // offline fallback.
    const QString token = _container->read(firebaseTokenProvider).value();
    if (token.isEmpty()) {
        co_await _recognizeWithoutToken(generation);
    } else if (!_container->read(activeUrlProvider).value().isEmpty()) {
        const std::optional<QString> fresh = co_await _container->read(freshFirebaseIdTokenProvider)();
        if (!self || !_isCurrentAutoLogin(generation))
            co_return;
        co_await _autoRecognize(fresh.value_or(token), generation);
    } else {
        co_await _autoRecognizeOffline(generation);
    }
}

// No token yet: renew it. A token that arrives is published and starts the
// next run. A renewal that is still under way while the device is online may
// yet bring one, so the run waits for its end; when it ends without a token
// the offline path settles the state, so that start-up never hangs.
QCoro::Task<> AuthController::_recognizeWithoutToken(quint64 generation)
{
    QPointer self(this);
    FirebaseTokenNotifier &tokens = _container->read(firebaseTokenProvider);
    // Shared so that the renewal's completion can be awaited twice: first within the limit, then
    // without one.
    auto renewal = share(tokens.refreshToken());
    const bool inTime = co_await completesWithin(_container->read(clockProvider), tokenRenewalLimit,
                                                 renewal->completion());
    // A non-empty token means the renewal published one; that change already started a new run
    // through the constructor's connection, so this run stops.
    if (!self || !_isCurrentAutoLogin(generation) || !tokens.value().isEmpty())
        co_return;
    // Offline, or finished within the limit without a token: nothing more is coming, so go
    // straight to the offline path.
    if (!inTime && _container->read(deviceOnlineProvider).value()) {
        co_await Completion::wait(renewal->completion());
        if (!self || !_isCurrentAutoLogin(generation) || !tokens.value().isEmpty())
            co_return;
    }
    co_await _autoRecognizeOffline(generation);
}

QCoro::Task<> AuthController::_autoRecognizeOffline(quint64 generation)
{
    // A state that is already fully authenticated is left as it is.
    if (_isCurrentAutoLogin(generation) && _state.status != AuthStatus::fullyAuthenticated)
        co_await _fallbackToCachedSessionOrFirebaseOnly(generation);
}

QCoro::Task<> AuthController::_autoRecognize(QString idToken, Generation generation)
{
    // _recognized latches once the NAS has given a usable answer, so later runs skip recognition
    // until something clears it.
    if (_stale(generation) || _recognized)
        co_return;
    QPointer self(this);
    // The claim epoch is read before the request, so any claim that ends while it runs can be
    // detected afterwards.
    const quint64 epoch = _claimEpoch;
    std::optional<RecognizeResult> result;
    try {
        // A failed request leaves result empty, which leads to the cached-session fallback below.
        result = co_await _container->read(authRepositoryProvider).recognize(idToken);
    } catch (...) {
        bugReportLog(authComponent, LogLevel::info, QStringLiteral("recognition failed; trying the cached session"));
    }
    if (!self || _stale(generation))
        co_return;
    if (!result) {
        co_await _fallbackToCachedSessionOrFirebaseOnly(generation);
        co_return;
    }
    // Set before the branches await, so a run that overlaps this one skips recognition.
    _recognized = true;
    switch (result->status) {
    case RecognizeResultStatus::found:
        co_await _applyFoundRecognize(generation, result->pair->registryKey);
        co_return;
    case RecognizeResultStatus::totpRequired:
    case RecognizeResultStatus::totpSetupRequired:
        enterTotpGate(result->status == RecognizeResultStatus::totpSetupRequired, result->totpToken.value_or(QString()));
        co_return;
    case RecognizeResultStatus::notFound:
        break;
    }
    // Example: epoch 5 is read, endClaim runs during recognize and moves it to 6, so the notFound
    // answer is dropped and the latch cleared for the next run to ask again.
    if (_claimDepth > 0 || _claimEpoch != epoch) {
        // The answer may predate the claim that is making this user a member.
        _recognized = false;
        co_return;
    }
    const std::optional<ConnectionProfile> &profile = _container->read(connectionManagerProvider).profile();
    const QString deviceId = profile ? profile->deviceId : QString();
    // Awaited on their own lines: GCC 12 mishandles a co_await inside a short-circuit.
    bool removed = false;
    // Counts as removal only when the profile's NAS answers at the current URL with that same
    // device id.
    if (!deviceId.isEmpty())
        removed = co_await _rejectionCameFromProfileNas(deviceId);
    if (!self || _stale(generation))
        co_return;
    if (removed) {
        co_await _forgetRejectingNas(generation);
        co_return;
    }
    // The refusal was not shown to come from the profile's NAS, so the latch is cleared and the
    // run takes the fallback.
    _recognized = false;
    co_await _fallbackToCachedSessionOrFirebaseOnly(generation);
}

// The user was removed from the profile's NAS: drop it from the card and go
// on with another registered NAS, or without one.
QCoro::Task<> AuthController::_forgetRejectingNas(Generation generation)
{
    QPointer self(this);
    // Both callers reach this point only after reading a non-empty device id from the profile, and
    // this reads the profile again.
    const QString deviceId = _container->read(connectionManagerProvider).profile()->deviceId;
    _container->read(nasPurgeGenerationsProvider).forget(deviceId);
    co_await ignoringFailure(_container->read(accountCardStoreProvider).removeNas(deviceId),
                             QStringLiteral("removing the NAS that refused the user from the card"));
    if (!self || _stale(generation))
        co_return;
    // Another registered NAS is adopted when possible; otherwise the status is chosen without one.
    if (co_await _adoptRegisteredDevice(generation))
        co_return;
    if (self)
        co_await _setFirebaseOnlyStatus(generation);
}

QCoro::Task<bool> AuthController::_rejectionCameFromProfileNas(QString deviceId)
{
    // An empty connection URL or a failed probe both count as "not from the profile's NAS".
    const QString url = _container->read(connectionStateProvider).value().url;
    if (url.isEmpty())
        co_return false;
    try {
        const std::optional<QString> reported = co_await _container->read(nasDeviceIdProbeProvider)(url, deviceId);
        co_return reported == deviceId;
    } catch (...) {
        co_return false;
    }
}

// The NAS accepted the identity. Reads the NAS profile, checks the local identity again against
// the current cloud user, and syncs the account card. It then picks a status: a NAS display name
// gives fullyAuthenticated; otherwise a cloud display name is written to the NAS first; with
// neither, the status is needsProfile.
QCoro::Task<> AuthController::_applyFoundRecognize(Generation generation, std::optional<QString> registryKey)
{
    QPointer self(this);
    try {
        SettingsRepository &settings = _container->read(settingsRepositoryProvider);
        const UserProfile nasProfile = co_await settings.getProfile();
        if (!self || _stale(generation))
            co_return;
        const std::optional<FirebaseAuthUser> user =
            co_await _container->read(firebaseAuthServiceProvider).getCurrentUser();
        if (!self || _stale(generation))
            co_return;
        co_await _container->read(localIdentityGuardProvider).ensure(userIdOf(user));
        if (!self || _stale(generation))
            co_return;
        // The registry key from the NAS profile wins; the one the caller passed is used only when
        // the profile has none.
        std::optional<QString> key = nasProfile.registryKey;
        if (!key)
            key = registryKey;
        co_await _syncCardWithConnectedNas(settings, nasProfile, key);
        if (!self || _stale(generation))
            co_return;

        AuthState next = _state;
        next.email = nasProfile.email;
        if (!nasProfile.displayName.isEmpty()) {
            next.status = AuthStatus::fullyAuthenticated;
            setState(withName(std::move(next), nasProfile.displayName));
        } else if (user && user->displayName && !user->displayName->isEmpty()) {
            // A failed update is ignored. The state is then copied again from _state, because the
            // await may have let other changes land.
            co_await ignoringFailure(settings.updateProfile(nasProfile.email, *user->displayName),
                                     QStringLiteral("giving the NAS the cloud name"));
            if (!self || _stale(generation))
                co_return;
            next = _state;
            next.email = nasProfile.email;
            next.status = AuthStatus::fullyAuthenticated;
            setState(withName(std::move(next), *user->displayName));
        } else {
            next.status = AuthStatus::needsProfile;
            setState(std::move(next));
        }
    } catch (const LocalIdentityError &) {
        // Never signed in over what the previous user left behind.
        throw;
    } catch (...) {
        // Any other failure after acceptance still counts as signed in, unless this run has been
        // superseded.
        if (!self || _stale(generation))
            co_return;
        // The NAS accepted the identity; only its profile could not be read.
        AuthState next = _state;
        next.status = AuthStatus::fullyAuthenticated;
        setState(std::move(next));
    }
}

// Refreshes the connected NAS's stored identity with the profile's role and registry key, then
// reconciles the account card with the NAS profile. A card profile with a non-blank name wins and
// is pushed to the NAS when its name, email or avatar differs. With no card profile, a named NAS
// profile is written to the card. A card read that fails counts as no card.
QCoro::Task<> AuthController::_syncCardWithConnectedNas(SettingsRepository &settings, UserProfile nasProfile,
                                                         std::optional<QString> registryKey)
{
    QPointer self(this);
    if (const auto &profile = _container->read(connectionManagerProvider).profile()) {
        HydrationOptions options;
        options.role = nasProfile.role;
        options.registryKey = registryKey;
        co_await hydrateNasIdentity(*_container, *profile, NasTouch::returningLogin, std::move(options));
        if (!self)
            co_return;
    }
    std::optional<AccountCard> card;
    try {
        card = co_await _container->read(accountCardStoreProvider).read(true);
    } catch (...) {
        ignoreFailure(authComponent, QStringLiteral("reading the account card"));
    }
    if (!self)
        co_return;
    const std::optional<CardProfile> cardProfile = card ? card->profile() : std::nullopt;
    if (cardProfile && !cardProfile->displayName.trimmed().isEmpty()) {
        // An avatar counts only when the card has one; a card without an avatar never overrides
        // the NAS's avatar.
        const bool avatarDiffers = cardProfile->avatarUrl && cardProfile->avatarUrl != nasProfile.avatarUrl;
        if (cardProfile->displayName != nasProfile.displayName || cardProfile->email != nasProfile.email
            || avatarDiffers) {
            co_await ignoringFailure(
                settings.updateProfile(cardProfile->email, cardProfile->displayName, cardProfile->avatarUrl),
                QStringLiteral("giving the NAS the card's profile"));
        }
    } else if (!cardProfile && !nasProfile.displayName.isEmpty()) {
        // The phone comes from the state, or is empty; the timestamp is the clock's current time
        // in UTC.
        CardProfile written{.displayName = nasProfile.displayName,
                            .email = nasProfile.email,
                            .phone = _state.phone.value_or(QString()),
                            .avatarUrl = nasProfile.avatarUrl,
                            .updatedAt = _container->read(clockProvider).now().toUtc()};
        co_await ignoringFailure(_container->read(accountCardStoreProvider).writeProfile(std::move(written)),
                                 QStringLiteral("writing the NAS profile to the card"));
    }
}

// Returns false when there is no last known device or the run went stale. Otherwise it configures
// the chosen profile, sets fullyAuthenticated, starts a card refresh and returns true.
QCoro::Task<bool> AuthController::_adoptRegisteredDevice(Generation generation)
{
    QPointer self(this);
    const std::optional<ConnectionProfile> lastKnown = co_await _container->read(deviceRegistryProvider).lastKnown();
    if (!self || _stale(generation) || !lastKnown)
        co_return false;
    const QList<ConnectionProfile> registered = co_await _container->read(registeredNasProfilesProvider)();
    if (!self || _stale(generation))
        co_return false;

    std::optional<ConnectionProfile> chosen;
    // A NAS hint, when there is one, picks the first registered profile whose host matches it.
    if (const std::optional<QString> hint = _container->read(nasHintProvider).take()) {
        for (const ConnectionProfile &profile : registered) {
            if (profileMatchesHost(profile, *hint)) {
                chosen = profile;
                break;
            }
        }
    }
    // Probing happens only when there are several profiles. With one or none, and no hint match,
    // the last known profile is configured rather than the single registered one.
    if (!chosen && registered.size() > 1) {
        chosen = co_await _probeRegisteredProfiles(registered, generation);
        if (!self || _stale(generation))
            co_return false;
    }
    co_await _container->read(connectionManagerProvider).configure(chosen.value_or(*lastKnown));
    if (!self || _stale(generation))
        co_return false;
    AuthState next = _state;
    next.status = AuthStatus::fullyAuthenticated;
    setState(std::move(next));
    _startAccountCardRefresh();
    co_return true;
}

// The first registered NAS that answers as itself at one of its addresses.
QCoro::Task<std::optional<ConnectionProfile>> AuthController::_probeRegisteredProfiles(
    QList<ConnectionProfile> registered, Generation generation)
{
    // Tries each profile's candidate URLs in order; a probe that throws counts as no answer.
    // Staleness is checked after each profile's URLs, not after each URL.
    QPointer self(this);
    const std::optional<QString> servingOrigin = _container->read(servingOriginProvider);
    const NasIdentityProbe probe = _container->read(nasIdentityProbeProvider);
    for (const ConnectionProfile &profile : registered) {
        for (const QString &url : candidateUrlsFor(profile.lan, servingOrigin)) {
            bool answered = false;
            try {
                answered = co_await probe(url, profile.deviceId);
            } catch (...) {
                answered = false;
            }
            if (answered)
                co_return profile;
        }
        if (!self || _stale(generation))
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

// Ends in needsProfile only when both the cloud display name and the card's name are blank;
// otherwise firebaseOnly.
QCoro::Task<> AuthController::_setFirebaseOnlyStatus(Generation generation)
{
    QPointer self(this);
    const std::optional<FirebaseAuthUser> user = co_await _container->read(firebaseAuthServiceProvider).getCurrentUser();
    if (!self || _stale(generation))
        co_return;
    std::optional<QString> cardName;
    // A card read that does not finish within cardReadLimit gives no card name, so a slow store
    // cannot hold the status back.
    const auto card = co_await valueWithin(_container->read(clockProvider), cardReadLimit,
                                           _container->read(accountCardStoreProvider).read(true));
    if (!self || _stale(generation))
        co_return;
    if (card && *card && (*card)->profile())
        cardName = (*card)->profile()->displayName;
    AuthState next = _state;
    // Example: no cloud name but a card name "Ada" gives firebaseOnly; both blank gives
    // needsProfile.
    next.status = isBlank(user ? user->displayName : std::nullopt) && isBlank(cardName) ? AuthStatus::needsProfile
                                                                                        : AuthStatus::firebaseOnly;
    setState(std::move(next));
}

// Tries a cached NAS session first, then adopting a registered NAS, and ends with the cloud-only
// status choice.
QCoro::Task<> AuthController::_fallbackToCachedSessionOrFirebaseOnly(Generation generation)
{
    QPointer self(this);
    const bool cached = co_await _hasCachedNasSession(generation);
    if (!self || _stale(generation))
        co_return;
    if (cached) {
        AuthState next = _state;
        next.status = AuthStatus::fullyAuthenticated;
        setState(std::move(next));
        co_return;
    }
    if (co_await _adoptRegisteredDevice(generation))
        co_return;
    if (self)
        co_await _setFirebaseOnlyStatus(generation);
}

QCoro::Task<bool> AuthController::_hasCachedNasSession(Generation generation)
{
    QPointer self(this);
    const std::optional<QString> access = co_await _container->read(tokenStoreProvider).access();
    if (!self || _stale(generation))
        co_return false;
    // A cached session needs both a stored NAS access token and a configured connection profile.
    co_return access.has_value() && _container->read(connectionManagerProvider).profile().has_value();
}

// --- what discovery and the sign-in screens call

QCoro::Task<> AuthController::syncFromNasSession()
{
    // Runs outside any automatic run, so the generation is nullopt and never stale; the latch is
    // cleared so the NAS is asked again. Without a cloud token nothing happens.
    const QString token = _container->read(firebaseTokenProvider).value();
    if (token.isEmpty())
        co_return;
    _recognized = false;
    co_await _autoRecognize(token, std::nullopt);
}

// The token is stored in the state, where completeTotpLogin requires it.
void AuthController::enterTotpGate(bool setupRequired, QString totpToken)
{
    AuthState next = _state;
    next.status = setupRequired ? AuthStatus::totpSetupRequired : AuthStatus::totpRequired;
    next.totpToken = std::move(totpToken);
    setState(std::move(next));
}

void AuthController::beginClaim()
{
    // While the depth is above zero, automatic recognition ignores notFound answers.
    ++_claimDepth;
}

void AuthController::endClaim()
{
    // The depth never goes below zero, but the epoch moves on every call, so any recognition
    // started before it is treated as outdated.
    if (_claimDepth > 0)
        --_claimDepth;
    ++_claimEpoch;
}

QCoro::Task<> AuthController::signInWithBrowser()
{
    QPointer self(this);
    // A browser sign-in is the one path that takes the phone from the credential.
    FirebaseAuthCredential credential = co_await _container->read(firebaseAuthServiceProvider).signInWithBrowser();
    if (self)
        co_await _finishCloudSignIn(std::move(credential), std::nullopt, true);
}

QCoro::Task<> AuthController::signInWithGoogle()
{
    QPointer self(this);
    FirebaseAuthCredential credential = co_await _container->read(firebaseAuthServiceProvider).signInWithGoogle();
    if (self)
        co_await _finishCloudSignIn(std::move(credential), std::nullopt, false);
}

QCoro::Task<> AuthController::signInWithEmail(QString email, QString password)
{
    QPointer self(this);
    // The typed email is kept as a fallback for a credential user without an email.
    FirebaseAuthCredential credential =
        co_await _container->read(firebaseAuthServiceProvider).signInWithEmailAndPassword(email, password);
    if (self)
        co_await _finishCloudSignIn(std::move(credential), email, false);
}

// The identity guard runs first: a failure there ends the sign-in here, with
// its message, before anything of the new user is shown.
QCoro::Task<> AuthController::_finishCloudSignIn(FirebaseAuthCredential credential, std::optional<QString> email,
                                                 bool fromBrowser)
{
    QPointer self(this);
    const std::optional<FirebaseAuthUser> &user = credential.user;
    co_await _container->read(localIdentityGuardProvider).ensure(userIdOf(user));
    if (!self)
        co_return;
    // Work out the name before the state changes, since it decides whether a registered NAS is
    // adopted or a profile is asked for.
    const bool hasName = user && !isBlank(user->displayName);
    AuthState next = _state;
    if (fromBrowser) {
        // On the browser path the phone is replaced even by an absent one; the other paths keep
        // the phone already in the state.
        next.phone = user ? user->phoneNumber : std::nullopt;
        next.phoneVerified = user && user->phoneNumber.has_value();
    }
    next.email = user && user->email ? user->email : email;
    next.signInFailure.reset();
    setState(std::move(next));

    // The generation is read, not bumped. If an automatic run starts while this one awaits, this
    // sign-in stops and leaves the status to that run.
    const quint64 generation = _autoLoginGeneration;
    // Only a user with a name tries adoption; an unnamed user always ends in needsProfile.
    if (hasName) {
        const bool adopted = co_await _adoptRegisteredDevice(generation);
        if (adopted)
            co_return;
    }
    if (!self || !_isCurrentAutoLogin(generation))
        co_return;
    next = _state;
    next.status = hasName ? AuthStatus::firebaseOnly : AuthStatus::needsProfile;
    setState(std::move(next));
    _startAccountCardRefresh();
}

QCoro::Task<> AuthController::sendOtp(QString phone)
{
    QPointer self(this);
    const std::optional<FirebaseAuthUser> user = co_await _container->read(firebaseAuthServiceProvider).getCurrentUser();
    // A cloud user who is already signed in links the phone; with no user, the code signs in.
    const OtpPurpose purpose = user ? OtpPurpose::link : OtpPurpose::signIn;
    OtpRequest request = co_await _container->read(phoneOtpServiceProvider).requestCode(purpose, phone);
    if (!self)
        co_return;
    // The request is kept for verifyOtp and otpMaskedPhone, and the typed phone goes into the
    // state.
    _pendingOtpRequest = std::move(request);
    AuthState next = _state;
    next.phone = phone;
    setState(std::move(next));
}

std::optional<QString> AuthController::otpMaskedPhone() const
{
    if (!_pendingOtpRequest)
        return std::nullopt;
    // Built only from the last two digits the request keeps.
    return maskedPhone(_pendingOtpRequest->last2);
}

QCoro::Task<bool> AuthController::verifyOtp(QString code)
{
    // Without a pending request there is nothing to confirm, and no error message is set.
    if (!_pendingOtpRequest)
        co_return false;
    QPointer self(this);
    _lastOtpError.reset();
    try {
        // A refusal or an unfinished verification leaves a message for the screen; any other error
        // is only logged.
        co_await _container->read(phoneOtpServiceProvider).confirmCode(*_pendingOtpRequest, code);
    } catch (const PhoneOtpException &refusal) {
        if (self)
            _lastOtpError = refusal.message();
        co_return false;
    } catch (const PhoneVerificationUnfinished &) {
        if (self)
            _lastOtpError = PhoneVerificationUnfinished::message();
        co_return false;
    } catch (...) {
        ignoreFailure(authComponent, QStringLiteral("checking the SMS code"));
        co_return false;
    }
    if (!self)
        co_return false;

    // The code was accepted: whatever fails from here is not a wrong code.
    std::optional<FirebaseAuthUser> user;
    std::optional<QString> idToken;
    try {
        FirebaseAuthService &auth = _container->read(firebaseAuthServiceProvider);
        user = co_await auth.getCurrentUser();
        co_await _container->read(localIdentityGuardProvider).ensure(userIdOf(user));
        // If the guard or the token read fails after the code was accepted, the screen sees the
        // unfinished-verification message rather than a wrong-code one.
        idToken = co_await auth.getIdToken();
    } catch (...) {
        ignoreFailure(authComponent, QStringLiteral("starting the session of a confirmed phone"));
        if (self)
            _lastOtpError = PhoneVerificationUnfinished::message();
        co_return false;
    }
    if (!self)
        co_return false;
    AuthState next = _state;
    next.phoneVerified = true;
    if (user && user->phoneNumber)
        next.phone = user->phoneNumber;
    setState(std::move(next));

    // An absent id token is sent as an empty string and left for recognize to answer.
    co_await _recognizeAfterPhone(idToken.value_or(QString()));
    if (!self)
        co_return false;
    _startAccountCardRefresh();
    co_return true;
}

// Unlike the automatic path, a non-member answer counts even while a claim
// runs, and whether this install was recognised before does not matter.
QCoro::Task<> AuthController::_recognizeAfterPhone(QString idToken)
{
    QPointer self(this);
    std::optional<RecognizeResult> result;
    try {
        result = co_await _container->read(authRepositoryProvider).recognize(idToken);
    } catch (...) {
        ignoreFailure(authComponent, QStringLiteral("recognition after the phone step"));
    }
    if (!self)
        co_return;
    try {
        if (!result) {
            // Passing nullopt makes these steps immune to generation checks, so a later automatic
            // run cannot cut them short.
            co_await _fallbackToCachedSessionOrFirebaseOnly(std::nullopt);
            co_return;
        }
        switch (result->status) {
        case RecognizeResultStatus::found:
            co_await _applyFoundRecognize(std::nullopt, result->pair->registryKey);
            co_return;
        case RecognizeResultStatus::totpRequired:
        case RecognizeResultStatus::totpSetupRequired:
            enterTotpGate(result->status == RecognizeResultStatus::totpSetupRequired,
                          result->totpToken.value_or(QString()));
            co_return;
        case RecognizeResultStatus::notFound:
            break;
        }
        const std::optional<ConnectionProfile> &profile = _container->read(connectionManagerProvider).profile();
        const QString deviceId = profile ? profile->deviceId : QString();
        bool fromProfileNas = false;
        if (!deviceId.isEmpty())
            fromProfileNas = co_await _rejectionCameFromProfileNas(deviceId);
        if (!self)
            co_return;
        if (fromProfileNas)
            co_await _forgetRejectingNas(std::nullopt);
        else
            co_await _setFirebaseOnlyStatus(std::nullopt);
    } catch (...) {
        if (!self)
            co_return;
        ignoreFailure(authComponent, QStringLiteral("settling the status after the phone step"));
    }
    // A last guard: if every branch above left the state loading, for example after an exception,
    // the fallback settles it.
    if (self && _state.status == AuthStatus::loading)
        co_await _fallbackToCachedSessionOrFirebaseOnly(std::nullopt);
}

QCoro::Task<> AuthController::completeProfile(QString email, QString firstName, QString lastName)
{
    QPointer self(this);
    // The name is joined with one space, so an empty last name leaves a trailing space: "Ada" and
    // "" give "Ada ".
    const QString displayName = firstName + QLatin1Char(' ') + lastName;
    FirebaseAuthService &auth = _container->read(firebaseAuthServiceProvider);
    const std::optional<FirebaseAuthUser> user = co_await auth.getCurrentUser();
    co_await _container->read(localIdentityGuardProvider).ensure(userIdOf(user));
    // The identity guard and the cloud update can throw, which ends the call before the card or
    // the state change.
    co_await auth.updateProfile(displayName, email);
    if (!self)
        co_return;
    CardProfile card{.displayName = displayName,
                     .email = email,
                     .phone = _state.phone.value_or(QString()),
                     .updatedAt = _container->read(clockProvider).now().toUtc()};
    // A card write failure is ignored, but a failed NAS profile update below is passed on to the
    // caller.
    co_await ignoringFailure(_container->read(accountCardStoreProvider).writeProfile(std::move(card)),
                             QStringLiteral("writing the profile to the card"));
    if (!self)
        co_return;
    // With a NAS session the NAS gets the profile and the status becomes fullyAuthenticated;
    // without one a registered NAS is adopted, or the status becomes firebaseOnly.
    const bool hasNasSession = (co_await _container->read(tokenStoreProvider).access()).has_value();
    if (hasNasSession)
        co_await _container->read(settingsRepositoryProvider).updateProfile(email, displayName);
    if (!self)
        co_return;
    AuthState next = _state;
    next.firstName = firstName;
    next.lastName = lastName;
    next.email = email;
    if (hasNasSession)
        next.status = AuthStatus::fullyAuthenticated;
    setState(std::move(next));
    if (hasNasSession)
        co_return;
    const bool adopted = co_await _adoptRegisteredDevice(std::nullopt);
    if (adopted || !self)
        co_return;
    next = _state;
    next.status = AuthStatus::firebaseOnly;
    setState(std::move(next));
}

QCoro::Task<> AuthController::completeTotpLogin(QString code)
{
    // Callable only while a two-factor gate holds a token; otherwise a logic_error is thrown
    // before anything is awaited.
    if (!_state.totpToken)
        throw std::logic_error("completeTotpLogin called with no pending totp_token");
    QPointer self(this);
    const TokenPair pair = co_await _container->read(authRepositoryProvider).verifyTotp(code, *_state.totpToken);
    if (!self)
        co_return;
    AuthState next = _state;
    // The token is dropped once it has been used, so the gate cannot be passed twice with it.
    next.totpToken.reset();
    setState(std::move(next));
    if (const auto &profile = _container->read(connectionManagerProvider).profile()) {
        // Any revocation of this device at the connected NAS is withdrawn on a best-effort basis
        // before the profile is applied.
        co_await withdrawRevocationBestEffort(*_container, profile->deviceId, pair.registryKey);
        if (!self)
            co_return;
    }
    // No registry key is passed, so only the NAS profile's key is used.
    co_await _applyFoundRecognize(std::nullopt, std::nullopt);
    if (self)
        _startAccountCardRefresh();
}

QCoro::Task<bool> AuthController::applySSOCompletion(OIDCCompletionPayload payload)
{
    // Returns true when the payload was acted on. A success without both tokens, or a two-factor
    // request without its token, throws invalid_argument; pending and error return false.
    switch (payload.status) {
    case OIDCCompletionStatus::ok: {
        if (!payload.accessToken || !payload.refreshToken)
            throw std::invalid_argument("the organisation sign-in answered without its tokens");
        TokenPair pair;
        pair.accessToken = *payload.accessToken;
        pair.refreshToken = *payload.refreshToken;
        pair.registryKey = payload.registryKey;
        co_await completeSSOLogin(std::move(pair));
        co_return true;
    }
    case OIDCCompletionStatus::totpRequired:
    case OIDCCompletionStatus::totpSetupRequired:
        if (!payload.totpToken)
            throw std::invalid_argument("the organisation sign-in asked for two-factor without a token");
        enterTotpGate(payload.status == OIDCCompletionStatus::totpSetupRequired, *payload.totpToken);
        co_return true;
    case OIDCCompletionStatus::pending:
    case OIDCCompletionStatus::error:
        break;
    }
    co_return false;
}

QCoro::Task<> AuthController::completeSSOLogin(TokenPair pair)
{
    QPointer self(this);
    // The tokens are stored before the profile is applied; the pair's registry key counts only
    // when the NAS profile has none.
    co_await _container->read(tokenStoreProvider).save(pair.accessToken, pair.refreshToken);
    if (!self)
        co_return;
    co_await _applyFoundRecognize(std::nullopt, pair.registryKey);
    if (self)
        _startAccountCardRefresh();
}

void AuthController::clearSsoBootstrapMessage()
{
    // With no message there is nothing to clear. Otherwise the awaiting-OTP flag is reset along
    // with it.
    if (!_state.ssoMessage)
        return;
    AuthState next = _state;
    next.ssoMessage.reset();
    next.ssoAwaitingOtp = false;
    setState(std::move(next));
}

// --- tear-downs

void AuthController::signOut()
{
    // Bumping the generation stops every automatic run in flight, and clearing the latch lets the
    // next sign-in recognise again.
    ++_autoLoginGeneration;
    _recognized = false;
    // Without a container only the state can be reset.
    if (!_container) {
        setState(signedOutState());
        return;
    }
    const SignOutSteps &steps = _container->read(signOutStepsProvider);
    _lockEncryption();
    // While this flag is set, automatic runs return at once, so the user who is leaving is not
    // signed back in before the cloud sign-out ends.
    _cloudSignOutPending = true;
    // The NAS's client and tokens are taken before anything is reset, so that
    // the logout reaches the NAS that holds the session.
    detach(_logoutAtNas(), this, authComponent);

    UserNamespace &userNamespace = _container->read(userNamespaceProvider);
    // The uid is read before it is cleared, so that its cache directory can still be found.
    const std::optional<QString> signedOutUid = userNamespace.currentUserId();
    userNamespace.setCurrentUserId(std::nullopt);
    if (signedOutUid && steps.clearOpenCache)
        detach(ignoringFailure(steps.clearOpenCache(userNamespace.dirForUid(*signedOutUid)),
                               QStringLiteral("clearing the open cache")),
               this, authComponent);
    _container->read(nasDataPlaneProvider).purgeAllSessions();
    _container->read(connectionManagerProvider).signOutReset();
    // The state resets now; the detached steps after this finish on their own and may fail without
    // affecting it.
    setState(signedOutState());
    if (steps.forgetWhatScreensShow)
        steps.forgetWhatScreensShow();

    // Its end clears the pending flag and starts the next automatic run.
    detach(_signOutOfCloud(), this, authComponent);
    if (steps.unmountAll)
        detach(ignoringFailure(steps.unmountAll(), QStringLiteral("unmounting the drives")), this, authComponent);
    detach(ignoringFailure(_container->read(connectionCacheClearProvider)(),
                           QStringLiteral("forgetting the cached connection")),
           this, authComponent);
    detach(_tearDownAccountCard(), this, authComponent);
}

void AuthController::_lockEncryption()
{
    // The encryption lock is an optional step and is skipped when it is not provided.
    if (const SignOutSteps &steps = _container->read(signOutStepsProvider); steps.lockEncryption)
        steps.lockEncryption();
}

// Logs out at the NAS the session belongs to, then forgets every NAS token:
// clearing first would leave the NAS session valid.
QCoro::Task<> AuthController::_logoutAtNas()
{
    Container &container = *_container;
    // Client and token store are read before the first await; signOut starts this before resetting
    // the connection, so the logout goes to the NAS that holds the session.
    const std::shared_ptr<HttpClient> client = container.read(dioProvider).client();
    AuthRepository atSessionNas(client, container.read(tokenStoreProvider), container.read(installIdentityProvider));
    std::optional<QString> pushToken;
    if (const SignOutSteps &steps = container.read(signOutStepsProvider); steps.pushTokenForLogout) {
        try {
            // A push token that cannot be read is left out, and the logout goes ahead without it.
            pushToken = co_await steps.pushTokenForLogout();
        } catch (...) {
            ignoreFailure(authComponent, QStringLiteral("reading the push token"));
        }
    }
    co_await ignoringFailure(atSessionNas.logout(std::move(pushToken)), QStringLiteral("logging out at the NAS"));
    // Cleared only after the logout attempt, whether or not that attempt succeeded.
    co_await ignoringFailure(container.read(nasTokenStoreProvider).clearAll(),
                             QStringLiteral("forgetting the NAS tokens"));
}

QCoro::Task<> AuthController::_signOutOfCloud()
{
    QPointer self(this);
    // A failed cloud sign-out is ignored, so the pending flag below is still cleared and
    // auto-login is not blocked for good.
    co_await ignoringFailure(_container->read(firebaseAuthServiceProvider).signOut(),
                             QStringLiteral("signing out of the cloud"));
    if (!self)
        co_return;
    _cloudSignOutPending = false;
    co_await _checkAutoLogin();
}

QCoro::Task<> AuthController::_tearDownAccountCard()
{
    co_await ignoringFailure(_container->read(accountCardStoreProvider).clearLocal(),
                             QStringLiteral("forgetting the cached account card"));
}

void AuthController::_startAccountCardRefresh()
{
    // Detached: callers do not wait for the card to refresh.
    detach(_container->read(accountCardProvider).refresh(), this, authComponent);
}

void AuthController::_failSignIn(const QString &reason)
{
    bugReportLog(authComponent, LogLevel::error, QStringLiteral("sign-in stopped: ") + reason);
    // signOut resets the state, so the failure message has to be set after it, on the signed-out
    // state.
    signOut();
    AuthState next = _state;
    // The reason given by the identity guard goes into the message the screen shows.
    next.signInFailure = QStringLiteral("Sign-in was stopped because this computer still holds another "
                                        "account's data (%1). Try again.")
                             .arg(reason);
    setState(std::move(next));
}

QCoro::Task<> AuthController::handleDeviceReset(QString deviceId)
{
    QPointer self(this);
    // Stops every automatic run in flight before the device's session and cache are removed.
    ++_autoLoginGeneration;
    _recognized = false;
    _lockEncryption();
    // These steps run in order, and any failure is passed to the caller before the status changes.
    co_await _container->read(tokenStoreProvider).clear();
    co_await _container->read(connectionCacheClearProvider)();
    co_await _container->read(deviceRegistryProvider).forget(deviceId);
    // Configuring no profile leaves the controller without a NAS, which matches the firebaseOnly
    // status set below.
    co_await _container->read(connectionManagerProvider).configure(std::nullopt);
    if (!self)
        co_return;
    AuthState next = _state;
    next.status = AuthStatus::firebaseOnly;
    setState(std::move(next));
}

void AuthController::handleNasLeave()
{
    // Encryption is locked only when there is a container; the status drops to firebaseOnly either
    // way.
    if (_container)
        _lockEncryption();
    AuthState next = _state;
    next.status = AuthStatus::firebaseOnly;
    setState(std::move(next));
}

// The container builds the controller with itself, so the controller gets the connections and the
// start-up run.
const Provider<AuthController> authControllerProvider{
    "authController", [](Container &c) { return std::make_unique<AuthController>(c); }};

} // namespace kestrova
