#include "host_incoming_channel.h"

#include "platform/async/detach.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace kestrova::host {
namespace {

// A channel carries lists of values, not string lists.
QVariantList codecListOf(const QStringList &paths)
{
    return QVariantList(paths.cbegin(), paths.cend());
}

} // namespace

HostIncomingChannel::HostIncomingChannel(MethodChannelRegistry &hostHandlers,
                                         MethodChannelRegistry &applicationHandlers)
    : _hostHandlers(&hostHandlers), _toApplication(channelName, applicationHandlers)
{
    hostHandlers.setHandler(channelName, [this](MethodCall call) { return handleCall(std::move(call)); });
}

HostIncomingChannel::~HostIncomingChannel()
{
    _hostHandlers->setHandler(channelName, {});
}

QCoro::Task<QVariant> HostIncomingChannel::handleCall(MethodCall call)
{
    if (call.method != QLatin1String("pendingFiles"))
        throw MethodNotImplementedError(channelName, call.method);
    _applicationReady = true;
    co_return codecListOf(std::exchange(_pendingPaths, {}));
}

void HostIncomingChannel::DeliverIncomingPaths(std::vector<std::string> paths)
{
    for (const std::string &path : paths)
        _pendingPaths.append(QString::fromStdString(path));
    if (_applicationReady && !_pendingPaths.isEmpty())
        detach(sendBatch(std::exchange(_pendingPaths, {})), this, QStringLiteral("incoming"));
}

QCoro::Task<> HostIncomingChannel::sendBatch(QStringList batch)
{
    QPointer self(this);
    // Back into the queue, behind whatever arrived meanwhile: the next delivery
    // or "pendingFiles" takes it.
    const auto requeue = [&] {
        if (self)
            _pendingPaths.append(batch);
    };
    // Named, not a temporary of the co_await expression (GCC 12 misplaces those).
    auto opening =
        _toApplication.invokeMethod(QStringLiteral("openFiles"), QVariantMap{{QStringLiteral("paths"), codecListOf(batch)}});
    try {
        co_await std::move(opening);
    } catch (const PlatformChannelError &) {
        requeue();
    } catch (const MethodNotImplementedError &) {
        requeue();
    }
}

void HostIncomingChannel::BringToFront()
{
    if (!qGuiApp)
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // A window that has not shown its first frame yet is left alone.
        if (!window->isVisible() || window->transientParent())
            continue;
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->raise();
        window->requestActivate();
        return;
    }
}

} // namespace kestrova::host
