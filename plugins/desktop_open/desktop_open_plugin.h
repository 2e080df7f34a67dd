#pragma once

#include "app_associations.h"

#include "platform/channels/plugin_registrar.h"

#include <memory>

namespace kestrova::desktop_open {

// The desktop-open plug-in: it owns the channel "io.kestrova/desktop_open"
// (its handler in the messenger) for as long as it lives.
class DesktopOpenPlugin final : public Plugin {
public:
    static inline const QString channelName = QStringLiteral("io.kestrova/desktop_open");

    DesktopOpenPlugin(MethodChannelRegistry &messenger, std::shared_ptr<const AppAssociations> associations);
    ~DesktopOpenPlugin() override;

private:
    MethodChannelRegistry *_messenger;
};

// Registers the plug-in over the given back-end.
void registerDesktopOpenPlugin(PluginRegistrar &registrar, std::shared_ptr<const AppAssociations> associations);

} // namespace kestrova::desktop_open

// Registers the plug-in over this system's associations.
extern "C" Q_DECL_EXPORT void DesktopOpenPluginRegisterWithRegistrar(kestrova::PluginRegistrar *registrar);
