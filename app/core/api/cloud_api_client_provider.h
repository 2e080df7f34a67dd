#pragma once

#include "core/api/cloud_api_client.h"
#include "platform/state/provider.h"

namespace kestrova {

// The one client of the cloud account API: the build's base URL,
// the signed-in cloud user's ID token (`firebaseAuthServiceProvider`), and a
// finished account deletion signs the user out (`signOutActionProvider`).
// Under the UI toolkit's automated-test environment the client has no time
// limits, never has a token and no account-deleted action.
extern const Provider<CloudApiClient> cloudApiClientProvider;

} // namespace kestrova
