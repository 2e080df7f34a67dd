/*
 * Test mode is on only when KESTROVA_UI_TEST parses to 1.
 */
#include "platform/environment/test_environment.h"

#include <QtGlobal>

namespace kestrova {

bool runningUnderUiTest()
{
    return qEnvironmentVariableIntValue("KESTROVA_UI_TEST") == 1;
}

} // namespace kestrova
