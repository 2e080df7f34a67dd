#include "core/network/account_service_providers.h"

#include "platform/state/container.h"

#include <stdexcept>

namespace kestrova {

const Provider<CardNasProfileLookup> cardNasProfileProvider{"cardNasProfile", [](Container &) {
    return std::make_unique<CardNasProfileLookup>(
        [](QString) -> QCoro::Task<std::optional<ConnectionProfile>> { co_return std::nullopt; });
}};

} // namespace kestrova
