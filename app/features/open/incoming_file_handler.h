#pragma once

#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>

namespace kestrova {

class Container;

// Brings the main window to the front for files handed to the program.
using IncomingWindowRaiser = std::function<void()>;
extern const Provider<IncomingWindowRaiser> incomingWindowRaiserProvider;

// Handles one batch of handed-over files: it raises the window, checks each
// file, opens the acceptable ones on the local-open screen and tells the user
// in one notice which it cannot show.
class IncomingFileHandler : public QObject {
    Q_OBJECT
public:
    explicit IncomingFileHandler(Container &container) : _container(container) {}

    // Takes the pending batch (paths and counts) and handles it.
    QCoro::Task<> handle(QStringList paths);

private:
    QCoro::Task<> handleTaken(QStringList paths, int failed, int tooLarge);

    Container &_container;
};

} // namespace kestrova
