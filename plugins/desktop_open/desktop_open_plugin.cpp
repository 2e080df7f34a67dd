#include "desktop_open_plugin.h"

#include "desktop_open_call_handler.h"
#include "xdg_app_associations.h"

#include "platform/channels/method_not_implemented_error.h"

#include <QCoroFuture>
#include <QProcessEnvironment>
#include <QtConcurrent>

namespace kestrova::desktop_open {

namespace {

// The look-ups read files and start programs: a worker answers, with its own
// share of the back-end so that a late answer outlives the plug-in.
QCoro::Task<QVariant> answerOnWorker(std::shared_ptr<const AppAssociations> associations, MethodCall call)
{
    // Named, not a temporary of the co_await expression (GCC 12 misplaces those).
    QFuture<std::optional<QVariant>> answering =
        QtConcurrent::run([associations, call] { return HandleDesktopOpenCall(*associations, call); });
    const std::optional<QVariant> reply = co_await std::move(answering);
    if (!reply)
        throw MethodNotImplementedError(DesktopOpenPlugin::channelName, call.method);
    co_return *reply;
}

} // namespace

DesktopOpenPlugin::DesktopOpenPlugin(MethodChannelRegistry &messenger,
                                     std::shared_ptr<const AppAssociations> associations)
    : _messenger(&messenger)
{
    messenger.setHandler(channelName, [associations](MethodCall call) {
        return answerOnWorker(associations, std::move(call));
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
