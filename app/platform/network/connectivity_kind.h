#pragma once

#include <QList>

namespace kestrova {

// One kind of connectivity as the platform reports it. A report is a list,
// since a computer may be on several links at once.
enum class ConnectivityKind { wifi, ethernet, mobile, vpn, bluetooth, other, none };

using ConnectivityKinds = QList<ConnectivityKind>;

} // namespace kestrova
