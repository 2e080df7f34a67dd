#pragma once

#include "core/nas/nas_device.h"

#include <QList>

#include <algorithm>

namespace kestrova {

// Devices by id in first-put order; a repeated id replaces the device in place.
class DevicesById {
public:
    void put(const NasDevice &device)
    {
        for (NasDevice &known : _devices) {
            if (known.id == device.id) {
                known = device;
                return;
            }
        }
        _devices.append(device);
    }
    bool contains(const QString &id) const
    {
        return std::any_of(_devices.cbegin(), _devices.cend(), [&](const NasDevice &d) { return d.id == id; });
    }
    const QList<NasDevice> &devices() const { return _devices; }

private:
    QList<NasDevice> _devices;
};

} // namespace kestrova
