// Plugs the features into the router: the sign-in state's gate and the
// screens of the routes.
#include "core/router/route_screens.h"
#include "core/router/sign_in_gate.h"
#include "features/account/account_screens.h"
#include "features/auth/auth_controller.h"
#include "features/auth/auth_redirect.h"
#include "features/auth/auth_screens.h"
#include "features/dev/dev_routes.h"
#include "features/discovery/discovery_screens.h"
#include "features/files/files_screens.h"
#include "features/open/open_screens.h"
#include "features/setup/setup_screens.h"
#include "features/shell/shell_screens.h"
#include "platform/state/container.h"

namespace kestrova {
namespace {

// Lets the router follow AuthController: every auth change is re-emitted as the gate's changed
// signal, and both queries read the current state.
class AuthSignInGate final : public SignInGate {
public:
    explicit AuthSignInGate(AuthController &auth) : _auth(auth)
    {
        connect(&_auth, &AuthController::changed, this, &SignInGate::changed);
    }

    std::optional<QString> redirectFor(const QString &path) const override
    {
        return resolveAuthRedirect(_auth.state(), path);
    }
    bool isFullyAuthenticated() const override { return _auth.state().isFullyAuthenticated(); }

private:
    AuthController &_auth;
};

// Routes whose feature is not built yet show the placeholder page.
QUrl screenFor(const QString &screen)
{
    // Checked in order, and the first feature that returns a non-empty URL wins, so a name two
    // features know goes to the earlier one; the theme gallery is matched before any feature.
    if (screen == QLatin1String("ThemeGalleryScreen"))
        return devRouteScreen(QString::fromLatin1(themeGalleryRoute));
    if (QUrl auth = authScreen(screen); !auth.isEmpty())
        return auth;
    if (QUrl account = accountScreen(screen); !account.isEmpty())
        return account;
    if (QUrl setup = setupScreen(screen); !setup.isEmpty())
        return setup;
    if (QUrl discovery = discoveryScreen(screen); !discovery.isEmpty())
        return discovery;
    if (QUrl shell = shellScreen(screen); !shell.isEmpty())
        return shell;
    if (QUrl open = openScreen(screen); !open.isEmpty())
        return open;
    if (QUrl files = filesScreen(screen); !files.isEmpty())
        return files;
    // Any name no feature knows, an empty one included, ends here.
    return shellScreen(QStringLiteral("PlaceholderScreen"));
}

} // namespace

// The factory reads the auth controller and the gate keeps a reference to it.
const Provider<SignInGate> signInGateProvider{
    "signInGate", [](Container &c) { return std::make_unique<AuthSignInGate>(c.read(authControllerProvider)); }};

// The factory ignores the container; the screens depend only on screenFor.
const Provider<RouteScreens> routeScreensProvider{"routeScreens",
                                                  [](Container &) { return std::make_unique<RouteScreens>(screenFor); }};

} // namespace kestrova
