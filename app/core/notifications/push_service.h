#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

// Push messaging. Desktops have none, so on this build it is inert: the
// device registers nothing at sign-in and has no token to hand to a logout
// or an account lock.
class FcmService {
public:
    QCoro::Task<> registerOnLogin() { co_return; }
    QCoro::Task<std::optional<QString>> currentTokenForLogout() { co_return std::nullopt; }
};

extern const Provider<FcmService> fcmServiceProvider;

} // namespace kestrova
