#pragma once

#include "core/http/http_client.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace kestrova {

class Clock;

// Whether a NAS offers organisation sign-in, and the provider's name for the button.
struct SsoLoginInfo {
    bool enabled = false;
    QString displayName;

    static SsoLoginInfo disabled() { return {}; }
    bool operator==(const SsoLoginInfo &) const = default;
};

// Asks the NAS's device information (without credentials, at most 5 s);
// anything but a 200 answer with an "sso" object gives the disabled value.
// A client given is used and left open; otherwise one is made for the call.
QCoro::Task<SsoLoginInfo> fetchSsoLoginInfo(Clock &clock, QString baseUrl, std::shared_ptr<HttpClient> client = nullptr);

using FetchSsoLoginInfo = std::function<QCoro::Task<SsoLoginInfo>(QString baseUrl)>;
extern const Provider<FetchSsoLoginInfo> fetchSsoLoginInfoProvider;

} // namespace kestrova
