#pragma once

#include "core/identity/handoff_step.h"
#include "platform/state/provider.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrova {

// The host of the origin the application was served from, when that is a
// NAS: none without an origin and for the maker's web application or login
// hosts. The desktop application is never served from an origin.
std::optional<QString> nasHandoffHost(const std::optional<QString> &servingOrigin);

// The web application's sign-in page for a NAS host ("nas"), and the same
// continuing with a step ("next").
QUrl signInHandoffUrl(const QString &nasHost);
QUrl phoneStepHandoffUrl(const QString &nasHost, HandoffStep step);

// `nasHandoffHost` of the serving origin: none in this build.
extern const Provider<std::optional<QString>> signInHandoffHostProvider;

} // namespace kestrova
