#pragma once

#include "features/auth/sso_login_info.h"
#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <optional>

namespace kestrova {

// Whether the active NAS offers organisation sign-in: none while it is being
// asked, the disabled value while no NAS is reachable. Asked again whenever
// the active URL changes; an answer for an earlier URL is dropped.
class SsoLoginInfoNotifier : public StateNotifier<std::optional<SsoLoginInfo>> {
    Q_OBJECT
public:
    SsoLoginInfoNotifier(StateNotifier<QString> &activeUrl, FetchSsoLoginInfo fetch);

private:
    void follow(const QString &activeUrl);

    FetchSsoLoginInfo _fetch;
    quint64 _generation = 0;
};

extern const Provider<SsoLoginInfoNotifier> ssoLoginInfoProvider;

} // namespace kestrova
