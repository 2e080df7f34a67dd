#pragma once

#include "core/http/http_interceptor.h"

#include <functional>

namespace kestrova {

// Refuses requests while the active NAS is offline, except public requests
// ("no-auth") to another origin than the client's base address.
class OfflineGuardInterceptor final : public HttpInterceptor {
public:
    static inline const QString offlineMessage = QStringLiteral("NAS is offline. Reconnect to continue.");

    explicit OfflineGuardInterceptor(std::function<bool()> isOffline);

    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;

private:
    std::function<bool()> _isOffline;
};

} // namespace kestrova
