#pragma once

#include "platform/time/timestamp.h"

#include <QString>

#include <optional>

namespace kestrova {

// Reads the "exp" of a JWT's payload (the signature is not verified: the NAS
// does that). None for anything that is not a well-formed token with an
// integer "exp". A numeric "exp" outside the epoch to the end of the year
// 9999 reads as the epoch: the token counts as long expired, never as fresh
// for ever.
std::optional<Timestamp> jwtExpiry(const QString &token);

// True when the expiry is known and less than 60 s away (or already past).
bool jwtNeedsRefresh(const QString &token, Timestamp now);

// True when the expiry is known and the token (living one hour) was issued a
// day ago or more.
bool signInIsStale(const QString &token, Timestamp now);

} // namespace kestrova
