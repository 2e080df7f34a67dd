/*
 * Turns a P2P failure into the short lowercase name that stands for it as text, one name for each
 * enum value.
 */
#include "core/p2p/p2p_failure.h"

namespace kestrova {

QString p2pFailureName(P2PFailure failure)
{
    switch (failure) {
    case P2PFailure::punch:
        return QStringLiteral("punch");
    case P2PFailure::gather:
        return QStringLiteral("gather");
    case P2PFailure::seal:
        return QStringLiteral("seal");
    case P2PFailure::signal:
        return QStringLiteral("signal");
    case P2PFailure::dial:
        return QStringLiteral("dial");
    case P2PFailure::proxy:
        return QStringLiteral("proxy");
    case P2PFailure::invalid:
        return QStringLiteral("invalid");
    case P2PFailure::unavailable:
        // unavailable breaks out of the switch so its name comes from the return below, which also
        // answers for any value outside the enum.
        break;
    }
    return QStringLiteral("unavailable");
}

} // namespace kestrova
