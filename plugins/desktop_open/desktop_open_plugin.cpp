#include "desktop_open_plugin.h"

#include "desktop_open_call_handler.h"
#include "xdg_app_associations.h"

#include "platform/channels/method_not_implemented_error.h"

#include <QCoroFuture>
#include <QProcessEnvironment>
#include <QtConcurrent>

namespace kestrova::desktop_open {

DesktopOpenPlugin::DesktopOpenPlugin(MethodChannelRegistry &messenger,
                                     std::shared_ptr<const AppAssociations> associations)
    : _messenger(&messenger)
{
    // The look-ups read files and start programs: a worker answers, and the
    // back-end is shared with it so that a late answer outlives the plug-in.
    messenger.setHandler(channelName, [associations](MethodCall call) -> QCoro::Task<QVariant> {
        const std::optional<QVariant> reply = co_await QtConcurrent::run(
            [associations, call] { return HandleDesktopOpenCall(*associations, call); });
        if (!reply)
            throw MethodNotImplementedError(channelName, call.method);
        co_return *reply;
    });
}

DesktopOpenPlugin::~DesktopOpenPlugin()
{
    _messenger->setHandler(channelName, {});
}

void registerDesktopOpenPlugin(PluginRegistrar &registrar, std::shared_ptr<const AppAssociations> associations)
{
    registrar.addPlugin(std::make_unique<DesktopOpenPlugin>(registrar.messenger(), std::move(associations)));
}

} // namespace kestrova::desktop_open

void DesktopOpenPluginRegisterWithRegistrar(kestrova::PluginRegistrar *registrar)
{
    using namespace kestrova::desktop_open;
    registerDesktopOpenPlugin(*registrar, std::make_shared<XdgAppAssociations>(
                                              XdgEnvironment::from(QProcessEnvironment::systemEnvironment())));
}
