#pragma once

#include <QObject>

#include <memory>

class QQuickWindow;

namespace kestrova {

class Container;
class IncomingFileChannel;
class IncomingFileHandler;
class LocalScreenRefresher;

// Plugs the files handed to the program into the router: after the window's
// first frame it opens the application's end of the incoming-files channel
// and asks the host for what it queued; every change of the incoming files
// is handled as one batch; leaving the local screens re-runs the redirects.
class IncomingFilesWiring : public QObject {
    Q_OBJECT
public:
    IncomingFilesWiring(Container &container, QQuickWindow &window);
    ~IncomingFilesWiring() override;

    // Opens the channel and asks for the pending files; the window's first
    // frame calls it.
    void install();

private:
    void onIncomingChanged();

    Container &_container;
    std::unique_ptr<IncomingFileChannel> _channel;
    std::unique_ptr<IncomingFileHandler> _handler;
    std::unique_ptr<LocalScreenRefresher> _refresher;
};

} // namespace kestrova
