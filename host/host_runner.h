#pragma once

#include "platform/channels/plugin_registrar.h"

namespace kestrova::host {

// Runs the application with the host's plug-ins registered; answers its exit code.
using ApplicationRunner = int (*)(int argc, char **argv, PluginRegistrant registerPlugins);

// The host's start: one instance per user. A later start hands its file
// arguments to the running instance and ends; the first one serves the
// hand-over socket, queues its own file arguments for the application and
// runs it with `extraPlugins` (may be null) and the incoming-files channel.
int runHost(int argc, char **argv, ApplicationRunner runApplication, PluginRegistrant extraPlugins);

} // namespace kestrova::host
