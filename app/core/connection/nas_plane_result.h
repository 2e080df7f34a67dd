#pragma once

#include "core/http/http_client.h"
#include "core/nas/conn_transport.h"

#include <memory>
#include <optional>

namespace kestrova {

// What the data plane answers for one NAS: whether it can be reached, its
// signed client (none while the user holds no sign-in there) and the kind of
// route.
struct NasPlaneResult {
    bool ok = false;
    std::shared_ptr<HttpClient> client;
    std::optional<ConnTransport> transport;

    static NasPlaneResult unreachable() { return {}; }
    static NasPlaneResult reachable(ConnTransport transport, std::shared_ptr<HttpClient> client = nullptr)
    {
        return {true, std::move(client), transport};
    }
};

} // namespace kestrova
