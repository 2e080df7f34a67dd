#pragma once

#include <QString>

namespace kestrova {

// The domain under which the tunnel provider issues temporary ("quick")
// tunnel hosts: the build setting KESTROVA_QUICK_TUNNEL_DOMAIN, replaced at
// run time by the environment variable of the same name.
QString quickTunnelDomain();

} // namespace kestrova
