#pragma once

#include "core/nas/p2p_details.h"
#include "core/p2p/p2p_connect_timing.h"
#include "core/p2p/p2p_failure.h"
#include "core/p2p/p2p_session.h"
#include "platform/state/provider.h"
#include "platform/time/timestamp.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace kestrova {

// The application's door to the P2P library: direct sessions keyed by a text
// (the active NAS uses the empty key, other NASes their device ids), handoff
// bases and the NAT probe. No operation throws: library problems become
// failure records or none results.
class P2PClient {
public:
    virtual ~P2PClient() = default;

    virtual QCoro::Task<std::optional<P2PSession>> connectFor(QString key, P2PDetails details, QString accessToken,
                                                              std::optional<QString> idToken,
                                                              std::optional<QString> refreshToken) = 0;
    virtual QCoro::Task<> closeFor(QString key) = 0;
    virtual QCoro::Task<> closeAll() = 0;

    virtual std::optional<P2PSession> sessionFor(const QString &key) const = 0;
    virtual std::optional<P2PFailure> lastFailureFor(const QString &key) const = 0;
    virtual std::optional<P2PConnectTiming> lastTimingFor(const QString &key) const = 0;

    virtual QCoro::Task<std::optional<QString>> handoffBase(QString key, QString fileId, Timestamp expiry) = 0;
    virtual QCoro::Task<std::optional<QString>> probeNat() = 0;

    // Why the library was last found unusable, and whether it will not load.
    virtual std::optional<QString> lastDiagnostic() const = 0;
    virtual bool libraryMissing() const = 0;

    // The active NAS's session, under the empty key.
    QCoro::Task<std::optional<P2PSession>> connect(P2PDetails details, QString accessToken,
                                                   std::optional<QString> idToken,
                                                   std::optional<QString> refreshToken)
    {
        return connectFor(QString(), std::move(details), std::move(accessToken), std::move(idToken),
                          std::move(refreshToken));
    }
    QCoro::Task<> close() { return closeFor(QString()); }
    std::optional<P2PSession> session() const { return sessionFor(QString()); }
    std::optional<P2PFailure> lastFailure() const { return lastFailureFor(QString()); }
    std::optional<P2PConnectTiming> lastTiming() const { return lastTimingFor(QString()); }
};

// The P2P client, or none where direct sessions cannot be made (the test
// harness).
using P2PClientHandle = std::shared_ptr<P2PClient>;
extern const Provider<P2PClientHandle> p2pClientProvider;

} // namespace kestrova
