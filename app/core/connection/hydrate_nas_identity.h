#pragma once

#include "core/http/http_client.h"
#include "core/nas/connection_profile.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace kestrova {

class Container;

// The contact with a NAS after which its identity is completed.
enum class NasTouch {
    dataPlane,      // first signed contact with another NAS of the account
    claimOrJoin,    // the NAS also becomes the active connection
    returningLogin, // the active NAS after a sign-in
};

struct HydrationOptions {
    QString role = QStringLiteral("member");
    std::optional<QString> registryKey;
    // The NAS's client for the profile fetch; none: the active NAS's client.
    std::shared_ptr<HttpClient> nasDio;
};

// Fetches the NAS's own profile, merges its remote-access data into `profile`
// and records the NAS on the account card (as the active NAS except for
// `dataPlane`). The merged profile when the fetch succeeded, else none. Never
// fails; a NAS forgotten meanwhile is neither stored nor configured.
QCoro::Task<std::optional<ConnectionProfile>> hydrateNasIdentity(Container &container, ConnectionProfile profile,
                                                                  NasTouch touch, HydrationOptions options);

} // namespace kestrova
