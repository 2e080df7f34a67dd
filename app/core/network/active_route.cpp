#include "core/network/active_route.h"

namespace kestrova {
namespace {

// Offline, with no profile and the default local address.
class UnconnectedRoute final : public ActiveRoute {
public:
    NasConnectionState state() const override { return {}; }
    bool hasActiveProfile() const override { return false; }
    QString localNasBaseUrl() const override { return QStringLiteral("http://127.0.0.1:7070"); }
    void nasAnswered(const QUrl &) override {}
};

} // namespace

const Provider<ActiveRoute> activeRouteProvider{"activeRoute",
                                                [](Container &) { return std::make_unique<UnconnectedRoute>(); }};

} // namespace kestrova
