#pragma once

#include "core/device/client_link.h"
#include "core/discovery/lan_sweep.h"
#include "core/discovery/mdns_scanner.h"
#include "core/nas/nas_device.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrova {

// The caller's check of a candidate (as a rule a health or identity probe of
// its address); only a candidate it accepts is returned.
using NasVerify = std::function<QCoro::Task<bool>(NasDevice candidate)>;

// The means rediscovery uses, cheapest first.
struct RediscoveryMeans {
    MdnsScan scan;
    ClientLinkCheck linkCheck;
    KnownHostKnock knock;
    LanSweep sweep;
};

// Finds a known NAS again after its address changed: multicast first (the
// result's name is left empty so callers keep the name they know), then, on a
// Wi-Fi or Ethernet link only, a knock on its known addresses and a sweep of
// the local networks. Fails only when `verify` fails.
QCoro::Task<std::optional<NasDevice>> rediscoverNas(RediscoveryMeans means, QString deviceId, int rememberedPort,
                                                    NasVerify verify, QStringList knownAddresses = {});

using NasRediscovery = std::function<QCoro::Task<std::optional<NasDevice>>(
    QString deviceId, int rememberedPort, NasVerify verify, QStringList knownAddresses)>;

extern const Provider<NasRediscovery> nasRediscoveryProvider;

} // namespace kestrova
