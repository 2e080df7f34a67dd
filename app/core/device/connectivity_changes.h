#pragma once

#include "platform/network/connectivity_reporter.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace kestrova {

// The platform's stream of connectivity reports, each report differing from
// the one before it. Errors of the stream end it without a report.
class ConnectivityChanges : public QObject {
    Q_OBJECT
public:
    // Without a reporter the stream has no events.
    explicit ConnectivityChanges(ConnectivityReporter *reporter = nullptr);

signals:
    void reported(const kestrova::ConnectivityKinds &kinds);

private:
    std::optional<ConnectivityKinds> _last;
};

// Asks the platform once for the current report; fails when it cannot tell.
using ConnectivityCheck = std::function<QCoro::Task<ConnectivityKinds>()>;

// Under the automated-test environment: a stream without events and an empty
// report.
extern const Provider<ConnectivityChanges> connectivityChangesProvider;
extern const Provider<ConnectivityCheck> connectivityCheckProvider;

} // namespace kestrova
