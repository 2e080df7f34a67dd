#pragma once

#include "platform/state/container.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace kestrova {

// An operation that exists only in another build of the application.
class UnsupportedOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Operations of the browser build, inert here: saving bytes as a download
// fails, single sign-on navigation does nothing and there is never a payload.
using BrowserSave = std::function<void(const QString &fileName, const QByteArray &bytes)>;
using SsoWebNavigate = std::function<void(const QString &address)>;
using SsoWebPayloadReader = std::function<std::optional<QString>()>;

extern const Provider<BrowserSave> browserSaveProvider;
extern const Provider<SsoWebNavigate> ssoWebNavigateProvider;
extern const Provider<SsoWebPayloadReader> ssoWebPayloadReaderProvider;

} // namespace kestrova
