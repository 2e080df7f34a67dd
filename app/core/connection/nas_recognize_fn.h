#pragma once

#include "core/api/auth_results.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace kestrova {

class TokenStore;

// Recognition at one NAS by its base URL, for the NAS data plane: an unsigned
// client for `baseUrl`, the install identity, and `tokenStore` (which must
// outlive the call) to receive the NAS's token pair when the user is found.
// Fails as `AuthRepository::recognize` does.
using NasRecognizeFn =
    std::function<QCoro::Task<RecognizeResult>(QString baseUrl, TokenStore &tokenStore, QString firebaseToken)>;
extern const Provider<NasRecognizeFn> nasRecognizeFnProvider;

} // namespace kestrova
