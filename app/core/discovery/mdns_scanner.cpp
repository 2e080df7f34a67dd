/*
 * Discovers NASes over mDNS. scan() starts a fresh client, browses PTR records for the Kestrova
 * service type, and resolves each instance through SRV, TXT and A lookups into a NasDevice,
 * merging devices that share an id. Each stage logs and absorbs its own failures, so a scan
 * returns whatever it has gathered. The providers build the scanner on the shared clock and swap
 * in an empty scan under UI tests.
 */
#include "core/discovery/mdns_scanner.h"

#include "platform/environment/test_environment.h"
#include "platform/logging/ignore_failure.h"
#include "platform/state/container.h"
#include "platform/time/clock.h"

#include <QRegularExpression>

#include <chrono>
#include <optional>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

// Lookups run one after another, so an instance whose answers never arrive can take up to three
// windows to resolve (SRV, TXT, then A).
constexpr auto lookupWindow = 1s;

// One lookup that needs a single answer; a failure counts as no answer.
QCoro::Task<std::optional<DnsRecord>> firstAnswer(MdnsClient &client, quint16 type, QString name)
{
    try {
        const QList<DnsRecord> records = co_await client.lookup(type, name, lookupWindow, true);
        if (!records.isEmpty())
            co_return records.first();
    } catch (const std::exception &) {
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("an mDNS lookup"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<NasDevice>> resolveInstance(MdnsClient &client, QString instance)
{
    // SRV and TXT are asked in turn; the A lookup needs the SRV target, so it runs only when an
    // SRV answer arrived.
    const std::optional<DnsRecord> srvRecord = co_await firstAnswer(client, dnstype::srv, instance);
    const std::optional<DnsRecord> txtRecord = co_await firstAnswer(client, dnstype::txt, instance);
    const DnsSrv *srv = srvRecord ? srvRecord->srv() : nullptr;
    std::optional<QString> address;
    if (srv) {
        const std::optional<DnsRecord> aRecord = co_await firstAnswer(client, dnstype::a, srv->target);
        if (aRecord && aRecord->a())
            address = aRecord->a()->dotted();
    }
    const QStringList *txt = txtRecord ? txtRecord->txt() : nullptr;
    // An instance without a TXT record or without an address is dropped.
    if (!txt || !address)
        co_return std::nullopt;

    // The TXT strings are joined with newlines, so each string is split into its own piece by
    // parseTxt.
    const QMap<QString, QString> keys = MdnsScanner::parseTxt(txt->join(u'\n'));
    const QString id = keys.value(QStringLiteral("device_id"));
    // Devices are keyed by id, so an instance that announces none cannot be used.
    if (id.isEmpty())
        co_return std::nullopt;
    NasDevice device;
    device.id = id;
    device.name = keys.value(QStringLiteral("name"), QStringLiteral("Kestrova NAS"));
    device.ip = *address;
    device.port = srv->port;
    device.platform = nasPlatformFromText(keys.value(QStringLiteral("platform"), QStringLiteral("desktop")));
    // Only a status of "active" counts as claimed, so a missing status reads as unclaimed.
    device.claimed = keys.value(QStringLiteral("status"), QStringLiteral("unclaimed")) == QStringLiteral("active");
    device.online = true;
    co_return device;
}

} // namespace

QMap<QString, QString> MdnsScanner::parseTxt(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\n\\r\\t,;]"));
    QMap<QString, QString> keys;
    for (const QString &piece : text.split(separators)) {
        // A piece is split at its first '=', so "a=b=c" gives key "a" and value "b=c", " name =
        // Box " gives "name" and "Box", and a piece with no '=' is skipped; insert replaces, so a
        // repeated key keeps its last value.
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        keys.insert(piece.left(equals).trimmed(), piece.mid(equals + 1).trimmed());
    }
    return keys;
}

QCoro::Task<QList<NasDevice>> MdnsScanner::scan()
{
    QList<NasDevice> devices;
    std::unique_ptr<MdnsClient> client = _makeClient();
    try {
        client->start();
    } catch (const std::exception &) {
        // Lookups on a client that did not start simply find nothing.
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("starting the mDNS client"));
    }
    try {
        // If start() failed, this lookup throws from send(), since the cache is empty and there is
        // no socket, and the catch below ends the scan with no devices.
        const QList<DnsRecord> pointers = co_await client->lookup(dnstype::ptr, kestrovaServiceType, lookupWindow, false);
        for (const DnsRecord &pointer : pointers) {
            const QString *instance = pointer.ptrTarget();
            if (!instance)
                continue;
            const std::optional<NasDevice> device = co_await resolveInstance(*client, *instance);
            if (!device)
                continue;
            // A repeated id replaces the earlier entry in place, so the order follows the first
            // sighting and the data follows the latest one.
            auto same = std::find_if(devices.begin(), devices.end(),
                                     [&](const NasDevice &known) { return known.id == device->id; });
            if (same != devices.end())
                *same = *device;
            else
                devices.append(*device);
        }
    } catch (const std::exception &) {
        // The browse ended early; what was found so far stands.
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("browsing for NASes over mDNS"));
    }
    try {
        // stop() also wakes any lookup still waiting on this client before the client goes away at
        // the end of the coroutine.
        client->stop();
    } catch (const std::exception &) {
        ignoreFailure(QStringLiteral("discovery"), QStringLiteral("stopping the mDNS client"));
    }
    co_return devices;
}

const Provider<MdnsScanner> mdnsScannerProvider{"mdnsScanner", [](Container &c) {
    Clock &clock = c.read(clockProvider);
    // Each scan gets a new client from the factory, so no cached records carry over from one scan
    // to the next.
    return std::make_unique<MdnsScanner>([&clock] { return std::make_unique<MdnsClient>(clock); });
}};

const Provider<MdnsScan> mdnsScanProvider{"mdnsScan", [](Container &c) {
    if (runningUnderUiTest())
        return std::make_unique<MdnsScan>([]() -> QCoro::Task<QList<NasDevice>> { co_return QList<NasDevice>(); });
    MdnsScanner &scanner = c.read(mdnsScannerProvider);
    return std::make_unique<MdnsScan>([&scanner] { return scanner.scan(); });
}};

} // namespace kestrova
