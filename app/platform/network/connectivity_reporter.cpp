/*
 * Keeps each stream report and signals it; after failStream, later reports and failures are
 * dropped without a signal.
 */
#include "platform/network/connectivity_reporter.h"

namespace kestrova {

void ConnectivityReporter::report(ConnectivityKinds kinds)
{
    if (_failed)
        return;
    _latest = std::move(kinds);
    emit changed();
}

void ConnectivityReporter::failStream()
{
    if (_failed)
        return;
    _failed = true;
    emit changed();
}

} // namespace kestrova
