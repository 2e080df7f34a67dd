#pragma once

#include "core/discovery/local_nas_port_notifier.h"
#include "core/discovery/nas_probes.h"
#include "core/nas/nas_device.h"
#include "core/nas/nas_recovery.h"
#include "platform/state/provider.h"
#include "platform/time/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// Finds and remembers the NAS that runs on this computer. `host` is the
// loopback address it listens on: 127.0.0.1 in the application.

QCoro::Task<std::optional<NasDevice>> probeLocalNas(Clock &clock, HttpClientPtr client,
                                                    std::optional<QString> rememberedDeviceId,
                                                    std::optional<int> rememberedPort,
                                                    QString host = QLatin1String(localNasHost));

QCoro::Task<std::optional<NasDevice>> probeAndRememberLocalNas(LocalNasPortNotifier &notifier, Clock &clock,
                                                               HttpClientPtr client,
                                                               QString host = QLatin1String(localNasHost));

struct LocalRecovery {
    QString baseUrl;
    NasRecovery recovery;
};

using LocalNasFound = std::function<void(int port, QString deviceId)>;

// The NAS of this computer in recovery: the first port whose health answer
// looks like a Kestrova NAS decides; a healthy one ends the search with none.
// With an `owner` (an object living as long as `clock`), the search also ends
// with none once the owner is gone.
QCoro::Task<std::optional<LocalRecovery>> findLocalRecovery(Clock &clock, HttpClientPtr client, LocalNasFound found,
                                                            std::optional<int> preferredPort,
                                                            QString host = QLatin1String(localNasHost),
                                                            const QObject *owner = nullptr);

using LocalNasProbe = std::function<QCoro::Task<std::optional<NasDevice>>()>;
using LocalRecoveryFinder = std::function<QCoro::Task<std::optional<LocalRecovery>>()>;

// Finds nothing under the automated-test environment.
extern const Provider<LocalNasProbe> localNasProbeProvider;
extern const Provider<LocalRecoveryFinder> localRecoveryFinderProvider;

// Build switches of the desktop build.
extern const Provider<bool> isDesktopPlatformProvider;
extern const Provider<bool> isWebPlatformProvider;
// The origin of the NAS that served the application; only a browser build has one.
extern const Provider<std::optional<QString>> servingOriginProvider;
// No shared client: every local probe makes and closes its own.
extern const Provider<HttpClientPtr> localNasHttpClientProvider;

} // namespace kestrova
