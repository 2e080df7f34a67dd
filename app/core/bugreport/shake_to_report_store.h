#pragma once

#include <QCoroTask>

namespace kestrova {

// Where the shake-to-report switch is kept.
class ShakeToReportStore {
public:
    virtual ~ShakeToReportStore() = default;
    virtual QCoro::Task<bool> read() = 0; // never fails: on by default
    virtual QCoro::Task<> write(bool enabled) = 0;
};

} // namespace kestrova
