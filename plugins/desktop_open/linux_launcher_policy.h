#pragma once

#include "desktop_entry.h"
#include "desktop_exec_command.h"

namespace kestrova::desktop_open {

// Whether an application must never be started with a target: entries that
// run in a terminal, and commands whose program is a shell, an interpreter,
// "env", a terminal emulator or one of the Windows command hosts, by the name
// written and by the name of the file it resolves to.
bool isRefusedLinuxLauncher(const DesktopEntry &entry, const DesktopExecCommand &command);

} // namespace kestrova::desktop_open
