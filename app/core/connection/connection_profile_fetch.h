#pragma once

#include "core/http/http_client.h"
#include "core/nas/connection_profile.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace kestrova {

// A NAS's own profile, fetched through the given client (none: the active
// NAS's client). An HTTP failure throws ApiException, other failures pass
// unchanged.
using ConnectionProfileFetch = std::function<QCoro::Task<ConnectionProfile>(std::shared_ptr<HttpClient> client)>;
extern const Provider<ConnectionProfileFetch> connectionProfileFetchProvider;

} // namespace kestrova
