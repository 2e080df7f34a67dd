#pragma once

#include "platform/json/json.h"

#include <QStringList>

namespace kestrova {

// How a NAS is reached on its local network.
struct EndpointDetails {
    static constexpr int defaultPort = 7070;

    // The address that answered last comes first.
    QStringList ips;
    int port = defaultPort;
    bool healthy = false;

    // Throws JsonDecodeError on a member of the wrong type.
    static EndpointDetails fromJson(const Json &object);
    Json toJson() const;
};

} // namespace kestrova
