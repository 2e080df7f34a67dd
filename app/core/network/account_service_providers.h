#pragma once

#include "core/network/connection_profile.h"
#include "core/network/http_client.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kestrova {

// What the connection layer asks of the account side. Until the account
// features provide them, each answers as if no cloud account were available.

// The account card's entry of a device as a profile; none when the card has
// no such entry or it is tombstoned.
using CardNasProfileLookup = std::function<QCoro::Task<std::optional<ConnectionProfile>>(QString deviceId)>;
extern const Provider<CardNasProfileLookup> cardNasProfileProvider;

// A NAS's own profile, fetched through the given client (none: the active
// NAS's client). An HTTP failure throws ApiException, other failures pass
// unchanged. Defined in features/auth/connection_profile_fetch.cpp.
using ConnectionProfileFetch = std::function<QCoro::Task<ConnectionProfile>(std::shared_ptr<HttpClient> client)>;
extern const Provider<ConnectionProfileFetch> connectionProfileFetchProvider;

// A current cloud ID token, or none; never fails. Defined in
// features/auth/firebase_tokens.cpp.
using FreshIdTokenRequest = std::function<QCoro::Task<std::optional<QString>>()>;
extern const Provider<FreshIdTokenRequest> freshFirebaseIdTokenProvider;

} // namespace kestrova
