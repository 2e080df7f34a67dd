/*
 * Finds NAS devices on the local network by asking hosts for their device info over unsigned HTTP.
 * probeLanHost handles one host and port, and probeAll runs a list of probes while keeping their
 * order. sweepPairs feeds pairs to probeAll in batches and gathers devices by id along with the
 * hosts that answered. sweepLanForNas makes a first pass over every host on the first ports, then
 * a second pass on the other candidate ports for hosts that answered without a NAS.
 * knockKnownHosts probes given hosts on all candidate ports in one go, and the providers wrap both
 * so they return nothing under UI tests.
 */
#include "core/discovery/lan_sweep.h"

#include "core/discovery/devices_by_id.h"
#include "core/nas/lan_url.h"
#include "platform/environment/test_environment.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"

#include <QRegularExpression>
#include <QSet>

#include <chrono>
#include <vector>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Passed as each device-info request's time limit.
constexpr auto probeLimit = 600ms;
// Pairs per batch: 254 hosts on two ports make 508 pairs, which is seven full batches and one of
// 60.
constexpr qsizetype batchSize = 64;

struct HostPort {
    QString host;
    int port;
};

QCoro::Task<QList<LanProbeResult>> probeAll(HttpClientPtr client, QList<HostPort> pairs)
{
    // Every probe task is created before the first is awaited, and results are read back in
    // creation order, so results[i] belongs to pairs[i].
    std::vector<QCoro::Task<LanProbeResult>> running;
    running.reserve(pairs.size());
    for (const HostPort &pair : pairs)
        running.push_back(probeLanHost(client, pair.host, pair.port));
    QList<LanProbeResult> results;
    results.reserve(running.size());
    for (auto &task : running)
        results.append(co_await std::move(task));
    co_return results;
}

// Sweeps the pairs in batches; true when it stopped early for `stopAt`.
QCoro::Task<bool> sweepPairs(HttpClientPtr client, QList<HostPort> pairs, std::optional<QString> stopAt,
                             DevicesById &found, QSet<QString> &answered, QSet<QString> &nasHosts)
{
    for (qsizetype start = 0; start < pairs.size(); start += batchSize) {
        // mid clips the last batch to what is left.
        const QList<HostPort> batch = pairs.mid(start, batchSize);
        const QList<LanProbeResult> results = co_await probeAll(client, batch);
        for (qsizetype i = 0; i < results.size(); ++i) {
            // A host counts as answered when any one of its ports showed life.
            if (results[i].answered)
                answered.insert(batch[i].host);
            if (results[i].device) {
                found.put(*results[i].device);
                nasHosts.insert(results[i].device->ip);
            }
        }
        // Checked only after a whole batch, so the probes that share a batch with the match still
        // finish.
        if (stopAt && found.contains(*stopAt))
            co_return true;
    }
    co_return false;
}

QList<HostPort> pairsOf(const QStringList &hosts, const QList<int> &ports)
{
    QList<HostPort> pairs;
    // Host-major order: all ports of one host sit next to each other.
    for (const QString &host : hosts) {
        for (int port : ports)
            pairs.append({host, port});
    }
    return pairs;
}

} // namespace

QCoro::Task<LanProbeResult> probeLanHost(HttpClientPtr client, QString host, int port)
{
    std::exception_ptr failure;
    try {
        const HttpResponse response = co_await unsignedRequest(
            client, "GET", lanUrl(host, port) + QStringLiteral("/api/v1/device/info"), probeLimit,
            QStringLiteral("device info"));
        // A non-200 answer still shows a live host, so the result is answered with no device.
        if (response.statusCode != 200)
            co_return LanProbeResult{std::nullopt, true};
        const Json answer = decodeJsonBody(response);
        json::requireObject(answer, "device info");
        const std::optional<NasDevice> device = nasDeviceFromInfo(answer, QStringLiteral("Kestrova NAS"), host, port);
        // A device that is not claimed, or no device when the info could not be read as one, is
        // returned as it is. Only claimed devices get their claim identity fetched.
        if (!device || !device->claimed)
            co_return LanProbeResult{device, true};
        // Awaited on its own line: GCC 12 destroys a value awaited inside a
        // braced initializer twice.
        NasDevice completed = co_await fetchClaimIdentity(*device, client);
        co_return LanProbeResult{std::move(completed), true};
    } catch (...) {
        failure = std::current_exception();
    }
    // The host counts as answered unless isSilence judges the failure as silence.
    co_return LanProbeResult{std::nullopt, !isSilence(failure)};
}

QStringList localLanPrefixes(const InterfaceAddressLister &lister)
{
    QStringList prefixes;
    for (const QString &address : lister()) {
        if (!isPrivateIPv4(address))
            continue;
        const QString prefix = address.section(u'.', 0, 2);
        if (!prefixes.contains(prefix))
            prefixes.append(prefix);
    }
    return prefixes;
}

QCoro::Task<QList<NasDevice>> sweepLanForNas(Clock &clock, LanPrefixSource prefixes, HttpClientPtr client,
                                             QList<int> extraPorts, std::optional<QString> stopAt)
{
    // A client is made only when none was passed, and only that client is closed at the end.
    const bool owned = !client;
    if (owned)
        client = HttpClient::create(clock);
    QList<NasDevice> devices;
    try {
        // firstNasPort leads, followed by the extra ports not already listed. secondPorts is what
        // remains of the candidates, so no port is probed twice.
        QList<int> firstPorts{firstNasPort};
        for (int port : extraPorts) {
            if (!firstPorts.contains(port))
                firstPorts.append(port);
        }
        QList<int> secondPorts;
        for (int port : nasPortCandidates()) {
            if (!firstPorts.contains(port))
                secondPorts.append(port);
        }
        QStringList hosts;
        for (const QString &prefix : prefixes()) {
            // Hosts 1 to 254 of each prefix; 0 and 255 are left out.
            for (int n = 1; n <= 254; ++n)
                hosts.append(prefix + u'.' + QString::number(n));
        }

        DevicesById found;
        QSet<QString> answered;
        QSet<QString> nasHosts;
        const bool stopped = co_await sweepPairs(client, pairsOf(hosts, firstPorts), stopAt, found, answered, nasHosts);
        // Skipped when the first pass found stopAt or there are no other ports. Only hosts that
        // answered yet showed no NAS are tried again.
        if (!stopped && !secondPorts.isEmpty()) {
            QStringList again;
            for (const QString &host : hosts) {
                if (answered.contains(host) && !nasHosts.contains(host))
                    again.append(host);
            }
            co_await sweepPairs(client, pairsOf(again, secondPorts), stopAt, found, answered, nasHosts);
        }
        devices = found.devices();
    } catch (...) {
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("sweeping the local network"));
        devices.clear();
    }
    if (owned)
        client->close(true);
    co_return devices;
}

QCoro::Task<QList<NasDevice>> knockKnownHosts(Clock &clock, QStringList hosts, QString deviceId)
{
    if (hosts.isEmpty())
        co_return QList<NasDevice>();
    const HttpClientPtr client = HttpClient::create(clock);
    QList<NasDevice> devices;
    try {
        // No batching here: every pair of the known hosts goes into one probeAll call.
        const QList<LanProbeResult> results = co_await probeAll(client, pairsOf(hosts, nasPortCandidates()));
        for (const LanProbeResult &result : results) {
            if (result.device && result.device->id == deviceId)
                devices.append(*result.device);
        }
    } catch (...) {
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("knocking on the known hosts"));
        devices.clear();
    }
    client->close(true);
    co_return devices;
}

const Provider<LanSweep> lanSweepProvider{"lanSweep", [](Container &c) {
    // Under UI tests the sweep finds nothing and never reaches the network.
    if (runningUnderUiTest())
        return std::make_unique<LanSweep>([](QList<int>, std::optional<QString>) -> QCoro::Task<QList<NasDevice>> {
            co_return QList<NasDevice>();
        });
    Clock &clock = c.read(clockProvider);
    // The clock is captured by reference, so the container that owns it must outlive the sweep.
    // The prefixes are read again for each sweep.
    return std::make_unique<LanSweep>([&clock](QList<int> extraPorts, std::optional<QString> stopAt) {
        return sweepLanForNas(
            clock, [] { return localLanPrefixes(listInterfaceIPv4Addresses); }, nullptr, extraPorts, stopAt);
    });
}};

const Provider<KnownHostKnock> knownHostKnockProvider{"knownHostKnock", [](Container &c) {
    if (runningUnderUiTest())
        return std::make_unique<KnownHostKnock>([](QStringList, QString) -> QCoro::Task<QList<NasDevice>> {
            co_return QList<NasDevice>();
        });
    Clock &clock = c.read(clockProvider);
    return std::make_unique<KnownHostKnock>(
        [&clock](QStringList hosts, QString deviceId) { return knockKnownHosts(clock, hosts, deviceId); });
}};

} // namespace kestrova
