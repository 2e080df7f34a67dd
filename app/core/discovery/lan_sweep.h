#pragma once

#include "core/device/interface_addresses.h"
#include "core/discovery/nas_probes.h"
#include "core/nas/nas_device.h"
#include "platform/state/provider.h"
#include "platform/time/clock.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kestrova {

// What one device-info probe of (host, port) learned: the NAS there, and
// whether the host showed any sign of life.
struct LanProbeResult {
    std::optional<NasDevice> device;
    bool answered = false;
};

QCoro::Task<LanProbeResult> probeLanHost(HttpClientPtr client, QString host, int port);

// The /24 prefixes ("192.168.1") to sweep, read when a sweep starts; may throw.
using LanPrefixSource = std::function<QStringList()>;

// The prefixes of this computer's private addresses, first-seen order, no
// repeats.
QStringList localLanPrefixes(const InterfaceAddressLister &lister);

// Asks every host of the prefixes for its device info on 7070 and the extra
// ports, then asks the hosts that answered without a NAS on the other NAS
// ports. One device per id, in first-found order. Never fails.
QCoro::Task<QList<NasDevice>> sweepLanForNas(Clock &clock, LanPrefixSource prefixes, HttpClientPtr client = nullptr,
                                             QList<int> extraPorts = {}, std::optional<QString> stopAt = std::nullopt);

// Probes every NAS port of each known host at once; the devices with `deviceId`.
QCoro::Task<QList<NasDevice>> knockKnownHosts(Clock &clock, QStringList hosts, QString deviceId);

using LanSweep = std::function<QCoro::Task<QList<NasDevice>>(QList<int> extraPorts, std::optional<QString> stopAt)>;
using KnownHostKnock = std::function<QCoro::Task<QList<NasDevice>>(QStringList hosts, QString deviceId)>;

// Over this computer's private /24 networks; both find nothing under the
// automated-test environment.
extern const Provider<LanSweep> lanSweepProvider;
extern const Provider<KnownHostKnock> knownHostKnockProvider;

} // namespace kestrova
