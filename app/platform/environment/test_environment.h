#pragma once

namespace kestrova {

// True when the process runs under the automated-test environment
// (KESTROVA_UI_TEST=1): discovery, sweeps and the account-card store stay inert.
bool runningUnderUiTest();

} // namespace kestrova
