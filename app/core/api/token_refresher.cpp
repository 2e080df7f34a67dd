/*
 * Provides the token refresher as a wrapper over the active NAS client's AuthInterceptor, turning
 * the renewal's outcome into a bool.
 */
#include "core/api/token_refresher.h"

#include "core/api/active_nas_dio.h"
#include "core/api/auth_interceptor.h"

namespace kestrova {
namespace {

class ActiveNasTokenRefresher final : public TokenRefresher {
public:
    explicit ActiveNasTokenRefresher(ActiveNasDio &dio) : _dio(dio) {}

    QCoro::Task<bool> refresh() override
    {
        std::shared_ptr<AuthInterceptor> auth;
        // The first interceptor that is an AuthInterceptor is used; without one nothing can renew,
        // so the answer is false.
        for (const auto &interceptor : _dio.client()->interceptors())
            if ((auth = std::dynamic_pointer_cast<AuthInterceptor>(interceptor)))
                break;
        if (!auth)
            co_return false;
        try {
            co_await auth->performRefresh();
        } catch (...) {
            co_return false;
        }
        co_return true;
    }

private:
    ActiveNasDio &_dio;
};

} // namespace

const Provider<TokenRefresher> tokenRefresherProvider{
    "tokenRefresher", [](Container &c) { return std::make_unique<ActiveNasTokenRefresher>(c.read(dioProvider)); }};

} // namespace kestrova
