/*
 * Decides where the sign-in gate sends a route path. Shared "/s/" links and local file routes
 * always pass, loading and signed-out states hold the user on the splash or login pages, and an
 * unverified phone comes next. After that each partial status gets its own page, and a fully
 * signed-in user is moved off the sign-in pages to "/".
 */
#include "features/auth/auth_redirect.h"

#include "core/router/global_redirect.h"

#include <initializer_list>

namespace kestrova {
namespace {

// Exact, case-sensitive match against each listed path; an empty list gives false.
bool isOneOfPaths(const QString &path, std::initializer_list<const char *> locations)
{
    for (const char *location : locations) {
        if (path == QLatin1String(location))
            return true;
    }
    return false;
}

// Unless the path already is one of `allowed`, go to `target`.
std::optional<QString> goUnlessAt(const QString &path, const char *target, std::initializer_list<const char *> allowed)
{
    if (isOneOfPaths(path, allowed))
        return std::nullopt;
    return QString::fromLatin1(target);
}

} // namespace

std::optional<QString> resolveAuthRedirect(const AuthState &state, const QString &path)
{
    if (path.startsWith(QLatin1String("/s/")) || isLocalFileRoute(path))
        return std::nullopt;
    switch (state.status) {
    case AuthStatus::loading:
        return goUnlessAt(path, "/splash", {"/splash"});
    case AuthStatus::unauthenticated:
        return goUnlessAt(path, "/login", {"/login", "/verify-phone", "/otp", "/profile-completion"});
    default:
        break;
    }
    // Checked only after the loading and signed-out cases, so an unverified phone outranks every
    // later status; e.g. needsProfile without a verified phone goes to "/verify-phone".
    if (!state.phoneVerified)
        return goUnlessAt(path, "/verify-phone", {"/verify-phone", "/otp"});
    switch (state.status) {
    case AuthStatus::needsProfile:
        return goUnlessAt(path, "/profile-completion", {"/profile-completion"});
    case AuthStatus::totpSetupRequired:
        return goUnlessAt(path, "/totp-setup", {"/totp-setup"});
    case AuthStatus::totpRequired:
        return goUnlessAt(path, "/totp-verify", {"/totp-verify"});
    // For example, firebaseOnly with a verified phone at "/settings" goes to "/discovery".
    case AuthStatus::firebaseOnly:
        return goUnlessAt(path, "/discovery",
                          {"/discovery", "/discovery/connect", "/discovery/connect/qr-scan", "/setup/desktop",
                           "/setup/pi", "/settings/profile/delete-account"});
    default:
        break;
    }
    if (isOneOfPaths(path, {"/login", "/verify-phone", "/otp", "/profile-completion", "/totp-verify", "/splash"}))
        return QStringLiteral("/");
    return std::nullopt;
}

} // namespace kestrova
