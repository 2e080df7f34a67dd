#pragma once

#include "platform/state/provider.h"

#include <QStringList>

#include <functional>

namespace kestrova {

// Four dot-separated parts, the first two decimal integers, inside 10/8,
// 172.16/12 or 192.168/16; the last two parts are not examined.
bool isPrivateIPv4(const QString &text);

// The IPv4 addresses of this computer's interfaces, without loopback and
// link-local ones, in interface order.
QStringList listInterfaceIPv4Addresses();

using InterfaceAddressLister = std::function<QStringList()>;

// The private addresses among those the lister gives, sorted as text; empty
// when the lister fails.
QStringList localPrivateIPv4Addresses(const InterfaceAddressLister &lister);

using LocalAddressList = std::function<QStringList()>;

// This computer's private IPv4 addresses; none under the automated-test
// environment.
extern const Provider<LocalAddressList> localIPv4AddressesProvider;

} // namespace kestrova
