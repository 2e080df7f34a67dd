/*
 * Counts every check, even a failing one, then throws if failures are set or returns the set
 * answer.
 */
#include "support/fake_connectivity_reporter.h"

namespace kestrova::testing {

ConnectivityKinds FakeConnectivityReporter::check()
{
    ++_checks;
    if (_failChecks)
        throw ConnectivityError("injected connectivity failure");
    return _answer;
}

} // namespace kestrova::testing
