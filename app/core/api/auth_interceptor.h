#pragma once

#include "core/api/token_store.h"
#include "core/http/http_client.h"
#include "core/http/http_interceptor.h"

#include <functional>
#include <memory>

namespace kestrova {

// Signs every request of its client with the stored access token and a request
// id, and answers the NAS's refusal of an expired token with one shared
// renewal of the pair and one repetition of the refused request. A renewal the
// NAS refuses clears the tokens and signs out once, however many requests
// waited on it; a refusal that arrives once the tokens are gone renews nothing.
//
// The repetition is marked: if the NAS refuses it again, that refusal reaches
// the caller unchanged, so a NAS that keeps answering "AUTH_TOKEN_EXPIRED"
// cannot make a request renew forever.
class AuthInterceptor final : public HttpInterceptor, public std::enable_shared_from_this<AuthInterceptor> {
public:
    static inline const QString renewedExtra = QStringLiteral("ks.authRenewed");

    // `client` is the client this interceptor is installed in; renewals and
    // repetitions go through it. The token store must outlive the client.
    AuthInterceptor(std::weak_ptr<HttpClient> client, TokenStore &tokenStore, std::function<void()> onAuthFailure);

    QCoro::Task<RequestStep> onRequest(RequestOptions options) override;
    QCoro::Task<ErrorStep> onError(HttpError error) override;

    // The renewal of this interceptor's token store: joins the one under way
    // for that store, or starts one. Completes once the new pair is stored.
    // The interceptor must be held by a shared pointer.
    QCoro::Task<> performRefresh();

    TokenStore &tokenStore() const { return _tokenStore; }

private:
    QCoro::Task<> renew();

    std::weak_ptr<HttpClient> _client;
    TokenStore &_tokenStore;
    std::function<void()> _onAuthFailure;
};

// Sixteen pseudo-random bytes as lowercase hex in groups of 8-4-4-4-12.
QString newRequestId();

} // namespace kestrova
