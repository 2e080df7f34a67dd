/*
 * Plays back a queue of scripted outcomes, one per connectFor call, and keeps per-key sessions,
 * failures and timings. The static constructors build those outcomes. connectFor logs the call,
 * takes the next outcome, waits its delay on the clock, and updates the maps that sessionFor,
 * lastFailureFor, lastTimingFor and handoffBase read. closeFor and closeAll move sessions into
 * closedSessions.
 */
#include "support/scripted_p2p_client.h"

namespace kestrova::testing {

ScriptedP2PClient::Outcome ScriptedP2PClient::opens(int port, QString pathToken, std::chrono::milliseconds after)
{
    Outcome outcome;
    outcome.after = after;
    outcome.session = P2PSession{port, std::move(pathToken)};
    return outcome;
}

ScriptedP2PClient::Outcome ScriptedP2PClient::fails(P2PFailure failure, std::chrono::milliseconds after)
{
    Outcome outcome;
    outcome.after = after;
    outcome.failure = failure;
    return outcome;
}

ScriptedP2PClient::Outcome ScriptedP2PClient::libraryWillNotLoad()
{
    Outcome outcome;
    outcome.failure = P2PFailure::unavailable;
    outcome.libraryMissing = true;
    outcome.diagnostic = QStringLiteral("library will not load: kestrovap2p.dll: cannot open shared object file");
    return outcome;
}

QCoro::Task<std::optional<P2PSession>> ScriptedP2PClient::connectFor(QString key, P2PDetails details,
                                                                     QString accessToken,
                                                                     std::optional<QString> idToken,
                                                                     std::optional<QString> refreshToken)
{
    connects.push_back({key, details, accessToken, idToken, refreshToken});
    Outcome outcome;
    // When the script is empty, a default-constructed Outcome is played.
    if (!_script.empty()) {
        outcome = _script.front();
        _script.pop_front();
    }
    if (outcome.after.count() > 0)
        co_await _clock.sleep(outcome.after);
    // A timing is kept only when this outcome has one; otherwise any timing from an earlier
    // attempt on the key is dropped.
    if (outcome.timing)
        _timings[key] = *outcome.timing;
    else
        _timings.erase(key);
    if (outcome.session) {
        _sessions[key] = *outcome.session;
        // A success clears the key's last failure, while a failure leaves any earlier session for
        // the key in place.
        _failures.erase(key);
        co_return outcome.session;
    }
    _failures[key] = outcome.failure;
    // Library state changes only on unavailable failures, so later failures of other kinds keep
    // the last diagnostic.
    if (outcome.failure == P2PFailure::unavailable) {
        _libraryMissing = outcome.libraryMissing;
        _lastDiagnostic = outcome.diagnostic;
    }
    co_return std::nullopt;
}

QCoro::Task<> ScriptedP2PClient::closeFor(QString key)
{
    closeCalls.push_back(key);
    if (auto found = _sessions.find(key); found != _sessions.end()) {
        closedSessions.push_back(found->second);
        _sessions.erase(found);
    }
    co_return;
}

QCoro::Task<> ScriptedP2PClient::closeAll()
{
    for (const auto &[key, session] : _sessions)
        closedSessions.push_back(session);
    _sessions.clear();
    // Unlike closeFor, which only moves the key's session to closedSessions, closeAll also forgets
    // all failures and timings.
    _failures.clear();
    _timings.clear();
    co_return;
}

std::optional<P2PSession> ScriptedP2PClient::sessionFor(const QString &key) const
{
    const auto found = _sessions.find(key);
    return found == _sessions.end() ? std::nullopt : std::optional(found->second);
}

std::optional<P2PFailure> ScriptedP2PClient::lastFailureFor(const QString &key) const
{
    const auto found = _failures.find(key);
    return found == _failures.end() ? std::nullopt : std::optional(found->second);
}

std::optional<P2PConnectTiming> ScriptedP2PClient::lastTimingFor(const QString &key) const
{
    const auto found = _timings.find(key);
    return found == _timings.end() ? std::nullopt : std::optional(found->second);
}

QCoro::Task<std::optional<QString>> ScriptedP2PClient::handoffBase(QString key, QString, Timestamp)
{
    const auto session = sessionFor(key);
    if (!session)
        co_return std::nullopt;
    // The base is built from the session's port on the loopback address; the second and third
    // arguments are ignored, and a key without a session yields nullopt.
    co_return QStringLiteral("http://127.0.0.1:") + QString::number(session->port) + QStringLiteral("/h/");
}

QCoro::Task<std::optional<QString>> ScriptedP2PClient::probeNat()
{
    ++natProbes;
    co_return std::optional<QString>(natType);
}

} // namespace kestrova::testing
