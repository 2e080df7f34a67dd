/*
 * Finds this computer's private IPv4 addresses. listInterfaceIPv4Addresses walks Qt's interfaces,
 * and localPrivateIPv4Addresses filters any lister's output through isPrivateIPv4 and sorts it.
 * The provider binds the two and answers an empty list under UI tests.
 */
#include "core/device/interface_addresses.h"

#include "platform/environment/test_environment.h"
#include "platform/logging/ignore_failure.h"

#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>

namespace kestrova {

bool isPrivateIPv4(const QString &text)
{
    // As a function-local static, the pattern is compiled once and reused on every call.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4 || !decimal.match(parts[0]).hasMatch() || !decimal.match(parts[1]).hasMatch())
        return false;
    bool ok1 = false;
    bool ok2 = false;
    const qlonglong first = parts[0].toLongLong(&ok1);
    const qlonglong second = parts[1].toLongLong(&ok2);
    // A run of digits too long for a qlonglong fails to parse here.
    if (!ok1 || !ok2)
        return false;
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

QStringList listInterfaceIPv4Addresses()
{
    QStringList addresses;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        // Loopback interfaces are skipped whole; loopback and link-local addresses on other
        // interfaces are dropped below.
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
        ignoreFailure(QStringLiteral("device"), QStringLiteral("listing the network addresses"));
        return {};
    }
}

const Provider<LocalAddressList> localIPv4AddressesProvider{"localIPv4Addresses", [](Container &) {
    if (runningUnderUiTest())
        return std::make_unique<LocalAddressList>([] { return QStringList(); });
    return std::make_unique<LocalAddressList>([] { return localPrivateIPv4Addresses(listInterfaceIPv4Addresses); });
}};

} // namespace kestrova
