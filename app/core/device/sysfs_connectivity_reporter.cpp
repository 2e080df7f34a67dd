/*
 * Reports which kinds of network link are up by reading each interface directory under a root
 * path, which defaults to the kernel's sysfs net class. The constructor starts a repeating timer
 * and also polls once at once, so a first report exists before the first tick. Each poll runs
 * check and reports only when the kind list differs from the latest one. A missing root stops
 * polling for good and fails the stream.
 */
#include "core/device/sysfs_connectivity_reporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace kestrova {
namespace {

using namespace std::chrono_literals;

constexpr auto sysfsPollInterval = 5s;
// Link types from the kernel's if_arp.h.
constexpr int arphrdEther = 1;
constexpr int arphrdNone = 65534; // tun and WireGuard

// Whole file as trimmed text. An unreadable or missing file reads as empty, so a missing operstate
// counts as down and a missing type reads as 0.
QString readValue(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

std::optional<ConnectivityKind> kindOf(const QDir &dir)
{
    const QString state = readValue(dir.filePath(QStringLiteral("operstate")));
    const bool up = state == QStringLiteral("up") ||
                    (state == QStringLiteral("unknown") && readValue(dir.filePath(QStringLiteral("carrier"))) == u'1');
    if (!up)
        return std::nullopt;
    if (QFileInfo(dir.filePath(QStringLiteral("wireless"))).isDir())
        return ConnectivityKind::wifi;
    const int type = readValue(dir.filePath(QStringLiteral("type"))).toInt();
    // A type-1 interface without a device entry falls through to other.
    if (type == arphrdEther && QFileInfo::exists(dir.filePath(QStringLiteral("device"))))
        return ConnectivityKind::ethernet;
    if (type == arphrdNone)
        return ConnectivityKind::vpn;
    return ConnectivityKind::other;
}

} // namespace

SysfsConnectivityReporter::SysfsConnectivityReporter(Clock &clock, QString root, QObject *parent)
    : ConnectivityReporter(parent), _root(std::move(root)), _timer(clock.createTimer())
{
    connect(_timer.get(), &Timer::timeout, this, &SysfsConnectivityReporter::poll);
    _timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(sysfsPollInterval));
    poll();
}

SysfsConnectivityReporter::~SysfsConnectivityReporter() = default;

ConnectivityKinds SysfsConnectivityReporter::check()
{
    const QDir root(_root);
    if (!root.exists())
        throw ConnectivityError("no interface list at " + _root.toStdString());
    ConnectivityKinds kinds;
    // Sorted by name, so the same interfaces always give the same order and poll never sees a
    // change that is only a reordering. Example: lo, eth0 up with a device entry, and wg0 unknown
    // with carrier 1 and type 65534 give [ethernet, vpn].
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (name == QStringLiteral("lo"))
            continue;
        if (const auto kind = kindOf(QDir(root.filePath(name))))
            kinds.append(*kind);
    }
    // Two links of one kind give that kind twice; only an empty list becomes the single none
    // entry.
    if (kinds.isEmpty())
        kinds.append(ConnectivityKind::none);
    return kinds;
}

void SysfsConnectivityReporter::poll()
{
    try {
        ConnectivityKinds kinds = check();
        if (!latest() || *latest() != kinds)
            report(std::move(kinds));
    } catch (const ConnectivityError &) {
        // Stopped before failStream so no later tick polls a stream that has already failed.
        _timer->stop();
        failStream();
    }
}

} // namespace kestrova
