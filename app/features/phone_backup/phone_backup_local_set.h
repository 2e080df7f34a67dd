#pragma once

#include "platform/state/container.h"

#include <QCoroTask>

namespace kestrova {

// The ids of the phone backups defined on this install.
class PhoneBackupLocalSet {
public:
    virtual ~PhoneBackupLocalSet() = default;
    // Forgets the list.
    virtual QCoro::Task<> clear() = 0;
};

// Until phone backup exists the list is always empty.
class InertPhoneBackupLocalSet final : public PhoneBackupLocalSet {
public:
    QCoro::Task<> clear() override { co_return; }
};

inline const Provider<PhoneBackupLocalSet> phoneBackupLocalSetProvider{
    "phoneBackupLocalSet", [](Container &) { return std::make_unique<InertPhoneBackupLocalSet>(); }};

} // namespace kestrova
