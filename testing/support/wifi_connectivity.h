#pragma once

#include "core/device/connectivity_changes.h"
#include "platform/state/container.h"

namespace kestrova::testing {

// The computer reports a Wi-Fi link, so that the connectivity core counts it
// online (under the test harness the real check reports nothing).
inline void reportWifi(Container &container)
{
    container.override(connectivityCheckProvider, [](Container &) {
        return std::make_unique<ConnectivityCheck>(
            []() -> QCoro::Task<ConnectivityKinds> { co_return ConnectivityKinds{ConnectivityKind::wifi}; });
    });
}

} // namespace kestrova::testing
