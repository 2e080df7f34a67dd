#pragma once

#include "core/p2p/p2p_client.h"

#include <QObject>

#include <map>

namespace kestrova {

// The P2P client over the real library. Every library call runs on a fresh
// background worker, so the UI thread never blocks; the records (sessions,
// last failures, last timings) are kept here, on the UI thread.
class FfiP2PClient : public QObject, public P2PClient {
    Q_OBJECT
public:
    // `programDirectory` is where the library is looked for (beside the
    // program and in its "native" folder).
    explicit FfiP2PClient(QString programDirectory, QString signalUrl);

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

    // The configuration document of one connect (flat texts).
    static Json buildConnectConfig(const QString &key, const QString &signalUrl, const P2PDetails &details,
                                   const QString &accessToken, const std::optional<QString> &idToken,
                                   const std::optional<QString> &refreshToken);
    static std::optional<P2PConnectTiming> timingFrom(const Json &result);
    static P2PFailure stageToFailure(const Json &result);
    // "http://127.0.0.1:<port>/h/<22 key characters>", or nothing for any other path.
    static std::optional<QString> handoffBaseFrom(int port, const std::optional<QString> &path);

private:
    QString _programDirectory;
    QString _signalUrl;
    std::map<QString, P2PSession> _sessions;
    std::map<QString, P2PFailure> _failures;
    std::map<QString, P2PConnectTiming> _timings;
    std::optional<QString> _lastDiagnostic;
    bool _libraryMissing = false;
};

} // namespace kestrova
