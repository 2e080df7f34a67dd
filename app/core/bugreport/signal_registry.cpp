/*
 * Collects named application facts from registered getters and turns them into a list of name and
 * value pairs, kept in registration order. registerSignal adds or replaces a getter by name.
 * missingRequired compares the registrations against the fixed list of 22 required names. snapshot
 * calls each getter, turns any exception into an error text and keeps values cut to the breadcrumb
 * length. signalValue reads a snapshot back by name.
 */
#include "core/bugreport/signal_registry.h"

#include "core/bugreport/report_breadcrumb_trail.h"
#include "platform/logging/error_type_name.h"

#include <algorithm>

namespace kestrova {

std::optional<QString> signalValue(const SignalMap &signalMap, const QString &name)
{
    // Linear scan that returns the first pair with this name; names are unique because
    // registerSignal replaces duplicates.
    for (const auto &[key, value] : signalMap)
        if (key == name)
            return value;
    return std::nullopt;
}

const QStringList &SignalRegistry::requiredNames()
{
    // Built once on first call and shared by every caller afterwards.
    static const QStringList names{
        QStringLiteral("app.version"),       QStringLiteral("app.build"),          QStringLiteral("app.platform"),
        QStringLiteral("os.version"),        QStringLiteral("device.model"),       QStringLiteral("auth.signedIn"),
        QStringLiteral("auth.uid"),          QStringLiteral("auth.role"),          QStringLiteral("nas.deviceId"),
        QStringLiteral("nas.name"),          QStringLiteral("nas.claimed"),        QStringLiteral("net.connectivity"),
        QStringLiteral("transport.active"),  QStringLiteral("transport.lastError"), QStringLiteral("nas.reachable"),
        QStringLiteral("nas.lastProbeAt"),   QStringLiteral("sync.lastRunAt"),     QStringLiteral("sync.lastResult"),
        QStringLiteral("mount.state"),       QStringLiteral("offline.queueDepth"), QStringLiteral("route.current"),
        QStringLiteral("backend.version"),
    };
    return names;
}

void SignalRegistry::registerSignal(const QString &name, Getter getter)
{
    const auto known = std::find_if(_getters.begin(), _getters.end(), [&](const auto &entry) { return entry.first == name; });
    // Replacing in place keeps the name's first position in the snapshot order.
    if (known != _getters.end())
        known->second = std::move(getter);
    else
        _getters.emplace_back(name, std::move(getter));
}

QStringList SignalRegistry::missingRequired() const
{
    QStringList missing;
    // Results follow the order of requiredNames, not the order of registration.
    for (const QString &name : requiredNames())
        if (std::none_of(_getters.begin(), _getters.end(), [&](const auto &entry) { return entry.first == name; }))
            missing.append(name);
    return missing;
}

SignalMap SignalRegistry::snapshot() const
{
    SignalMap values;
    for (const auto &[name, getter] : _getters) {
        std::optional<QString> value;
        try {
            value = getter();
        } catch (...) {
            // Catches anything, so one failing getter cannot stop the others from being read.
            value = QStringLiteral("<error: ") + currentErrorTypeName() + QLatin1Char('>');
        }
        if (value)
            values.emplace_back(name, ReportBreadcrumbTrail::truncate(*value));
    }
    return values;
}

} // namespace kestrova
