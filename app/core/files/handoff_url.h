#pragma once

#include "platform/json/json.h"
#include "platform/time/timestamp.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace kestrova {

// A link that opens a NAS file outside the application for a while.
struct HandoffUrl {
    QString url;

    // The NAS-issued path of a handoff answer: text that starts with one "/".
    // Throws HandoffFormatError otherwise.
    static QString pathOf(const Json &answer);
    // When the link stops working; none when absent or unreadable. Throws
    // JsonDecodeError when "expires_at" is neither text nor null.
    static std::optional<Timestamp> expiryOf(const Json &answer);
};

// A handoff answer without a usable path.
class HandoffFormatError : public std::runtime_error {
public:
    HandoffFormatError() : std::runtime_error("handoff response has no usable path") {}
};

// No link can be made that an outside application could use for this file:
// the NAS is reached through a direct session that cannot hand the file out.
class HandoffUnavailable : public std::runtime_error {
public:
    HandoffUnavailable() : std::runtime_error("HandoffUnavailable") {}
};

} // namespace kestrova
