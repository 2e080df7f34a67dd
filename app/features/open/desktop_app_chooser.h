#pragma once

#include "features/open/desktop_app.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>

namespace kestrova {

class DesktopOpen;

// The installed applications offered for a type in "Open with…", and the
// launch of a URL in the one picked.
class DesktopAppChooser {
public:
    explicit DesktopAppChooser(DesktopOpen &desktopOpen) : _desktopOpen(desktopOpen) {}

    // For a web link (`link`) or a local file; applications that refuse web
    // links are left out of the former.
    QCoro::Task<QList<DesktopApp>> list(QString mime, bool link) const;
    QCoro::Task<bool> open(DesktopApp app, QString url, QString mime) const;

private:
    DesktopOpen &_desktopOpen;
};

extern const Provider<DesktopAppChooser> desktopAppChooserProvider;

} // namespace kestrova
