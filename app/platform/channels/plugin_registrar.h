#pragma once

#include "platform/channels/method_channel_registry.h"

#include <memory>
#include <vector>

namespace kestrova {

// A plug-in of the host: it answers one or more channels and lives as long as
// the registrar that keeps it.
class Plugin {
public:
    virtual ~Plugin() = default;
};

// What the host hands a plug-in at registration: the channels' messenger (the
// handlers of the application's calls), the application's own handlers (for
// calls to the application), and a home for the plug-in object for the life
// of the application.
class PluginRegistrar {
public:
    PluginRegistrar(MethodChannelRegistry &messenger, MethodChannelRegistry &application)
        : _messenger(&messenger), _application(&application)
    {
    }
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;
    // Plug-ins go in the reverse order of their registration.
    ~PluginRegistrar()
    {
        while (!_plugins.empty())
            _plugins.pop_back();
    }

    MethodChannelRegistry &messenger() const { return *_messenger; }
    MethodChannelRegistry &application() const { return *_application; }
    void addPlugin(std::unique_ptr<Plugin> plugin) { _plugins.push_back(std::move(plugin)); }

private:
    MethodChannelRegistry *_messenger;
    MethodChannelRegistry *_application;
    std::vector<std::unique_ptr<Plugin>> _plugins;
};

// How the host registers its plug-ins with the application.
using PluginRegistrant = void (*)(PluginRegistrar &registrar);

} // namespace kestrova
