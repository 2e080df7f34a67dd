/*
 * Keeps the organisation sign-in state in step with the active URL. Each change bumps a generation
 * counter, publishes none while asking, and starts a fetch whose answer is applied only if no
 * newer change has come in.
 */
#include "features/auth/sso_login_info_notifier.h"

#include "core/connection/connection_manager.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"

#include <QPointer>

namespace kestrova {

SsoLoginInfoNotifier::SsoLoginInfoNotifier(StateNotifier<QString> &activeUrl, FetchSsoLoginInfo fetch)
    : _fetch(std::move(fetch))
{
    connect(&activeUrl, &StateNotifierBase::changed, this, [this, &activeUrl] { follow(activeUrl.value()); });
    // Also asked once at construction, so the state does not wait for a first change.
    follow(activeUrl.value());
}

void SsoLoginInfoNotifier::follow(const QString &activeUrl)
{
    const quint64 generation = ++_generation;
    // An empty URL means there is no NAS, so the disabled value is published at once. The bumped
    // generation also outdates any fetch still in flight.
    if (activeUrl.isEmpty()) {
        set(SsoLoginInfo::disabled());
        return;
    }
    set(std::nullopt);
    detach(
        [](QPointer<SsoLoginInfoNotifier> self, QCoro::Task<SsoLoginInfo> fetching, quint64 generation) -> QCoro::Task<> {
            const SsoLoginInfo info = co_await fetching;
            // For example, URL A starts generation 1 and URL B starts 2; when A's answer arrives,
            // _generation is 2 and the answer is dropped.
            if (self && self->_generation == generation)
                self->set(info);
        }(this, _fetch(activeUrl), generation),
        this, QStringLiteral("auth"));
}

const Provider<SsoLoginInfoNotifier> ssoLoginInfoProvider{"ssoLoginInfo", [](Container &c) {
    return std::make_unique<SsoLoginInfoNotifier>(c.read(activeUrlProvider), c.read(fetchSsoLoginInfoProvider));
}};

} // namespace kestrova
