#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace kestrova {

// The NAS's own domain with its certificate.
struct CustomDomainDetails {
    // Host name without scheme.
    QString domain;
    bool enabled = false;
    bool healthy = false;
    std::optional<Timestamp> certExpiry;

    bool isEmpty() const { return domain.isEmpty(); }

    // An expiry text that is no date reads as no expiry.
    static CustomDomainDetails fromJson(const Json &object);
    Json toJson() const;
};

} // namespace kestrova
