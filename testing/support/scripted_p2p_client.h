#pragma once

#include "core/p2p/p2p_client.h"
#include "platform/time/clock.h"

#include <chrono>
#include <deque>
#include <map>
#include <vector>

namespace kestrova::testing {

// A P2P client whose connects follow a script in virtual time. It keeps the
// same records as the library-backed client: a session per key, the last
// failure and timing, and the library diagnosis.
class ScriptedP2PClient final : public P2PClient {
public:
    struct Outcome {
        std::chrono::milliseconds after{0};
        std::optional<P2PSession> session; // none: the connect fails with `failure`
        P2PFailure failure = P2PFailure::punch;
        std::optional<P2PConnectTiming> timing;
        bool libraryMissing = false;
        std::optional<QString> diagnostic;
    };
    struct ConnectCall {
        QString key;
        P2PDetails details;
        QString accessToken;
        std::optional<QString> idToken;
        std::optional<QString> refreshToken;
    };

    explicit ScriptedP2PClient(Clock &clock) : _clock(clock) {}

    // Connects take the queued outcomes in order; with none queued they fail at
    // the punch stage at once.
    void queueConnect(Outcome outcome) { _script.push_back(std::move(outcome)); }
    static Outcome opens(int port, QString pathToken, std::chrono::milliseconds after = {});
    static Outcome fails(P2PFailure failure, std::chrono::milliseconds after = {});
    static Outcome libraryWillNotLoad();

    QCoro::Task<std::optional<P2PSession>> connectFor(QString key, P2PDetails details, QString accessToken,
                                                      std::optional<QString> idToken,
                                                      std::optional<QString> refreshToken) override;
    QCoro::Task<> closeFor(QString key) override;
    QCoro::Task<> closeAll() override;

    std::optional<P2PSession> sessionFor(const QString &key) const override;
    std::optional<P2PFailure> lastFailureFor(const QString &key) const override;
    std::optional<P2PConnectTiming> lastTimingFor(const QString &key) const override;

    QCoro::Task<std::optional<QString>> handoffBase(QString key, QString fileId, Timestamp expiry) override;
    QCoro::Task<std::optional<QString>> probeNat() override;

    std::optional<QString> lastDiagnostic() const override { return _lastDiagnostic; }
    bool libraryMissing() const override { return _libraryMissing; }

    std::vector<ConnectCall> connects;
    // Keys of every close asked for, and of the sessions they really closed.
    std::vector<QString> closeCalls;
    std::vector<P2PSession> closedSessions;
    std::optional<QString> natType;
    int natProbes = 0;

private:
    Clock &_clock;
    std::deque<Outcome> _script;
    std::map<QString, P2PSession> _sessions;
    std::map<QString, P2PFailure> _failures;
    std::map<QString, P2PConnectTiming> _timings;
    std::optional<QString> _lastDiagnostic;
    bool _libraryMissing = false;
};

} // namespace kestrova::testing
