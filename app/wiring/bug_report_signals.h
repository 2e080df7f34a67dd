#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kestrova {

class SignalRegistry;
struct AuthState;

// The application's facts for bug reports: one getter per required signal,
// reading the other subsystems through the container when a report opens.
// Four values cannot be read then and are kept up to date here from the
// moment bug reporting is configured: the NAS token's subject, the last drop
// of the NAS connection, the NAS software version and the device's online state.
class BugReportSignals final : public QObject {
    Q_OBJECT
public:
    static constexpr auto versionName = "1.0.6";
    static constexpr auto buildNumber = "1";

    BugReportSignals(Container &container, QString deviceModel);

    // Opens the subscriptions; none fires for the current value.
    void start();
    void registerAll(SignalRegistry &registry);

private:
    void onConnectionChanged();
    void onAuthChanged();
    QCoro::Task<> refreshUid();
    QCoro::Task<> refreshBackendVersion();

    Container &_container;
    const QString _deviceModel;
    std::optional<QString> _uid;
    std::optional<QString> _lastTransportError;
    std::optional<QString> _backendVersion;
    QString _previousTransport;
};

} // namespace kestrova
