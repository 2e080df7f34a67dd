#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

// The port and device id of the NAS last found on this computer.
struct LocalNasPortRecord {
    std::optional<int> port;
    std::optional<QString> deviceId;
};

class LocalNasPortStore {
public:
    virtual ~LocalNasPortStore() = default;

    // Nothing remembered when the store cannot be read.
    virtual QCoro::Task<LocalNasPortRecord> read() = 0;
    // Never fails; a failed write is dropped.
    virtual QCoro::Task<> write(int port, QString deviceId) = 0;
};

} // namespace kestrova
