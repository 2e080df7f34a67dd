/*
 * Builds the connection profile for a NAS found by discovery, either fresh on its LAN address or
 * merged into the cached profile of the same NAS.
 */
#include "features/discovery/nas_device_profile.h"

namespace kestrova {

QString connectionAddressOf(const NasDevice &device)
{
    // An empty reported LAN address counts as none.
    return device.lanIp && !device.lanIp->isEmpty() ? *device.lanIp : device.ip;
}

ConnectionProfile lanProfileOf(const NasDevice &device)
{
    ConnectionProfile profile;
    profile.deviceId = device.id;
    profile.deviceName = device.name;
    profile.lan.ips = {connectionAddressOf(device)};
    profile.lan.port = device.port;
    profile.lan.healthy = true;
    return profile;
}

ConnectionProfile autoConnectProfileOf(const NasDevice &device, const std::optional<ConnectionProfile> &cached)
{
    if (!cached || cached->deviceId != device.id)
        return lanProfileOf(device);
    const QString address = connectionAddressOf(device);
    QStringList ips{address};
    for (const QString &ip : cached->lan.ips) {
        if (ip != address)
            ips.append(ip);
    }
    ConnectionProfile profile = *cached;
    profile.lan.ips = ips;
    profile.lan.port = device.port;
    profile.lan.healthy = true;
    return profile;
}

} // namespace kestrova
