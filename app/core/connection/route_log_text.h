#pragma once

#include "core/nas/conn_transport.h"

#include <QString>

namespace kestrova {

// A route as log lines show it: its kind and URL ("lan http://10.0.0.2:7070").
// A direct session shows its kind only: its URL carries the session's path
// token.
QString routeLogText(ConnTransport transport, const QString &url);

} // namespace kestrova
