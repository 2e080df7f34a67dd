#pragma once

#include "platform/state/container.h"

#include <QCoroTask>

namespace kestrova {

// Runs the active NAS client's token renewal for others (the event stream):
// true when a new pair was stored, false when there is no signing client or
// the renewal failed. It neither clears tokens nor signs out.
class TokenRefresher {
public:
    virtual ~TokenRefresher() = default;
    virtual QCoro::Task<bool> refresh() = 0;
};

extern const Provider<TokenRefresher> tokenRefresherProvider;

} // namespace kestrova
