/*
 * Provides a function that asks the NAS at a given base URL to recognize the holder of a Firebase
 * token. Each call builds a fresh bare client for that URL and an AuthRepository over it and the
 * given token store; the clock and install identity are read from the container once and shared by
 * reference.
 */
#include "core/connection/nas_recognize_fn.h"

#include "core/api/nas_dio.h"
#include "core/identity/install_identity.h"
#include "features/auth/auth_repository.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

QCoro::Task<RecognizeResult> recognizeAt(Clock &clock, InstallIdentity &identity, QString baseUrl,
                                         TokenStore &tokenStore, QString firebaseToken)
{
    AuthRepository repository(buildBareNasDio(clock, baseUrl), tokenStore, identity);
    co_return co_await repository.recognize(std::move(firebaseToken));
}

} // namespace

const Provider<NasRecognizeFn> nasRecognizeFnProvider{"nasRecognizeFn", [](Container &c) {
    Clock &clock = c.read(clockProvider);
    InstallIdentity &identity = c.read(installIdentityProvider);
    return std::make_unique<NasRecognizeFn>(
        [&clock, &identity](QString baseUrl, TokenStore &tokenStore, QString firebaseToken) {
            return recognizeAt(clock, identity, std::move(baseUrl), tokenStore, std::move(firebaseToken));
        });
}};

} // namespace kestrova
