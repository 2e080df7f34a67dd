#pragma once

#include "platform/state/container.h"

#include <QCoroTask>

namespace kestrova {

// Phone-backup items waiting for the user's review.
class PhoneBackupRunStore {
public:
    virtual ~PhoneBackupRunStore() = default;
    // Deletes every pending review.
    virtual QCoro::Task<> clearAll() = 0;
};

// Until phone backup exists nothing waits for review.
class InertPhoneBackupRunStore final : public PhoneBackupRunStore {
public:
    QCoro::Task<> clearAll() override { co_return; }
};

inline const Provider<PhoneBackupRunStore> phoneBackupRunStoreProvider{
    "phoneBackupRunStore", [](Container &) { return std::make_unique<InertPhoneBackupRunStore>(); }};

} // namespace kestrova
