#pragma once

#include "features/open/desktop_app.h"
#include "features/open/open_action.h"
#include "features/open/open_cache_cancel.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace kestrova {

// The progress dialog of a download that an open waits for.
class OpenProgress {
public:
    virtual ~OpenProgress() = default;
    // A fraction from 0 to 1, or none while the total is unknown.
    virtual void setFraction(std::optional<double> fraction) = 0;
    virtual void close() = 0;
};

// What the open dispatcher shows the user, over the asking screen `context`.
class OpenPrompts {
public:
    virtual ~OpenPrompts() = default;

    // "Could not open here" with the message, "Open in browser" (when
    // offered) and "Save to device"; none when dismissed.
    virtual QCoro::Task<std::optional<OpenAction>> fallbackSheet(QObject *context, bool offersBrowser,
                                                                 QString message) = 0;
    // "Open with": the application picked, or none.
    virtual QCoro::Task<std::optional<DesktopApp>> chooseApp(QObject *context, QList<DesktopApp> apps) = 0;
    // A dialog titled with the file's name that cannot be dismissed by a tap
    // outside; its cancel action fires `cancel`.
    virtual std::unique_ptr<OpenProgress> showProgress(QObject *context, QString title, OpenCacheCancel cancel) = 0;
    // The snack bar "Could not open <name>".
    virtual void showOpenFailed(QObject *context, QString name) = 0;
};

extern const Provider<OpenPrompts> openPromptsProvider;

} // namespace kestrova
