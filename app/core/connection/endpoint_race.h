#pragma once

#include "core/connection/conn_rung.h"
#include "core/connection/resolved_endpoint.h"
#include "core/nas/connection_profile.h"
#include "core/nas/lan_url.h"
#include "platform/time/clock.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace kestrova {

// Whether a URL answered as the expected NAS: true, or false or a failure.
using EndpointProbe = std::function<QCoro::Task<bool>(QString url)>;

// The probe's answer; a failure counts as false.
QCoro::Task<bool> probeAnswers(EndpointProbe probe, QString url);

// One URL per LAN address of the profile, in list order.
QStringList lanUrls(const ConnectionProfile &profile);
// "https://" and the domain when the custom domain is enabled, healthy and named.
std::optional<QString> customDomainUrl(const ConnectionProfile &profile);
// The tunnel URL when the tunnel is enabled and its URL is an "https://" one.
std::optional<QString> cloudflareUrl(const ConnectionProfile &profile);

// Probes every URL at once; the first that answers true, or none once every
// probe answered false or failed (none at once for no URLs).
QCoro::Task<std::optional<QString>> firstSuccessfulUrl(QStringList urls, EndpointProbe probe);

// When a candidate of the race starts, counted from the start of the race.
std::chrono::milliseconds raceStartDelay(ConnRung rung);

// The staggered race: candidates start by tiers (LAN and origin at once, the
// custom domain 300 ms later, the tunnel after 600 ms), the next tier starts
// early when every attempt in flight has failed, and the first endpoint in
// time wins. Attempts still running when the race is decided are left to end
// on their own; their answers are ignored.
QCoro::Task<RaceOutcome> raceEndpoints(Clock &clock, EndpointProbe probe, ConnectionProfile profile,
                                       std::vector<ConnRung> candidates, std::optional<QString> servingOrigin);

} // namespace kestrova
