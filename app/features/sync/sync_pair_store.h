#pragma once

#include "platform/state/container.h"

#include <QCoroTask>

namespace kestrova {

// The desktop-folder sync pairs and their baselines.
class SyncPairStore {
public:
    virtual ~SyncPairStore() = default;
    // Removes every pair with its baseline file and writes the pair list.
    virtual QCoro::Task<> clearAll() = 0;
};

// Until folder sync exists there are no pairs.
class InertSyncPairStore final : public SyncPairStore {
public:
    QCoro::Task<> clearAll() override { co_return; }
};

inline const Provider<SyncPairStore> syncPairStoreProvider{
    "syncPairStore", [](Container &) { return std::make_unique<InertSyncPairStore>(); }};

} // namespace kestrova
