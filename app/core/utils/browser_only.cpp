/*
 * Registers this build's providers for the browser-only operations; each provider builds a
 * function object holding the inert behaviour.
 */
#include "core/utils/browser_only.h"

namespace kestrova {

const Provider<BrowserSave> browserSaveProvider{"browserSave", [](Container &) {
    return std::make_unique<BrowserSave>([](const QString &, const QByteArray &) {
        // Every call throws, so a caller that saves here receives UnsupportedOperationError.
        throw UnsupportedOperationError("Browser save is only available on web");
    });
}};

const Provider<SsoWebNavigate> ssoWebNavigateProvider{
    "ssoWebNavigate", [](Container &) { return std::make_unique<SsoWebNavigate>([](const QString &) {}); }};

const Provider<SsoWebPayloadReader> ssoWebPayloadReaderProvider{"ssoWebPayloadReader", [](Container &) {
    // Always reports that no payload is present.
    return std::make_unique<SsoWebPayloadReader>([]() -> std::optional<QString> { return std::nullopt; });
}};

} // namespace kestrova
