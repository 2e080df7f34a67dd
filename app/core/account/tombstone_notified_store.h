#pragma once

#include <QCoroTask>
#include <QString>

namespace kestrova {

// Remembers which NAS tombstones the user has already been told about.
class TombstoneNotifiedStore {
public:
    virtual ~TombstoneNotifiedStore() = default;
    virtual QCoro::Task<bool> wasNotified(QString registryKey) = 0;
    virtual QCoro::Task<> markNotified(QString registryKey) = 0;
    virtual QCoro::Task<> clearAll() = 0;
};

} // namespace kestrova
