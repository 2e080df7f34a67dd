#pragma once

#include "features/open/local_open_registry.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

namespace kestrova {

class DesktopOpen;
class IncomingNotices;

// Opens a local video or music file in the default application of its type
// (a local file has no NAS link to stream from). Only files the launch guard
// lets through are handed over; when none opens, the user is told.
class LocalFileLauncher : public QObject {
    Q_OBJECT
public:
    LocalFileLauncher(DesktopOpen &desktopOpen, IncomingNotices &notices);

    // Whether an application took the file.
    QCoro::Task<bool> open(LocalOpenSession session);
    // The same, not awaited.
    void launch(LocalOpenSession session);

private:
    DesktopOpen &_desktopOpen;
    IncomingNotices &_notices;
};

extern const Provider<LocalFileLauncher> localFileLauncherProvider;

} // namespace kestrova
