#pragma once

#include "platform/json/json.h"

#include <QString>

namespace kestrova {

// The NAS's tunnel.
struct CloudflareDetails {
    bool enabled = false;
    // A route is derived from it only when it begins with "https://".
    QString url;
    bool healthy = false;
    QString portNote;

    // Not enabled and no URL: nothing known about the tunnel.
    bool isEmpty() const { return !enabled && url.isEmpty(); }

    static CloudflareDetails fromJson(const Json &object);
    Json toJson() const;
};

} // namespace kestrova
