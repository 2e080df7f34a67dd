#pragma once

#include "nas/fake_discovery_nas.h"

#include <memory>
#include <vector>

namespace kestrova::testing {

// Fake NASes that live as long as their owner (a test's fixture).
class FakeDiscoveryNases {
public:
    FakeDiscoveryNas &add(const NasListen &listen, FakeNasIdentity identity = {})
    {
        return *_nases.emplace_back(std::make_unique<FakeDiscoveryNas>(listen, std::move(identity)));
    }

private:
    std::vector<std::unique_ptr<FakeDiscoveryNas>> _nases;
};

} // namespace kestrova::testing
