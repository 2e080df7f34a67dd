/*
 * Builds the application router from its gate inputs and route screens. The facts callback holds a
 * copy of the inputs' shared pointer, which keeps them alive with the callback. Each refreshNeeded
 * reruns the router's refresh, and the router starts at "/".
 */
#include "core/router/app_router.h"
#include "core/router/router_gate_inputs.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<AppRouter> routerProvider{"router", [](Container &c) {
    auto inputs = std::make_shared<RouterGateInputs>(c);
    auto router = std::make_unique<AppRouter>(
        [inputs](const QString &rootTop) { return inputs->facts(rootTop); }, c.read(routeScreensProvider));
    QObject::connect(inputs.get(), &RouterGateInputs::refreshNeeded, router.get(), &AppRouter::refresh);
    // Runs after the refresh connection is made, so state changes from here on re-run the
    // redirect.
    router->go(QStringLiteral("/"));
    return router;
}};

} // namespace kestrova
