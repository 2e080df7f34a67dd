#pragma once

#include <QCoroTask>
#include <QString>

namespace kestrova {

// Remembers which NAS tombstones the user has already been told about, by
// the NAS's device id.
class TombstoneNotifiedStore {
public:
    virtual ~TombstoneNotifiedStore() = default;
    virtual QCoro::Task<bool> wasNotified(QString id) = 0;
    virtual QCoro::Task<> markNotified(QString id) = 0;
    virtual QCoro::Task<> clearAll() = 0;
};

} // namespace kestrova
