// The direct (P2P) route: one dial at a time, a check through the new
// session before it is used, back-off after failures.

#include "core/api/token_store.h"
#include "core/connection/choose_dial_credentials.h"
#include "core/connection/connection_manager.h"
#include "core/p2p/p2p_stats.h"
#include "platform/async/bounded_wait.h"
#include "platform/async/detach.h"
#include "platform/logging/bug_report_log.h"
#include "platform/logging/ignore_failure.h"

namespace kestrova {

namespace {

// Component tag of every direct-route bug-report line; ignoreFailure and detach get _component
// instead.
const QString p2pComponent = QStringLiteral("p2p");

} // namespace

// Not due once the library was found missing, which is final, nor before an armed back-off moment;
// a moment of 40 s keeps this false at 39 s and true from 40 s on.
bool ConnectionManager::_p2pDue() const
{
    if (_p2pUnavailable)
        return false;
    return !_p2pNotBefore || _clock.now() >= *_p2pNotBefore;
}

// Each failed or abandoned direct attempt calls this; the wait comes from _p2pBackoff.arm(), and
// _p2pDue reads the resulting moment.
void ConnectionManager::_armP2pBackoff()
{
    _p2pNotBefore = _clock.now() + _p2pBackoff.arm();
}

// A recovery line is written only after a logged miss, with the silence the health record reports;
// clearing the flag lets the next miss be logged again.
void ConnectionManager::_p2pAnswered()
{
    const std::optional<Microseconds> silence = _p2pHealth.answered(_clock.now());
    if (_p2pMissLogged && silence) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*silence);
        _logP2p(LogLevel::info,
                QStringLiteral("live direct connection recovered after %1s without an answer").arg(seconds.count()));
    }
    _p2pMissLogged = false;
}

// Used when the live session is dropped, so a later session carries no silence over and its first
// miss is logged.
void ConnectionManager::_p2pForgotten()
{
    _p2pHealth.reset();
    _p2pMissLogged = false;
}

void ConnectionManager::_logP2p(LogLevel level, const QString &message) const
{
    bugReportLog(p2pComponent, level, message);
}

void ConnectionManager::_publishP2pSkip(const std::optional<QString> &reason)
{
    _p2pSkipReason.set(reason);
}

// Always published, but logged only when it differs from the last logged reason, so repeated
// checks that skip for one reason log once.
void ConnectionManager::_logP2pSkip(const QString &reason)
{
    _publishP2pSkip(reason);
    if (_lastP2pSkip == reason)
        return;
    _lastP2pSkip = reason;
    _logP2p(LogLevel::warn, QStringLiteral("direct connection not attempted: ") + reason);
}

// A failed probe goes to ignoreFailure and ends the task; no mapping logs nothing.
QCoro::Task<> ConnectionManager::_probeAndLogNat()
{
    const P2PClientHandle client = _p2p;
    if (!client)
        co_return;
    std::optional<QString> mapping;
    try {
        mapping = co_await client->probeNat();
    } catch (...) {
        ignoreFailure(_component, QStringLiteral("asking how the network maps outbound UDP"));
        co_return;
    }
    if (mapping)
        bugReportLog(p2pComponent, LogLevel::info,
                     QStringLiteral("this device's network maps outbound UDP as: ") + *mapping);
}

QCoro::Task<ConnectionManager::OptionalState> ConnectionManager::_dialNewP2pSession(ConnectionProfile profile,
                                                                                    P2PClientHandle client)
{
    // Only one dial runs at a time: a second caller gets no state and a skip reason instead of
    // waiting.
    if (_dialing) {
        _logP2pSkip(QStringLiteral("another direct-connection attempt is still in flight"));
        co_return std::nullopt;
    }
    QPointer self(this);
    _dialing = true;
    // A fresh allocation makes each dial's token unequal to every other; _dialStillCounts and
    // _closeDialedSession compare it.
    const DialToken token = std::make_shared<int>(0);
    _dialToken = token;

    // Shared so the dial runs on after a timeout; its token is then dropped below, so it fails
    // _dialStillCounts and closes any session it opens later.
    const auto dial = share(_dialNewP2pSessionLocked(profile, client, token));
    const bool inTime = co_await completesWithin(_clock, dialLimit, dial->completion());
    if (!self)
        co_return std::nullopt;
    // Cleared only while the token is still this dial's, so a token replaced or reset elsewhere is
    // left alone.
    if (_dialToken == token) {
        _dialToken.reset();
        _dialing = false;
    }
    if (!inTime) {
        _logP2p(LogLevel::warn, QStringLiteral("a direct-connection attempt never returned"));
        _armP2pBackoff();
        co_return std::nullopt;
    }
    // _dialGuarded turns a rethrown failure into no state.
    co_return dial->get(); // a failure passes to the caller
}

// The result of a dial counts only if generation, episode and token are all unchanged since it
// began.
bool ConnectionManager::_dialStillCounts(quint64 generation, quint64 episode, const DialToken &token) const
{
    return generation == _generation && episode == _episode && _dialToken == token;
}

QCoro::Task<ConnectionManager::OptionalState>
ConnectionManager::_dialNewP2pSessionLocked(ConnectionProfile profile, P2PClientHandle client, DialToken token)
{
    QPointer self(this);
    // Named before the await: GCC 12 destroys a lambda temporary inside a
    // co_await expression twice.
    const std::function<void()> signable = [this] {
        _lastP2pSkip.reset();
        _publishP2pSkip(std::nullopt);
    };
    const std::optional<DialCredentials> credentials =
        co_await chooseDialCredentials(_activeTokens, _freshIdToken, _clock, this, signable);
    if (!self)
        co_return std::nullopt;
    if (!credentials) {
        _logP2pSkip(QStringLiteral("no stored sign-in for this NAS"));
        co_return std::nullopt;
    }

    // Captured before connecting, so a profile change or a dropped token during the connect is
    // caught below.
    const quint64 generation = _generation;
    const quint64 episode = _episode;
    detach(_stats.recordAttempt(), this, _component);
    const std::optional<P2PSession> session = co_await client->connect(profile.p2p, credentials->accessToken,
                                                                       credentials->idToken, credentials->refreshToken);
    if (!self)
        co_return std::nullopt;
    if (const std::optional<P2PConnectTiming> timing = client->lastTiming())
        _logP2p(LogLevel::info, timing->toLogMessage());

    // A stale dial closes what it opened and arms no back-off, since the route itself did not
    // fail.
    if (!_dialStillCounts(generation, episode, token)) {
        if (session)
            co_await _closeDialedSession(client, token);
        co_return std::nullopt;
    }

    if (!session) {
        const std::optional<P2PFailure> failure = client->lastFailure();
        const std::optional<QString> diagnostic = client->lastDiagnostic();
        // The diagnostic is logged only for the unavailable stage.
        if (failure == P2PFailure::unavailable && diagnostic)
            _logP2p(LogLevel::error, QStringLiteral("direct connection unavailable: ") + *diagnostic);
        if (client->libraryMissing()) {
            // No attempt follows for the life of the manager, so no back-off.
            _p2pUnavailable = true;
            _logP2pSkip(QStringLiteral("direct connection is not available in this build"));
            co_return std::nullopt;
        }
        _logP2p(LogLevel::error, QStringLiteral("direct connection failed at stage: ") +
                                     (failure ? p2pFailureName(*failure) : QStringLiteral("unknown")));
        _armP2pBackoff();
        co_return std::nullopt;
    }

    // _tickProbe records a failure reason for this URL in _probeFailures, read back below when the
    // NAS does not answer.
    const QString url = session->loopbackBase();
    const bool answered = co_await _tickProbe(self, url);
    if (!self)
        co_return std::nullopt;
    // The profile may have been replaced while the NAS was asked: a session
    // of the old NAS must not become the live one.
    if (!_dialStillCounts(generation, episode, token)) {
        co_await _closeDialedSession(client, token);
        co_return std::nullopt;
    }
    if (answered) {
        detach(_stats.recordSuccess(), this, _component);
        // Once _p2pUrl is set, _closeDialedSession refuses to close, so later dials cannot close
        // the new live session.
        _p2pUrl = url;
        _p2pAnswered();
        _p2pBackoff.connected(_clock.now());
        _logP2p(LogLevel::info, QStringLiteral("direct connection established"));
        NasConnectionState state;
        state.transport = ConnTransport::p2pDirect;
        state.url = url;
        co_return state;
    }
    // take removes the reason so it is not reused for a later probe of the same URL.
    const std::optional<QString> why = _probeFailures.contains(url) ? std::optional(_probeFailures.take(url)) : std::nullopt;
    QString line = QStringLiteral("direct session opened but the NAS did not answer through it");
    if (why)
        line += QStringLiteral(": ") + *why;
    _logP2p(LogLevel::error, line);
    // Closed before the back-off is armed; the manager may be gone after the await.
    co_await _closeDialedSession(client, token);
    if (!self)
        co_return std::nullopt;
    _armP2pBackoff();
    co_return std::nullopt;
}

// Example: after a timeout dropped the token, _dialToken is empty and no live URL is set, so the
// late session is closed.
QCoro::Task<> ConnectionManager::_closeDialedSession(P2PClientHandle client, DialToken token)
{
    // Only the dial that owns the session may close it, and never a live one.
    if ((_dialToken && _dialToken != token) || _p2pUrl)
        co_return;
    co_await client->close();
}

} // namespace kestrova
