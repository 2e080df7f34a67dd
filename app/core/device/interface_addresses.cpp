#include "core/device/interface_addresses.h"

#include "core/network/lan_sweep.h"
#include "platform/environment/test_environment.h"

#include <QNetworkInterface>

#include <algorithm>

namespace kestrova {

QStringList listInterfaceIPv4Addresses()
{
    QStringList addresses;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
                continue;
            addresses.append(ip.toString());
        }
    }
    return addresses;
}

QStringList localPrivateIPv4Addresses(const InterfaceAddressLister &lister)
{
    try {
        QStringList addresses;
        for (const QString &address : lister()) {
            if (isPrivateIPv4(address))
                addresses.append(address);
        }
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    } catch (...) {
        return {};
    }
}

const Provider<LocalAddressList> localIPv4AddressesProvider{"localIPv4Addresses", [](Container &) {
    if (runningUnderUiTest())
        return std::make_unique<LocalAddressList>([] { return QStringList(); });
    return std::make_unique<LocalAddressList>([] { return localPrivateIPv4Addresses(listInterfaceIPv4Addresses); });
}};

} // namespace kestrova
