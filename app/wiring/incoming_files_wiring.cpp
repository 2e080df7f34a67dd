/*
 * Owns the incoming-file handler, the channel to the host and the local-screen refresher for one
 * window. Changes to IncomingFiles are handled from construction, but the channel is opened only
 * on the window's first swapped frame, through a single-shot connection.
 */
#include "wiring/incoming_files_wiring.h"

#include "core/router/app_router.h"
#include "features/open/incoming_file_channel.h"
#include "features/open/incoming_file_handler.h"
#include "features/open/incoming_files.h"
#include "features/open/local_screens.h"
#include "platform/async/detach.h"
#include "platform/state/container.h"

#include <QPointer>
#include <QQuickWindow>

namespace kestrova {

IncomingFilesWiring::IncomingFilesWiring(Container &container, QQuickWindow &window)
    : _container(container), _handler(std::make_unique<IncomingFileHandler>(container))
{
    QPointer self(this);
    // The refresher's liveness callback turns false once this object is destroyed.
    _refresher = std::make_unique<LocalScreenRefresher>(container.read(routerProvider), [self] { return !self.isNull(); });
    connect(&container.read(incomingFilesProvider), &IncomingFiles::changed, this,
            &IncomingFilesWiring::onIncomingChanged);
    connect(&window, &QQuickWindow::frameSwapped, this, &IncomingFilesWiring::install, Qt::SingleShotConnection);
}

IncomingFilesWiring::~IncomingFilesWiring() = default;

void IncomingFilesWiring::install()
{
    // A second call, direct or from the frame, opens no second channel.
    if (_channel)
        return;
    _channel = std::make_unique<IncomingFileChannel>(
        _container.read(methodChannelRegistryProvider), _container.read(applicationChannelRegistryProvider),
        _container.read(incomingFilesProvider), _container.read(incomingAccessEndedProvider));
    detach(_channel->askPending(), this, QStringLiteral("incoming"));
}

void IncomingFilesWiring::onIncomingChanged()
{
    const IncomingFiles &files = _container.read(incomingFilesProvider);
    // Skipped only when there are no paths, no failures and no oversized files; with failures
    // alone, the empty path list still goes to the handler.
    if (files.paths().isEmpty() && files.failed() < 1 && files.tooLarge() < 1)
        return;
    detach(_handler->handle(files.paths()), this, QStringLiteral("incoming"));
}

} // namespace kestrova
