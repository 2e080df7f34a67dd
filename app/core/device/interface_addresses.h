#pragma once

#include "platform/state/provider.h"

#include <QStringList>

#include <functional>

namespace kestrova {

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
