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

// What the connection layer asks of the account side; the account and sign-in
// features define them.

// The account card's entry of a device as a profile; none when the card has
// no such entry or it is tombstoned.
using CardNasProfileLookup = std::function<QCoro::Task<std::optional<ConnectionProfile>>(QString deviceId)>;
extern const Provider<CardNasProfileLookup> cardNasProfileProvider;

// A NAS's own profile, fetched through the given client (none: the active
// NAS's client). An HTTP failure throws ApiException, other failures pass
// unchanged.
using ConnectionProfileFetch = std::function<QCoro::Task<ConnectionProfile>(std::shared_ptr<HttpClient> client)>;
extern const Provider<ConnectionProfileFetch> connectionProfileFetchProvider;

// A current cloud ID token, or none; never fails.
using FreshIdTokenRequest = std::function<QCoro::Task<std::optional<QString>>()>;
extern const Provider<FreshIdTokenRequest> freshFirebaseIdTokenProvider;

} // namespace kestrova
